#!/usr/bin/env python3
"""The caller on the DOS door's serial line, played on a TCP socket that
DOSBox's null modem connects to, or on the pipes of a Linux door for the same
play.

  serial_caller.py listen PORT-FILE DONE-FILE PLAY OUTPUT
      listens on a free loopback port (written to PORT-FILE), takes DOSBox's
      connection, plays PLAY, and reads until DONE-FILE exists and the line
      has been quiet for a moment.
  serial_caller.py spawn PLAY OUTPUT -- COMMAND...
      runs COMMAND on pipes and plays PLAY on them until it ends.

Plays: screen (Enter at the question, a key in the spinner's first turn),
decline (N), silence (Y, then a key after seconds of silence at the spinner),
hangup_question, hangup_spinner (the line closed there), local_key (Y, then
nothing: a key from the machine's own keyboard ends the spinner). Everything the door
sent is written to OUTPUT."""
import os
import socket
import subprocess
import sys
import time

QUESTION_END = b"\x1b[0;1;34m)\x1b[0;1;33m: "  # the last of "(Y/n): "
SPINNER = b"\x1b[1;34;40m"  # the spinner's colour, its first bytes
WAIT = 60  # seconds for the door's next bytes before the play fails


class Line:
    def __init__(self, receive, send, close):
        self.receive, self.send, self.close = receive, send, close
        self.got = b""

    def wait_for(self, marker):
        deadline = time.monotonic() + WAIT
        while marker not in self.got:
            if time.monotonic() > deadline:
                raise SystemExit(f"no {marker!r} from the door in {WAIT} s")
            self.got += self.receive(0.2)

    def read_for(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.got += self.receive(0.05)


def play(line, name):
    """Plays `name`; False once the caller has hung up."""
    line.wait_for(QUESTION_END)
    if name == "hangup_question":
        line.read_for(0.5)
        return False
    line.send(b"n" if name == "decline" else b"\r" if name == "screen" else b"Y")
    if name == "decline":
        return True
    line.wait_for(SPINNER)
    if name == "local_key":
        return True
    if name == "screen":
        line.read_for(0.3)  # well inside the spinner's first turn
        line.send(b"x")
    elif name == "silence":
        line.read_for(4)
        line.send(b" ")
    else:  # hangup_spinner
        line.read_for(1)
        return False
    return True


def listen(port_file, done_file, name, output):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(WAIT)
    with open(port_file + ".new", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(port_file + ".new", port_file)
    connection, _ = server.accept()

    def receive(timeout):
        connection.settimeout(timeout)
        try:
            return connection.recv(65536)
        except socket.timeout:
            return b""

    line = Line(receive, connection.sendall, connection.close)
    if play(line, name):
        # Read on until the door has ended and its last bytes are in.
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            before = len(line.got)
            line.read_for(0.5)
            if os.path.exists(done_file) and len(line.got) == before:
                break
    connection.close()
    with open(output, "wb") as f:
        f.write(line.got)


def spawn(name, output, command):
    door = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    os.set_blocking(door.stdout.fileno(), False)

    def receive(timeout):
        time.sleep(timeout)
        try:
            return door.stdout.read() or b""
        except BlockingIOError:
            return b""

    def send(data):
        door.stdin.write(data)
        door.stdin.flush()

    line = Line(receive, send, door.stdin.close)
    play(line, name)
    while door.poll() is None:
        line.read_for(0.1)
    line.read_for(0.1)
    with open(output, "wb") as f:
        f.write(line.got)
    return door.returncode


def main():
    if sys.argv[1] == "listen":
        listen(*sys.argv[2:6])
        return 0
    at = sys.argv.index("--")
    return spawn(sys.argv[2], sys.argv[3], sys.argv[at + 1 :])


if __name__ == "__main__":
    sys.exit(main())
