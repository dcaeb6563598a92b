"""Programs on ptys of their own, for the benchmarks: starting them, reading and
writing their ptys, and what /proc says of their CPU time, memory and timer slack.
Every program started is kept in LIVE until it is reaped, so that close_all()
leaves none behind on any way out."""

import os
import select
import signal
import termios
import time
import tty

NS_PER_S = 1_000_000_000
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class ProgramError(Exception):
    """A program on a pty misbehaved: it timed out, hung up, or left no figures."""


def now_ns():
    return time.monotonic_ns()


class Child:
    """One program on a pty of its own: the pty is its controlling terminal and
    its standard input, output and error."""

    def __init__(self, argv, canonical=False):
        self.pid = None
        self.status = None
        self.master, slave = os.openpty()
        self.poller = select.poll()
        self.poller.register(self.master, select.POLLIN)
        try:
            tty.setraw(slave)  # the same line discipline for the door and the baselines
            if canonical:
                # Lines and an end-of-file key (^D) on input, nothing echoed, and
                # output still passed on untouched.
                mode = termios.tcgetattr(slave)
                mode[3] = (mode[3] | termios.ICANON) & ~termios.ECHO
                termios.tcsetattr(slave, termios.TCSANOW, mode)
            actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0)]
            actions.append((os.POSIX_SPAWN_DUP2, 0, 1))
            actions.append((os.POSIX_SPAWN_DUP2, 0, 2))
            self.started_ns = now_ns()
            # setsid first, so that the pty opened next becomes the controlling
            # terminal: closing the master then hangs the child up, even if this
            # driver dies without cleaning up.
            self.pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions, setsid=True)
            LIVE.append(self)
        except BaseException:
            if self.pid is None:
                os.close(self.master)
            raise
        finally:
            os.close(slave)

    def send(self, data):
        os.write(self.master, data)

    def read_some(self, timeout_s):
        """Bytes that arrived within the timeout; b"" on timeout, None once the pty hung up."""
        if not self.poller.poll(timeout_s * 1000):
            return b""
        try:
            data = os.read(self.master, 65536)
        except OSError:  # EIO: every slave side is closed
            return None
        return data if data else None

    def read_until(self, done, timeout_s, got=b""):
        """Reads until done(bytes so far) holds; returns (bytes, the time it first held)."""
        deadline = now_ns() + int(timeout_s * NS_PER_S)
        while not done(got):
            left = (deadline - now_ns()) / NS_PER_S
            if left <= 0:
                raise ProgramError(f"timed out; the program wrote {got[-160:]!r}")
            data = self.read_some(left)
            if data is None:
                raise ProgramError(f"the program hung up; it wrote {got[-160:]!r}")
            got += data
        return got, now_ns()

    def alive(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        return self.status is None

    def wait(self, timeout_s):
        """Waits for the program to end, draining its pty; True when it did."""
        deadline = time.monotonic() + timeout_s
        while self.alive():
            if time.monotonic() > deadline:
                return False
            if self.read_some(0.01) is None:
                time.sleep(0.001)
        return True

    def close(self):
        """Hangs up, kills the program if it is still there, and reaps it."""
        if self in LIVE:
            LIVE.remove(self)
        if self.master is not None:
            os.close(self.master)
            self.master = None
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            _, self.status = os.waitpid(self.pid, 0)

    def cpu_ns(self):
        return cpu_ns(self.pid)

    def peak_rss_kib(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise ProgramError(f"no VmHWM for process {self.pid}")


LIVE = []  # every child not yet reaped, so that no way out leaves one behind


def close_all():
    while LIVE:
        LIVE[-1].close()


def cpu_ns(pid):
    """CPU time the process has used so far, all its threads, in nanoseconds."""
    total = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        return total
    except FileNotFoundError:
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * NS_PER_S // CLOCK_TICKS  # utime + stime


def timer_slack_ns(pid):
    """The process's timer slack, or None where the kernel does not show it."""
    try:
        with open(f"/proc/{pid}/timerslack_ns") as f:
            return int(f.read())
    except (OSError, ValueError):
        return None


def raise_open_file_limit(wanted):
    import resource

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))
