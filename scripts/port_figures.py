#!/usr/bin/env python3
"""Start-up figures of the door's builds side by side, for docs/BENCHMARKS.md.

    port_figures.py SAMPLE_BBS RUNS LABEL COMMAND... [-- LABEL COMMAND...]...

Each COMMAND runs one build of the door (through its emulator, if any) and is
given the drop file. It is started RUNS times on a copy of the sample BBS
over pipes; each run is timed from its start to the question on its output,
where its peak resident memory so far (the emulator's with it) is read, and
is then answered N. Prints, for each LABEL, the median start and the largest
peak. Under an emulator the figures are the emulator's as much as the door's:
indicative only.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

QUESTION = b"Would you like to view your Stats"


def one_run(command, board):
    """Seconds from the start to the question, and the peak RSS in KiB."""
    started = time.monotonic()
    door = subprocess.Popen(command + ["chain.txt"], cwd=board, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seen = b""
    while QUESTION not in seen:
        chunk = os.read(door.stdout.fileno(), 4096)
        if not chunk:
            raise RuntimeError(f"{command[0]} ended before its question: {seen[:200]!r}")
        seen += chunk
    asked = time.monotonic() - started
    with open(f"/proc/{door.pid}/status") as status:
        peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
    door.stdin.write(b"N")
    door.stdin.close()
    door.stdout.read()
    if door.wait() != 0:
        raise RuntimeError(f"{command[0]} ended with {door.returncode} after N")
    return asked, peak


def main(arguments):
    sample, runs, rest = arguments[0], int(arguments[1]), arguments[2:]
    builds = []
    while rest:
        end = rest.index("--") if "--" in rest else len(rest)
        # The door runs in the board's directory: paths to files made absolute.
        command = [os.path.abspath(word) if os.path.isfile(word) else word for word in rest[1:end]]
        builds.append((rest[0], command))
        rest = rest[end + 1:]
    with tempfile.TemporaryDirectory() as work:
        board = os.path.join(work, "bbs")
        shutil.copytree(sample, board)
        for label, command in builds:
            one_run(command, board)  # the first run reads the files into the page cache
            results = [one_run(command, board) for _ in range(runs)]
            start = statistics.median(asked for asked, _ in results) * 1000
            peak = max(rss for _, rss in results) / 1024
            print(f"{label}: start to question {start:.2f} ms, median of {runs};"
                  f" peak resident {peak:.2f} MiB")


if __name__ == "__main__":
    main(sys.argv[1:])
