#!/usr/bin/env python3
"""Measures the door's cost on real ptys, each figure beside a baseline taken in the same run.

Run it through bench/run.sh. It copies the sample BBS into a work directory,
starts the door (and the baseline programs) on ptys of their own, and prints one
line per figure, `name: value unit (baseline value, target)`, then one line
saying whether every target was met. Exit status: 0 all targets met, 1 some
target missed, 2 a figure could not be taken.

Only the standard library is used. The spinning CPU figures are judged against
the floor program (bench/floor.c, built by CMake), which draws a spinner pass
alone; the start, the answer and the peak memory are also held beside the
static limit (bench/limit.c), which writes the door's bytes and does nothing
else. Times come from CLOCK_MONOTONIC; CPU time from
/proc/PID/task/*/schedstat (nanoseconds run on a CPU), or from the tick counts
in /proc/PID/stat where the kernel has no schedstat.
"""

import argparse
import os
import random
import select
import shutil
import signal
import statistics
import sys
import tempfile
import time

from ptys import (
    NS_PER_S,
    Child,
    ProgramError,
    close_all,
    now_ns,
    raise_open_file_limit,
    timer_slack_ns,
)

QUESTION_END = b"(\x1b[0;1;33mY\x1b[0;1;34m/\x1b[0;1;33mn\x1b[0;1;34m)\x1b[0;1;33m: "
PROMPT = b"\x1b[1;37;40mSlap Any Key"  # the white prompt that starts every spinner pass
FRAME_COLOUR = b"\x1b[1;34;40m"  # blue, set after the prompt for the spinner's frames
COLOUR_RESET = b"\x1b[0;0;40m"  # the last thing a completed run writes
PASS_WAITS_MS = 12 * 6 * 18  # twelve characters, six waits of 18 ms each
NODES = 200
SIDE_BY_SIDE = 20  # doors measured at once for the one-door CPU figures, whose mean is taken
DROP_FILE = "CHAIN.TXT"
DATA_DIRECTORY_LINE = 17  # of the drop file, counted from 0


class Interrupted(Exception):
    """A signal asked the run to stop; the children are cleaned up on the way out."""


class BenchError(Exception):
    """A figure could not be taken (the door misbehaved or timed out)."""


# ---------------------------------------------------------------- the figures


class Figure:
    """One measured figure. A goal is judged and shown but fails no run: it is
    made a target once the door meets it."""

    def __init__(self, name, value, unit, baseline, target, met, goal=False):
        self.name, self.value, self.unit = name, value, unit
        self.baseline, self.target, self.met, self.goal = baseline, target, met, goal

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
        if self.goal:
            verdict = "goal met" if self.met else "goal not met yet"
        else:
            verdict = "met" if self.met else "MISSED"
        return f"{self.name}: {self.value} {self.unit} ({self.baseline}, {self.target}: {verdict})"


def one_pass(output):
    """A spinner pass's bytes: from the first prompt to the next."""
    first = output.index(PROMPT)
    return output[first : output.index(PROMPT, first + 1)]


def share(cpu_ns_used, wall_ns):
    """CPU time as a percentage of one core over the wall time."""
    return 100.0 * cpu_ns_used / wall_ns


def beside_limit(name, door_value, limit_value, unit, most, goal=False):
    """The door's figure beside the static limit's: a target, or a goal where the
    door does not meet it yet."""
    ratio = door_value / limit_value
    kind = "goal" if goal else "target"
    return Figure(
        name,
        f"{door_value:.3f}",
        unit,
        f"static limit {limit_value:.3f}",
        f"{kind} at most {most}x the limit, {ratio:.2f}x",
        ratio <= most,
        goal=goal,
    )


class Bench:
    def __init__(self, door, cat, floor, limit, quick, verbose, nodes):
        self.door, self.cat, self.floor, self.limit = door, cat, floor, limit
        self.nodes = nodes
        self.timer_slack_ns = None  # the door's, which the floor programs are given
        self.quick, self.verbose = quick, verbose
        self.window_s = 30 if quick else 60
        self.runs = 101  # cheap: a pair of runs takes about 80 ms
        self.question = None  # the bytes a door writes before it waits for the answer
        self.answer = None  # the bytes it writes from the answer to the prompt
        self.answer_to_frame = None  # and on to its first spinner frame
        self.question_path = None  # those bytes in files, for cat and the static limit
        self.answer_path = None
        self.answer_to_frame_path = None

    def note(self, text):
        if self.verbose:
            print(f"  {text}", file=sys.stderr, flush=True)

    def start_door(self):
        return Child([self.door, DROP_FILE])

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
            frames = got.index(FRAME_COLOUR, len(self.answer)) + len(FRAME_COLOUR)
            self.answer_to_frame = got[:frames]
            self.check_floor_draws(one_pass(got))
            door.send(b" ")
            got, _ = door.read_until(lambda b: COLOUR_RESET in b, 5, got)
            if not door.wait(2):
                raise BenchError("the door did not end after the final key")
        finally:
            door.close()
        self.question_path = os.path.abspath("question.bytes")
        self.answer_path = os.path.abspath("answer.bytes")
        self.answer_to_frame_path = os.path.abspath("answer_to_frame.bytes")
        for path, data in (
            (self.question_path, self.question),
            (self.answer_path, self.answer),
            (self.answer_to_frame_path, self.answer_to_frame),
        ):
            with open(path, "wb") as f:
                f.write(data)
        self.note(
            f"question {len(self.question)} bytes, answer {len(self.answer)} bytes "
            f"({len(self.answer_to_frame)} to the first frame), timer slack {self.timer_slack_ns} ns"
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

    def baseline_start(self, argv):
        """cat of the question's bytes, or the static limit writing them."""
        child = Child(argv)
        try:
            got, at = child.read_until(lambda b: len(b) >= len(self.question), 10)
            if got != self.question:
                raise BenchError(f"{argv[0]} wrote {got!r} for the question")
            elapsed = at - child.started_ns
        finally:
            child.close()
        return elapsed

    def start_limit(self):
        return Child([self.limit, self.question_path, self.answer_to_frame_path])

    def start_to_question(self):
        times = self.medians_in_turns(
            "start_to_question",
            {
                "door": self.door_start,
                "cat": lambda: self.baseline_start([self.cat, self.question_path]),
                "limit": lambda: self.baseline_start(
                    [self.limit, self.question_path, self.answer_to_frame_path]
                ),
            },
        )
        unit = f"ms median of {self.runs}"
        return [
            self.against_cat("start_to_question", times["door"], times["cat"], 1.3, None),
            beside_limit(
                "start_to_question_beside_limit",
                times["door"],
                times["limit"],
                unit,
                1.2,
                goal=True,
            ),
        ]

    # -- 3: answer to screen

    def door_answer(self):
        """From the Y to the last byte before the prompt, and to the last before the
        first spinner frame."""
        door = self.start_door()
        try:
            self.wait_for_question(door)
            time.sleep(0.02)  # the door is back in its key read
            sent = now_ns()
            door.send(b"Y")
            got, at = door.read_until(lambda b: len(b) >= len(self.answer), 10)
            got, at_frame = door.read_until(
                lambda b: len(b) >= len(self.answer_to_frame), 10, got
            )
            # The screen holds the time of day; what follows it does not change.
            if got[len(self.answer) : len(self.answer_to_frame)] != self.answer_to_frame[len(self.answer) :]:
                raise BenchError("the prompt did not follow the answer's bytes")
        finally:
            door.close()
        return at - sent, at_frame - sent

    def cat_answer(self):
        """cat of the same bytes, set off by a keystroke on its pty as the door is:
        `cat - FILE` reads its terminal until the end-of-file key, then copies the file."""
        cat = Child([self.cat, "-", self.answer_path], canonical=True)
        try:
            time.sleep(0.02)  # cat is in its read of the pty
            sent = now_ns()
            cat.send(b"\x04")
            _, at = cat.read_until(lambda b: len(b) >= len(self.answer), 10)
            cat.wait(2)
        finally:
            cat.close()
        return at - sent

    def limit_answer(self):
        """The static limit, read to the end of its question and left in its key read
        as the door is, from the Y to the last byte before the first frame."""
        limit = self.start_limit()
        try:
            got, _ = limit.read_until(lambda b: len(b) >= len(self.question), 10)
            time.sleep(0.02)
            sent = now_ns()
            limit.send(b"Y")
            got, at = limit.read_until(lambda b: len(b) >= len(self.answer_to_frame), 10)
            if got != self.answer_to_frame:
                raise BenchError(f"the static limit wrote {got[:80]!r}... for the answer")
        finally:
            limit.close()
        return at - sent

    def answer_to_screen(self):
        times = self.medians_in_turns(
            "answer_to_screen",
            {"door": self.door_answer, "cat": self.cat_answer, "limit": self.limit_answer},
        )
        door_screen, door_frame = times["door"]
        unit = f"ms median of {self.runs}"
        return [
            self.against_cat("answer_to_screen", door_screen, times["cat"], 1.5, 2.0),
            beside_limit(
                "answer_to_first_frame_beside_limit",
                door_frame,
                times["limit"],
                unit,
                1.2,
                goal=True,
            ),
        ]

    def medians_in_turns(self, name, runs):
        """Runs each program once in every round, in turns (each round starting one
        further along), so that all see the same machine; the median of each in ms
        (a tuple of medians for a run that returns several times)."""
        names = list(runs)
        taken = {key: [] for key in names}
        for i in range(self.runs):
            for key in names[i % len(names) :] + names[: i % len(names)]:
                taken[key].append(runs[key]())
        medians = {}
        for key, values in taken.items():
            if isinstance(values[0], tuple):
                columns = list(zip(*values))
                medians[key] = tuple(statistics.median(c) / 1e6 for c in columns)
                values = columns[0]
            else:
                medians[key] = statistics.median(values) / 1e6
            self.note(f"{name}: {key} min {min(values) / 1e6:.3f} max {max(values) / 1e6:.3f} ms")
        return medians

    def against_cat(self, name, door_ms, cat_ms, ratio_target, ceiling_ms):
        ratio = door_ms / cat_ms
        target = f"target at most {ratio_target}x cat"
        met = ratio <= ratio_target
        if ceiling_ms is not None:
            target += f" and under {ceiling_ms:g} ms"
            met = met and door_ms < ceiling_ms
        return Figure(
            name,
            f"{door_ms:.3f}",
            f"ms median of {self.runs}",
            f"cat {cat_ms:.3f} ms",
            f"{target}, {ratio:.2f}x",
            met,
        )

    # -- 4: many nodes

    def many_nodes(self):
        """200 doors spinning, and beside them, over the same window, 200 programs that
        draw the pass alone: both groups see the same machine."""
        window_s = 20 if self.quick else 60
        doors, floors, waits, idle, limit = [], [], [], None, None
        try:
            for _ in range(self.nodes):
                doors.append(self.start_door())
            idle = Child([self.cat])
            # The static limit through its question and its answer, as the doors
            # go through theirs.
            limit = self.start_limit()
            limit.read_until(lambda b: len(b) >= len(self.question), 10)
            limit.send(b"Y")
            limit.read_until(lambda b: len(b) >= len(self.answer_to_frame), 10)
            self.all_until(doors, lambda b: b.endswith(QUESTION_END))
            floors = self.answer_beside_floors(doors)
            self.all_until(doors, lambda b: PROMPT in b)
            time.sleep(1)
            (door_share, floor_share), _ = self.cpu_over_window(
                [doors, floors], window_s, self.drainer(doors + floors)
            )
            door_rss = max(d.peak_rss_kib() for d in doors)
            cat_rss = idle.peak_rss_kib()
            limit_rss = limit.peak_rss_kib()
            for child in doors + floors:
                child.close()

            if self.verbose:  # and bare loops of the waits, for the spread of the cost
                for _ in range(self.nodes):
                    waits.append(self.start_floor(waits_only=True))
                time.sleep(2)
                (waits_share,), _ = self.cpu_over_window([waits], window_s, time.sleep)
                self.note(f"many nodes: {self.nodes} loops of 18 ms waits alone {waits_share:.3f} %")
        finally:
            for child in doors + floors + waits + [idle, limit]:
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
            beside_limit(
                "many_nodes_peak_rss_beside_limit",
                door_rss / 1024,
                limit_rss / 1024,
                f"MiB VmHWM, largest of {self.nodes} doors",
                1.3,
                goal=True,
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


def copy_sample(sample, workdir):
    """The sample BBS in the work directory as a board lays it out for its doors: the
    drop file, its template, and the user list in the data directory the drop file
    names, here the work directory itself. The names are the ones the door opens
    first, so that no figure includes its search for a file named otherwise."""
    with open(os.path.join(sample, "chain.txt"), "rb") as f:
        lines = f.read().split(b"\n")
    lines[DATA_DIRECTORY_LINE] = os.fsencode(os.path.join(workdir, ""))
    with open(os.path.join(workdir, DROP_FILE), "wb") as f:
        f.write(b"\n".join(lines))
    shutil.copyfile(os.path.join(sample, "data", "user.lst"), os.path.join(workdir, "USER.LST"))
    shutil.copyfile(os.path.join(sample, "KORV.IDX"), os.path.join(workdir, "KORV.IDX"))


def stop_on_signal(signum, _frame):
    raise Interrupted(signum)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true", help="30 s windows (20 s for the 200 nodes)")
    parser.add_argument("--door", required=True, help="the door program")
    parser.add_argument("--floor", required=True, help="the floor program (bench/floor.c)")
    parser.add_argument("--limit", required=True, help="the static limit (bench/limit.c)")
    parser.add_argument("--sample", required=True, help="the sample BBS, as the build makes it")
    parser.add_argument(
        "--verbose",
        action="store_true",
        help="progress, spreads and the cost of the waits alone on stderr",
    )
    parser.add_argument(
        "--workdir", help="an empty directory for a copy of the sample BBS (made if absent)"
    )
    parser.add_argument("--nodes", type=int, default=NODES, help="doors for the many-nodes figure")
    parser.add_argument(
        "--only", default="", help="comma-separated: waiting, start, answer, nodes (all by default)"
    )
    args = parser.parse_args()
    door, floor = os.path.abspath(args.door), os.path.abspath(args.floor)
    limit = os.path.abspath(args.limit)
    cat = shutil.which("cat")
    for name, program in (("door", door), ("floor", floor), ("static limit", limit)):
        if not os.access(program, os.X_OK):
            print(f"no {name} program at {program}", file=sys.stderr)
            return 2
    if not os.path.isfile(os.path.join(args.sample, "chain.txt")):
        print(f"no sample BBS at {args.sample}", file=sys.stderr)
        return 2
    parts = set(args.only.split(",")) - {""} or {"waiting", "start", "answer", "nodes"}

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop_on_signal)
    # Python starts with SIGPIPE ignored and children inherit dispositions set to
    # "ignore": give them the default back.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    raise_open_file_limit(4 * args.nodes + 64)

    workdir = args.workdir or tempfile.mkdtemp(prefix="korvane-bench-")
    bench = Bench(door, cat, floor, limit, args.quick, args.verbose, args.nodes)
    figures, errors = [], []
    try:
        os.makedirs(workdir, exist_ok=True)
        copy_sample(args.sample, os.path.abspath(workdir))
        os.chdir(workdir)  # the door looks for its template in the current directory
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
            except (BenchError, ProgramError) as error:
                print(f"{key}: not measured: {error}", flush=True)
                errors.append(key)
    except (BenchError, ProgramError) as error:
        print(f"the door did not complete a sample run: {error}", flush=True)
        errors.append("every figure")
    except Interrupted as stop:
        print(f"stopped by signal {stop.args[0]}", file=sys.stderr)
        return 128 + stop.args[0]
    finally:
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT, signal.SIGTERM, signal.SIGHUP})
        close_all()
        os.chdir("/")
        if not args.workdir:
            shutil.rmtree(workdir, ignore_errors=True)

    missed = [f.name for f in figures if not f.met and not f.goal]
    if errors:
        print(f"not every target was met: not measured: {', '.join(errors)}"
              + (f"; missed: {', '.join(missed)}" if missed else ""))
        return 2
    if missed:
        print(f"not every target was met: missed {', '.join(missed)}")
        return 1
    goals = [f for f in figures if f.goal]
    targets = len(figures) - len(goals)
    print(
        f"every target was met ({targets} figures); goals met: "
        f"{sum(f.met for f in goals)} of {len(goals)}"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
