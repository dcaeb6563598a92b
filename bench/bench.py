#!/usr/bin/env python3
"""Measures the door's cost on real ptys, each figure beside a baseline taken in the same run.

Run it through bench/run.sh. It makes a sample BBS in a temporary directory,
starts the door (and the baseline programs) on ptys of their own, and prints one
line per figure, `name: value unit (baseline value, target)`, then one line
saying whether every target was met. Exit status: 0 all targets met, 1 some
target missed, 2 a figure could not be taken.

Only the standard library is used, and a C compiler (cc) for the program that
draws a spinner pass alone, which the spinning CPU figures are judged against. Times come from CLOCK_MONOTONIC;
CPU time from /proc/PID/task/*/schedstat (nanoseconds run on a CPU), or from
the tick counts in /proc/PID/stat where the kernel has no schedstat.
"""

import argparse
import os
import random
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import termios
import time
import tty

QUESTION_END = b"(\x1b[0;1;33mY\x1b[0;1;34m/\x1b[0;1;33mn\x1b[0;1;34m)\x1b[0;1;33m: "
PROMPT = b"\x1b[1;37;40mSlap Any Key"  # the white prompt that starts every spinner pass
COLOUR_RESET = b"\x1b[0;0;40m"  # the last thing a completed run writes
PASS_WAITS_MS = 12 * 6 * 18  # twelve characters, six waits of 18 ms each
TEMPLATE_BYTES = 4096
NODES = 200
SIDE_BY_SIDE = 20  # doors measured at once for the one-door CPU figures, whose mean is taken
# The physical limit of the spinner: a program that puts a pass's bytes on its
# pty at the pass's moments and does nothing else, in C. Per pass: the prompt,
# then for each of its 12 characters four frames with a step back and the
# character itself, each after an 18 ms wait; the wait after a character and
# the one before the next frame run as one sleep, as the door's host sleeps
# them; then the last wait, a step back to the prompt's start, and the next
# pass. That is 62 writes and 61 sleeps a pass, as the door makes them, with the
# same bytes, each sleep ending at its moment on one timeline. Given "waits" it does nothing but 18 ms sleeps, the floor of the
# waits alone (shown with --verbose). The first argument is the timer slack it
# runs with (the door's own).
FLOOR_C = r"""
#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>
static struct timespec due;  /* when the next step is due, on one timeline */
static void sleep_ms(long ms) {
  due.tv_nsec += ms * 1000 * 1000;
  if (due.tv_nsec >= 1000000000) {
    due.tv_nsec -= 1000000000;
    ++due.tv_sec;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL);
}
static int put(const char *bytes, size_t count) { return write(1, bytes, count) == (ssize_t)count; }
int main(int argc, char **argv) {
  static const char prompt[] = "Slap Any Key";
  static const char start[] = "\033[1;37;40mSlap Any Key\033[12D\033[1;34;40m";
  static const char frames[] = "/-\\|";
  if (argc > 1) prctl(PR_SET_TIMERSLACK, strtoul(argv[1], NULL, 10));
  clock_gettime(CLOCK_MONOTONIC, &due);
  if (argc > 2 && strcmp(argv[2], "waits") == 0)
    for (;;) sleep_ms(18);
  for (;;) {
    if (!put(start, sizeof start - 1)) return 1;
    for (int character = 0; character < 12; ++character) {
      for (int frame = 0; frame < 4; ++frame) {
        sleep_ms(character > 0 && frame == 0 ? 36 : 18);
        char step[5] = {frames[frame], 033, '[', '1', 'D'};
        if (!put(step, sizeof step)) return 1;
      }
      sleep_ms(18);
      if (!put(&prompt[character], 1)) return 1;
    }
    sleep_ms(18);
    if (!put("\033[12D", 5)) return 1;
  }
}
"""
C_COMPILERS = ("cc", "gcc", "clang")

NS_PER_S = 1_000_000_000
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class Interrupted(Exception):
    """A signal asked the run to stop; the children are cleaned up on the way out."""


class BenchError(Exception):
    """A figure could not be taken (the door misbehaved or timed out)."""


def now_ns():
    return time.monotonic_ns()


# ---------------------------------------------------------------- the sample BBS


def put_text(record, offset, size, text):
    data = text.encode("ascii")[: size - 1]
    record[offset : offset + len(data)] = data


def put_u16(record, offset, value):
    record[offset : offset + 2] = value.to_bytes(2, "little")


def put_u32(record, offset, value):
    record[offset : offset + 4] = value.to_bytes(4, "little")


def sample_user():
    """Record 1 of the user list: a caller with every shown field filled."""
    record = bytearray(1024)
    put_text(record, 0, 31, "BENCH CALLER")  # name
    put_text(record, 59, 13, "555-010-0100")  # phone
    put_text(record, 72, 13, "555-010-0199")  # dataphone
    put_text(record, 85, 31, "12 Test Street")  # street
    put_text(record, 116, 31, "Springfield")  # city
    put_text(record, 147, 3, "ST")  # state
    put_text(record, 154, 11, "12345-6789")  # zipcode
    put_text(record, 174, 9, "01/02/93")  # laston
    record[584] = 90  # sl
    record[628] = 3  # waiting
    record[629] = 2  # ontoday
    put_u16(record, 696, 17)  # emailsent
    put_u16(record, 698, 4)  # feedbacksent
    put_u16(record, 714, 31)  # uploaded
    put_u16(record, 716, 250)  # downloaded
    put_u16(record, 720, 1234)  # logons
    put_u16(record, 722, 2)  # emailnet
    put_u32(record, 788, 4321)  # uk
    put_u32(record, 792, 12345)  # dk
    return bytes(record)


def sample_template(size):
    """Plain ANSI artwork: coloured rows of labels and shading, exactly `size` bytes."""
    out = bytearray()
    row = 0
    while len(out) < size:
        colour = b"\x1b[0;1;%d;%dm" % (31 + row % 7, 40 + row % 8)
        label = b"\xb3 Field %02d \xb3 " % row
        out += colour + label + b"\xb0" * (64 - len(label)) + b"\xdb\x1b[0m\n"
        row += 1
    del out[size - 1 :]
    out += b"\n"
    return bytes(out)


def make_fixture(root):
    lines = [""] * 22
    lines[0] = "1"  # user number
    lines[1] = "BENCH CALLER"  # handle
    lines[2] = "Bench Caller"  # real name
    lines[13] = "1"  # the caller has ANSI
    lines[17] = root + "/"  # the data directory, holding USER.LST
    lines[19] = "38400"  # connection speed
    lines[21] = "Korvane Bench BBS"  # system name
    with open(os.path.join(root, "CHAIN.TXT"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(root, "USER.LST"), "wb") as f:
        f.write(bytes(1024) + sample_user())
    with open(os.path.join(root, "KORV.IDX"), "wb") as f:
        f.write(sample_template(TEMPLATE_BYTES))


# ---------------------------------------------------------------- processes on ptys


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
                raise BenchError(f"timed out; the program wrote {got[-160:]!r}")
            data = self.read_some(left)
            if data is None:
                raise BenchError(f"the program hung up; it wrote {got[-160:]!r}")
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
        raise BenchError(f"no VmHWM for process {self.pid}")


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


# ---------------------------------------------------------------- the figures


class Figure:
    def __init__(self, name, value, unit, baseline, target, met):
        self.name, self.value, self.unit = name, value, unit
        self.baseline, self.target, self.met = baseline, target, met

    @classmethod
    def cpu_excess(cls, name, door_share, unit, baseline_name, baseline_share, target, digits):
        """A CPU share judged by what the door adds to its baseline, the pass drawn alone:
        its waits and writes are the physical limit, and the target bounds the door's
        excess over them."""
        excess = door_share - baseline_share
        return cls(
            name,
            f"{door_share:.{digits}f}",
            unit,
            f"{baseline_name} {baseline_share:.{digits}f} %",
            f"target door's excess at most {target:g} %, excess {excess:+.{digits}f} %",
            excess <= target,
        )

    def line(self):
        verdict = "met" if self.met else "MISSED"
        return f"{self.name}: {self.value} {self.unit} ({self.baseline}, {self.target}: {verdict})"


def one_pass(output):
    """A spinner pass's bytes: from the first prompt to the next."""
    first = output.index(PROMPT)
    return output[first : output.index(PROMPT, first + 1)]


def share(cpu_ns_used, wall_ns):
    """CPU time as a percentage of one core over the wall time."""
    return 100.0 * cpu_ns_used / wall_ns


class Bench:
    def __init__(self, door, cat, floor, quick, verbose, nodes):
        self.door, self.cat, self.floor, self.nodes = door, cat, floor, nodes
        self.timer_slack_ns = None  # the door's, which the floor programs are given
        self.quick, self.verbose = quick, verbose
        self.window_s = 30 if quick else 60
        self.runs = 101  # cheap: a pair of runs takes about 80 ms
        self.question = None  # the bytes a door writes before it waits for the answer
        self.answer = None  # the bytes it writes from the answer to the prompt

    def note(self, text):
        if self.verbose:
            print(f"  {text}", file=sys.stderr, flush=True)

    def start_door(self):
        return Child([self.door, "CHAIN.TXT"])

    def wait_for_question(self, door, timeout_s=10):
        got, at = door.read_until(lambda b: b.endswith(QUESTION_END), timeout_s)
        return got, at

    def calibrate(self):
        """One complete run: records the question and the answer's bytes and checks that
        the door asks, draws, spins, takes the key and ends."""
        door = self.start_door()
        try:
            self.question, _ = self.wait_for_question(door)
            self.timer_slack_ns = timer_slack_ns(door.pid)
            time.sleep(0.2)
            extra = door.read_some(0)
            if extra:
                raise BenchError(f"the door wrote {extra!r} after the question")
            door.send(b"Y")
            got, _ = door.read_until(lambda b: PROMPT in b, 10)
            self.answer = got[: got.index(PROMPT)]
            got, _ = door.read_until(lambda b: b.count(PROMPT) >= 2, 5, got)
            self.check_floor_draws(one_pass(got))
            door.send(b" ")
            got, _ = door.read_until(lambda b: COLOUR_RESET in b, 5, got)
            if not door.wait(2):
                raise BenchError("the door did not end after the final key")
        finally:
            door.close()
        self.note(
            f"question {len(self.question)} bytes, answer {len(self.answer)} bytes, "
            f"timer slack {self.timer_slack_ns} ns"
        )

    def check_floor_draws(self, door_pass):
        """The floor program has to draw exactly the door's pass, or it is no baseline."""
        floor = self.start_floor()
        try:
            got, _ = floor.read_until(lambda b: b.count(PROMPT) >= 2, 5)
        finally:
            floor.close()
        if one_pass(got) != door_pass:
            raise BenchError(f"the floor program draws {one_pass(got)!r}, the door {door_pass!r}")

    # -- 1 and 5: one door waiting, then spinning

    def waiting_and_pace(self):
        """SIDE_BY_SIDE doors at the question, then spinning, beside as many programs
        that draw the pass alone over the same window; the shares are the mean of one
        door. The first door's passes give the pace."""
        doors = [self.start_door() for _ in range(SIDE_BY_SIDE)]
        idle = Child([self.cat])  # blocked in a read of its pty, as the door is at the question
        floors, waits = [], self.start_floor(waits_only=True)
        try:
            for door in doors:
                self.wait_for_question(door)
            time.sleep(0.2)
            (question_share, idle_share), _ = self.cpu_over_window(
                [doors, idle], self.window_s, time.sleep
            )
            question_share /= len(doors)
            idle.close()

            floors = self.answer_beside_floors(doors)
            got, first = doors[0].read_until(lambda b: PROMPT in b, 10)  # first: its time counts
            for door in doors[1:]:
                door.read_until(lambda b: PROMPT in b, 10)
            passes = [first]
            tail = got[got.index(PROMPT) + len(PROMPT) :]

            def note_passes(seconds):
                nonlocal tail
                for other in doors[1:] + floors:  # drained, so that none waits for room
                    if other.read_some(0) is None:
                        raise BenchError("a program hung up while spinning")
                data = doors[0].read_some(seconds)
                if data is None:
                    raise BenchError("the door hung up while spinning")
                if data:
                    at = now_ns()
                    tail += data
                    while PROMPT in tail:
                        tail = tail[tail.index(PROMPT) + len(PROMPT) :]
                        passes.append(at)
                    tail = tail[-len(PROMPT) :]

            (spin_share, floor_share, waits_share), _ = self.cpu_over_window(
                [doors, floors, waits], self.window_s, note_passes
            )
            spin_share /= len(doors)
            floor_share /= len(floors)
        finally:
            for child in doors + floors + [idle, waits]:
                child.close()

        lengths = [(b - a) / 1e6 for a, b in zip(passes, passes[1:])][:20]
        if len(lengths) < 20:
            raise BenchError(f"only {len(lengths)} spinner passes in {self.window_s} s")
        mean = statistics.fmean(lengths)
        self.note(f"pass lengths ms: min {min(lengths):.2f} max {max(lengths):.2f}")
        self.note(f"spinning: 18 ms waits alone, one after another, {waits_share:.4f} %")
        return [
            Figure(
                "cpu_waiting_at_question",
                f"{question_share:.4f}",
                f"% of one core over {self.window_s} s, mean of {SIDE_BY_SIDE} doors",
                f"idle cat on a pty {idle_share:.4f} %",
                "target at most 0.1 %",
                question_share <= 0.1,
            ),
            Figure.cpu_excess(
                "cpu_waiting_spinning",
                spin_share,
                f"% of one core over {self.window_s} s, mean of {SIDE_BY_SIDE} doors",
                f"the pass drawn alone, mean of {SIDE_BY_SIDE}",
                floor_share,
                0.1,
                4,
            ),
            Figure(
                "spinner_pace",
                f"{mean:.2f}",
                "ms per pass, mean of 20",
                f"waits {PASS_WAITS_MS} ms",
                f"target at most 1 % longer, {100 * (mean / PASS_WAITS_MS - 1):+.2f} %",
                mean <= PASS_WAITS_MS * 1.01,
            ),
        ]

    def answer_beside_floors(self, doors):
        """Answers each door Y and starts as many floor programs, all in one random
        order with short random gaps, and returns the floors. A spinner's wake-ups
        fall every 18 ms from its start, so programs started together wake
        together and share the cost of their wake-ups; started at random, neither
        group lines up with itself or with the other more than chance makes it."""
        order = random.Random(18).sample(
            [door for door in doors] + [None] * len(doors), 2 * len(doors)
        )
        gaps = random.Random(36)
        floors = []
        for door in order:
            if door is None:
                floors.append(self.start_floor())
            else:
                door.send(b"Y")
            time.sleep(gaps.uniform(0, 0.002))
        return floors

    def start_floor(self, waits_only=False):
        """The physical limit of the spinner's cost: a program that draws a pass's bytes
        at its moments and does nothing else, on a pty of its own, with the door's timer
        slack; with `waits_only`, one that does nothing but 18 ms waits."""
        slack = "0" if self.timer_slack_ns is None else str(self.timer_slack_ns)
        return Child([self.floor, slack] + (["waits"] if waits_only else []))

    def cpu_over_window(self, children, window_s, between):
        """CPU shares of one core of each child or list of children over the window,
        and the window's length in ns. between(seconds) keeps the ptys drained and
        takes about that long."""
        groups = [c if isinstance(c, list) else [c] for c in children]
        before = [sum(c.cpu_ns() for c in g) for g in groups]
        start = now_ns()
        end = start + window_s * NS_PER_S
        while now_ns() < end:
            between(min(0.05, (end - now_ns()) / NS_PER_S))
        after = [sum(c.cpu_ns() for c in g) for g in groups]
        wall = now_ns() - start
        for g in groups:
            for c in g:
                if not c.alive():
                    raise BenchError(f"process {c.pid} ended during the window")
        return [share(a - b, wall) for a, b in zip(after, before)], wall

    # -- 2: start to question

    def door_start(self):
        door = self.start_door()
        try:
            got, at = door.read_until(lambda b: len(b) >= len(self.question), 10)
            if got != self.question:
                raise BenchError(f"the question differs: {got!r}")
            elapsed = at - door.started_ns
        finally:
            door.close()
        return elapsed

    def cat_start(self, path):
        cat = Child([self.cat, path])
        try:
            _, at = cat.read_until(lambda b: len(b) >= len(self.question), 10)
            elapsed = at - cat.started_ns
            cat.wait(2)
        finally:
            cat.close()
        return elapsed

    def start_to_question(self):
        path = os.path.abspath("question.bytes")
        with open(path, "wb") as f:
            f.write(self.question)
        return self.paired_medians(
            "start_to_question", self.door_start, lambda: self.cat_start(path), 1.3, None
        )

    # -- 3: answer to screen

    def door_answer(self):
        door = self.start_door()
        try:
            self.wait_for_question(door)
            time.sleep(0.02)  # the door is back in its key read
            sent = now_ns()
            door.send(b"Y")
            got, at = door.read_until(lambda b: len(b) >= len(self.answer), 10)
            got, _ = door.read_until(lambda b: len(b) >= len(self.answer) + len(PROMPT), 10, got)
            if got[len(self.answer) :].find(PROMPT) != 0:
                raise BenchError("the prompt did not follow the answer's bytes")
        finally:
            door.close()
        return at - sent

    def cat_answer(self, path):
        """cat of the same bytes, set off by a keystroke on its pty as the door is:
        `cat - FILE` reads its terminal until the end-of-file key, then copies the file."""
        cat = Child([self.cat, "-", path], canonical=True)
        try:
            time.sleep(0.02)  # cat is in its read of the pty
            sent = now_ns()
            cat.send(b"\x04")
            _, at = cat.read_until(lambda b: len(b) >= len(self.answer), 10)
            cat.wait(2)
        finally:
            cat.close()
        return at - sent

    def answer_to_screen(self):
        path = os.path.abspath("answer.bytes")
        with open(path, "wb") as f:
            f.write(self.answer)
        return self.paired_medians(
            "answer_to_screen", self.door_answer, lambda: self.cat_answer(path), 1.5, 2.0
        )

    def paired_medians(self, name, door_run, cat_run, ratio_target, ceiling_ms):
        """Door and cat runs taken in turns (alternating which goes first), so that
        both see the same machine; compares their medians."""
        door_ns, cat_ns = [], []
        for i in range(self.runs):
            pair = [(door_run, door_ns), (cat_run, cat_ns)]
            for run, into in pair if i % 2 == 0 else reversed(pair):
                into.append(run())
        door_ms = statistics.median(door_ns) / 1e6
        cat_ms = statistics.median(cat_ns) / 1e6
        ratio = door_ms / cat_ms
        self.note(
            f"{name}: door min {min(door_ns) / 1e6:.3f} max {max(door_ns) / 1e6:.3f}, "
            f"cat min {min(cat_ns) / 1e6:.3f} max {max(cat_ns) / 1e6:.3f} ms"
        )
        target = f"target at most {ratio_target}x cat"
        met = ratio <= ratio_target
        if ceiling_ms is not None:
            target += f" and under {ceiling_ms:g} ms"
            met = met and door_ms < ceiling_ms
        return [
            Figure(
                name,
                f"{door_ms:.3f}",
                f"ms median of {self.runs}",
                f"cat {cat_ms:.3f} ms",
                f"{target}, {ratio:.2f}x",
                met,
            )
        ]

    # -- 4: many nodes

    def many_nodes(self):
        """200 doors spinning, and beside them, over the same window, 200 programs that
        draw the pass alone: both groups see the same machine."""
        window_s = 20 if self.quick else 60
        doors, floors, waits, idle = [], [], [], None
        try:
            for _ in range(self.nodes):
                doors.append(self.start_door())
            idle = Child([self.cat])
            self.all_until(doors, lambda b: b.endswith(QUESTION_END))
            floors = self.answer_beside_floors(doors)
            self.all_until(doors, lambda b: PROMPT in b)
            time.sleep(1)
            (door_share, floor_share), _ = self.cpu_over_window(
                [doors, floors], window_s, self.drainer(doors + floors)
            )
            door_rss = max(d.peak_rss_kib() for d in doors)
            cat_rss = idle.peak_rss_kib()
            for child in doors + floors:
                child.close()

            if self.verbose:  # and bare loops of the waits, for the spread of the cost
                for _ in range(self.nodes):
                    waits.append(self.start_floor(waits_only=True))
                time.sleep(2)
                (waits_share,), _ = self.cpu_over_window([waits], window_s, time.sleep)
                self.note(f"many nodes: {self.nodes} loops of 18 ms waits alone {waits_share:.3f} %")
        finally:
            for child in doors + floors + waits + [idle]:
                if child is not None:
                    child.close()
        return [
            Figure.cpu_excess(
                "many_nodes_cpu",
                door_share,
                f"% of one core for {self.nodes} spinning doors over {window_s} s",
                f"{self.nodes} passes drawn alone",
                floor_share,
                5.0,
                3,
            ),
            Figure(
                "many_nodes_peak_rss",
                f"{door_rss / 1024:.2f}",
                f"MiB VmHWM, largest of {self.nodes} doors",
                f"cat {cat_rss / 1024:.2f} MiB",
                "target at most 1 MiB",
                door_rss <= 1024,
            ),
        ]

    @staticmethod
    def drainer(children):
        """between() for a window: reads whatever the children wrote, every so often."""
        poller = select.poll()
        for child in children:
            poller.register(child.master, select.POLLIN)

        def drain(seconds):
            time.sleep(seconds)
            for fd, _ in poller.poll(0):
                try:
                    os.read(fd, 65536)
                except OSError:
                    pass

        return drain

    def all_until(self, children, done, timeout_s=60):
        """Reads every child's pty until done(its bytes) holds for each."""
        got = {c.master: b"" for c in children}
        poller = select.poll()
        for fd in got:
            poller.register(fd, select.POLLIN)
        waiting = len(got)
        deadline = time.monotonic() + timeout_s
        while waiting:
            if time.monotonic() > deadline:
                raise BenchError(f"{waiting} of {len(children)} doors did not get there")
            for fd, _ in poller.poll(100):
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    raise BenchError(f"a door hung up; it wrote {got[fd][-160:]!r}")
                got[fd] += data
                if done(got[fd]):
                    poller.unregister(fd)
                    waiting -= 1


def timer_slack_ns(pid):
    """The process's timer slack, or None where the kernel does not show it."""
    try:
        with open(f"/proc/{pid}/timerslack_ns") as f:
            return int(f.read())
    except (OSError, ValueError):
        return None


def build_floor(directory):
    """Compiles the floor program into the directory; its path."""
    compiler = next((c for c in map(shutil.which, C_COMPILERS) if c), None)
    if compiler is None:
        raise BenchError(f"no C compiler found (tried {', '.join(C_COMPILERS)})")
    source = os.path.join(directory, "floor.c")
    program = os.path.join(directory, "floor")
    with open(source, "w") as f:
        f.write(FLOOR_C)
    result = subprocess.run(
        [compiler, "-O2", "-o", program, source], capture_output=True, text=True
    )
    if result.returncode != 0:
        raise BenchError(result.stderr.strip())
    return program


def raise_open_file_limit(wanted):
    import resource

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))


def stop_on_signal(signum, _frame):
    raise Interrupted(signum)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true", help="30 s windows (20 s for the 200 nodes)")
    parser.add_argument("--door", required=True, help="the door program")
    parser.add_argument(
        "--verbose",
        action="store_true",
        help="progress, spreads and the cost of the waits alone on stderr",
    )
    parser.add_argument("--workdir", help="an empty directory for the sample BBS (made if absent)")
    parser.add_argument("--nodes", type=int, default=NODES, help="doors for the many-nodes figure")
    parser.add_argument(
        "--only", default="", help="comma-separated: waiting, start, answer, nodes (all by default)"
    )
    args = parser.parse_args()
    door = os.path.abspath(args.door)
    cat = shutil.which("cat")
    if not os.access(door, os.X_OK):
        print(f"no door program at {door}", file=sys.stderr)
        return 2
    parts = set(args.only.split(",")) - {""} or {"waiting", "start", "answer", "nodes"}

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop_on_signal)
    # Python starts with SIGPIPE ignored and children inherit dispositions set to
    # "ignore": give them the default back.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    raise_open_file_limit(4 * args.nodes + 64)

    fixture = args.workdir or tempfile.mkdtemp(prefix="korvane-bench-")
    bench = Bench(door, cat, None, args.quick, args.verbose, args.nodes)
    figures, errors = [], []
    stage = "the floor program could not be built"
    try:
        os.makedirs(fixture, exist_ok=True)
        make_fixture(fixture)
        bench.floor = build_floor(fixture)
        os.chdir(fixture)  # the door looks for its template in the current directory
        stage = "the door did not complete a sample run"
        bench.calibrate()
        steps = [
            ("waiting", bench.waiting_and_pace),
            ("start", bench.start_to_question),
            ("answer", bench.answer_to_screen),
            ("nodes", bench.many_nodes),
        ]
        for key, step in steps:
            if key not in parts:
                continue
            bench.note(f"measuring {key}")
            try:
                for figure in step():
                    print(figure.line(), flush=True)
                    figures.append(figure)
            except BenchError as error:
                print(f"{key}: not measured: {error}", flush=True)
                errors.append(key)
    except BenchError as error:
        print(f"{stage}: {error}", flush=True)
        errors.append("every figure")
    except Interrupted as stop:
        print(f"stopped by signal {stop.args[0]}", file=sys.stderr)
        return 128 + stop.args[0]
    finally:
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT, signal.SIGTERM, signal.SIGHUP})
        close_all()
        os.chdir("/")
        if not args.workdir:
            shutil.rmtree(fixture, ignore_errors=True)

    missed = [f.name for f in figures if not f.met]
    if errors:
        print(f"not every target was met: not measured: {', '.join(errors)}"
              + (f"; missed: {', '.join(missed)}" if missed else ""))
        return 2
    if missed:
        print(f"not every target was met: missed {', '.join(missed)}")
        return 1
    print(f"every target was met ({len(figures)} figures)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
