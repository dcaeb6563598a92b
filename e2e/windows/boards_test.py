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


def run_linux(bbs, arguments, keys, spinner_key):
    """The Linux door on pipes with the same keys: the screen to match."""
    process = subprocess.Popen([linux_door, *arguments], cwd=bbs, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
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


def whole_screen(bbs, mode, on_socket, arguments):
    expected = run_linux(bbs, arguments, b"y", b"x")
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
        problems.append(f"the screen differs from the Linux door's ({len(screen)} bytes, "
                        f"{len(expected)} expected): {masked(screen)[:120]!r}")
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
cases = {
    "pipes_whole_screen": lambda bbs: whole_screen(bbs, *PIPES, CHAIN),
    "pipes_hangup_at_question": lambda bbs: hangup(bbs, *PIPES, IDLE + CHAIN, "question", 4.5),
    "pipes_hangup_at_spinner": lambda bbs: hangup(bbs, *PIPES, IDLE + CHAIN, "spinner", 6.5),
    "socket_whole_screen": lambda bbs: whole_screen(bbs, *SOCKET, CHAIN),
    "socket_hangup_at_question": lambda bbs: hangup(bbs, *SOCKET, CHAIN, "question", 1.5),
    "socket_hangup_at_spinner": lambda bbs: hangup(bbs, *SOCKET, CHAIN, "spinner", 1.5),
}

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
