#!/usr/bin/env python3
"""The Windows door under Wine as the boards start it (board.exe): on two
relayed pipes that the board stops relaying at the caller's hangup, on a
socket as its standard handles, and on a DOOR32.SYS socket. Each run: the
whole screen (against the Linux door on pipes with the same keys), the keys,
and the hangup at the question and at the spinner with the time the door took
to go.

  boards_test.py WINE_SH WINEPREFIX BOARD_EXE WINDOWS_DOOR LINUX_DOOR SAMPLE_BBS [CASE...]
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

wine_sh, prefix, board_exe, windows_door, linux_door, sample = map(os.path.abspath, sys.argv[1:7])
chosen = sys.argv[7:]

QUESTION = b"view your Stats"
SPINNER = b"Slap Any Key"
# Generous: Wine's first start in a prefix can take tens of seconds.
START_LIMIT = 120
# The clock at the top right of the screen (ESC[2;65H, row 2 column 65).
CLOCK = re.compile(rb"\x1b\[2;65H[0-9]{2}:[0-9]{2}\.[0-9]{2} [ap]m")
IAC_IAC = b"\xff\xff"  # telnet's escaped 0xFF on a socket line


def masked(screen):
    return CLOCK.sub(b"\x1b[2;65Hhh:mm.ss xm", screen)


class Line:
    """The caller's end: a board's pipes or a TCP connection."""

    def __init__(self, read, write, close):
        self.read, self.write, self.close = read, write, close
        self.screen = b""

    def wait_for(self, text, limit=START_LIMIT):
        give_up = time.monotonic() + limit
        while text not in self.screen:
            if time.monotonic() > give_up:
                raise AssertionError(f"no {text!r} after {limit} s; screen {self.screen[-200:]!r}")
            piece = self.read()
            if not piece:
                raise AssertionError(f"the line ended before {text!r}: {self.screen[-200:]!r}")
            self.screen += piece

    def read_to_end(self, limit=30):
        give_up = time.monotonic() + limit
        while time.monotonic() < give_up:
            piece = self.read()
            if not piece:
                return
            self.screen += piece
        raise AssertionError("the line stayed open")


def pipe_line(process):
    fd = process.stdout.fileno()
    def write(data):
        process.stdin.write(data)
        process.stdin.flush()
    return Line(lambda: os.read(fd, 4096), write, process.stdin.close)


def socket_line(process):
    announced = process.stdout.readline()
    port = re.match(rb"port (\d+)", announced)
    if not port:
        raise AssertionError(f"the board named no port: {announced!r}")
    caller = socket.create_connection(("127.0.0.1", int(port.group(1))), timeout=START_LIMIT)
    def read():
        try:
            return caller.recv(4096)
        except ConnectionResetError:
            return b""
    return Line(read, caller.sendall, caller.close)


def screen_on_pipes(bbs, command, keys, spinner_key):
    """A door on plain pipes with the keys given: the screen to match."""
    process = subprocess.Popen(command, cwd=bbs, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    line = pipe_line(process)
    line.wait_for(QUESTION)
    line.write(keys)
    line.wait_for(SPINNER)
    time.sleep(0.3)
    line.write(spinner_key)
    line.read_to_end()
    process.wait(30)
    return line.screen


def start_board(bbs, mode, arguments):
    command = ["bash", wine_sh, prefix, board_exe, *mode, windows_door, *arguments]
    return subprocess.Popen(command, cwd=bbs, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def connect(process, on_socket):
    return socket_line(process) if on_socket else pipe_line(process)


def whole_screen(bbs, mode, on_socket, arguments, expected=None):
    if expected is None:
        expected = screen_on_pipes(bbs, [linux_door, *arguments], b"y", b"x")
    process = start_board(bbs, mode, arguments)
    line = connect(process, on_socket)
    line.wait_for(QUESTION)
    line.write(b"y")
    line.wait_for(SPINNER)
    time.sleep(0.3)
    line.write(b"x")
    line.read_to_end()
    status = process.wait(30)
    screen = line.screen.replace(IAC_IAC, b"\xff") if on_socket else line.screen
    problems = []
    if status != 0:
        problems.append(f"status {status}, not 0; stderr {process.stderr.read()[:300]!r}")
    if masked(screen) != masked(expected):
        problems.append(f"the screen differs from the door's on pipes ({len(screen)} bytes, "
                        f"{len(expected)} expected): {masked(screen)[:120]!r}")
    if on_socket and process.stdout.read():
        problems.append("the door wrote on the board's own standard output")
    return problems


def hangup(bbs, mode, on_socket, arguments, where, limit):
    """The caller hangs up at the question or at the spinner; the door must be
    gone, status 0, within `limit` seconds."""
    process = start_board(bbs, mode, arguments)
    line = connect(process, on_socket)
    line.wait_for(QUESTION)
    if where == "spinner":
        line.write(b"y")
        line.wait_for(SPINNER)
    line.close()
    hung_up = time.monotonic()
    try:
        status = process.wait(limit + 30)
    except subprocess.TimeoutExpired:
        process.kill()
        return [f"the door was still there {limit + 30} s after the hangup"]
    took = time.monotonic() - hung_up
    problems = []
    if status != 0:
        problems.append(f"status {status}, not 0; stderr {process.stderr.read()[:300]!r}")
    if took > limit:
        problems.append(f"the door took {took:.1f} s to go, more than {limit} s")
    print(f"    gone {took:.2f} s after the hangup at the {where}")
    return problems


PIPES = (["pipes"], False)
SOCKET = (["socket"], True)
CHAIN = ["chain.txt"]
# The idle limit ends a question the board no longer relays; at the spinner
# the door's writes fill the pipe nobody reads and the line's own limit (the
# idle limit, being shorter than 60 s) or the idle limit ends it. Wine's
# start and end add about a second.
IDLE = ["--idle", "2"]
BOARD_NAME = "Midnight Harbor BBS"
DOOR32 = os.path.join("mystic", "DOOR32.SYS")
DOOR32_RUN = [DOOR32, BOARD_NAME]


def door32_sys(bbs, comm_type, handle):
    """The sample's DOOR32.SYS with its first two lines, the line's kind and
    handle, as given."""
    with open(os.path.join(bbs, DOOR32), "rb") as file:
        lines = file.read().split(b"\r\n")
    lines[0:2] = [comm_type, handle]
    return b"\r\n".join(lines)


def door32_board(bbs, handles):
    """The board that writes DOOR32.SYS with the socket's handle, and the
    screen the door shows from the same file on its standard line."""
    template = os.path.join(bbs, "door32.template")
    on_socket, on_standard_line = door32_sys(bbs, b"2", b"%H"), door32_sys(bbs, b"0", b"0")
    with open(template, "wb") as file:
        file.write(on_socket)
    with open(os.path.join(bbs, DOOR32), "wb") as file:
        file.write(on_standard_line)
    expected = screen_on_pipes(bbs, ["bash", wine_sh, prefix, windows_door, *DOOR32_RUN], b"y",
                               b"x")
    return ["door32", template, os.path.join(bbs, DOOR32), handles], True, expected


def door32_whole_screen(bbs, handles):
    mode, on_socket, expected = door32_board(bbs, handles)
    return whole_screen(bbs, mode, on_socket, DOOR32_RUN, expected)


def door32_hangup(bbs, where):
    mode, on_socket, _ = door32_board(bbs, "inherit")
    return hangup(bbs, mode, on_socket, DOOR32_RUN, where, 1.5)


def door32_no_socket(bbs):
    """A handle that is no socket: the sysop is told, status 2, nothing on the
    standard line."""
    no_socket = door32_sys(bbs, b"2", b"4242")
    with open(os.path.join(bbs, DOOR32), "wb") as file:
        file.write(no_socket)
    # The sysop's log a file: the door tells no pipe apart from its line.
    with tempfile.TemporaryFile() as log:
        run = subprocess.run(["bash", wine_sh, prefix, windows_door, *DOOR32_RUN], cwd=bbs,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log,
                             timeout=START_LIMIT)
        log.seek(0)
        told = log.read()
    problems = []
    if run.returncode != 2:
        problems.append(f"status {run.returncode}, not 2")
    if run.stdout:
        problems.append(f"the door wrote {run.stdout[:80]!r}")
    if b"korvane: cannot take the caller's socket named in " not in told or b"memory" in told:
        problems.append(f"the sysop was told {told[:200]!r}")
    return problems


def event_log_where_stderr_is_the_line(bbs):
    """A malformed option with the door's standard error its caller's pipe:
    nothing to the caller, status 1, and the line reported to the event log
    (which Wine, having none, writes on its err:eventlog channel)."""
    command = ["bash", wine_sh, prefix, board_exe, "one-pipe", windows_door, "--idle", "2m",
               *CHAIN]
    run = subprocess.run(command, cwd=bbs, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=START_LIMIT,
                         env={**os.environ, "KORVANE_WINE_DEBUG": "err+eventlog"})
    problems = []
    if run.returncode != 1:
        problems.append(f"status {run.returncode}, not 1")
    if run.stdout:
        problems.append(f"the caller was sent {run.stdout[:120]!r}")
    reported = b'err:eventlog:ReportEventW L"--idle needs a number of seconds from 0 to 86400, '
    if reported not in run.stderr:
        problems.append(f"no event reported: {run.stderr[-300:]!r}")
    return problems


LOG_LINE = re.compile(rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node=3 user=1 drop=CHAIN.TXT "
                      rb"end=declined status=0 handle=\n")


def run_log(bbs):
    """--log: one line for a declined run (whose caller's record is not read,
    so no handle), appended; a log that cannot be
    opened (a directory) is one line for the sysop, and the caller's bytes
    stay the same."""
    def declined(log):
        command = ["bash", wine_sh, prefix, windows_door, "--log", log, "--node", "3", *CHAIN]
        with tempfile.TemporaryFile() as told:
            run = subprocess.run(command, cwd=bbs, input=b"n", stdout=subprocess.PIPE,
                                 stderr=told, timeout=START_LIMIT)
            told.seek(0)
            return run, told.read()
    problems = []
    first, _ = declined("korvane.log")
    second, _ = declined("korvane.log")
    with open(os.path.join(bbs, "korvane.log"), "rb") as file:
        lines = file.read().splitlines(keepends=True)
    if len(lines) != 2 or not all(LOG_LINE.fullmatch(line) for line in lines):
        problems.append(f"the log holds {lines!r}")
    os.mkdir(os.path.join(bbs, "logdir"))
    failed, told = declined("logdir")
    for run in (first, second, failed):
        if run.returncode != 0:
            problems.append(f"status {run.returncode}, not 0")
    if failed.stdout != first.stdout:
        problems.append(f"the caller got {failed.stdout[:120]!r} with the log that failed")
    if not told.startswith(b"korvane: cannot append to the log logdir: "):
        problems.append(f"the sysop was told {told[:200]!r}")
    return problems


cases = {
    "event_log_where_stderr_is_the_line": event_log_where_stderr_is_the_line,
    "run_log": run_log,
    "pipes_whole_screen": lambda bbs: whole_screen(bbs, *PIPES, CHAIN),
    "pipes_hangup_at_question": lambda bbs: hangup(bbs, *PIPES, IDLE + CHAIN, "question", 4.5),
    "pipes_hangup_at_spinner": lambda bbs: hangup(bbs, *PIPES, IDLE + CHAIN, "spinner", 6.5),
    "socket_whole_screen": lambda bbs: whole_screen(bbs, *SOCKET, CHAIN),
    "socket_hangup_at_question": lambda bbs: hangup(bbs, *SOCKET, CHAIN, "question", 1.5),
    "socket_hangup_at_spinner": lambda bbs: hangup(bbs, *SOCKET, CHAIN, "spinner", 1.5),
}
# The DOOR32.SYS runs, on a sample board that has the file.
if os.path.exists(os.path.join(sample, DOOR32)):
    cases.update({
        "door32_whole_screen_own_handles": lambda bbs: door32_whole_screen(bbs, "inherit"),
        "door32_whole_screen_no_handles": lambda bbs: door32_whole_screen(bbs, "none"),
        "door32_hangup_at_question": lambda bbs: door32_hangup(bbs, "question"),
        "door32_hangup_at_spinner": lambda bbs: door32_hangup(bbs, "spinner"),
        "door32_no_socket": door32_no_socket,
    })
else:
    print("skipped: the DOOR32.SYS runs (the sample board has no " + DOOR32 + ")")

failed = 0
for name in chosen or cases:
    work = tempfile.mkdtemp()
    try:
        bbs = os.path.join(work, "bbs")
        shutil.copytree(sample, bbs)
        problems = cases[name](bbs)
    except AssertionError as error:
        problems = [str(error)]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(("ok   " if not problems else "FAIL ") + name)
    for problem in problems:
        print("    " + problem)
    failed += bool(problems)
print(f"{len(chosen or cases) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
