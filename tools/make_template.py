#!/usr/bin/env python3
"""Writes the default screen template as CP437 ANSI text from its art.

    python3 tools/make_template.py [examples/korv.ans]

The template is the background of the statistics screen: the logo, frames,
labels and the coloured areas that the door writes the caller's values into.
The art is data in examples/: korv-art.txt, 25 rows of 80 characters, and
korv-colours.txt, a letter for each cell naming the pen (foreground and
background) it is drawn with. Every value area must be left blank in the
colour its value expects (cyan under the values, blue under the board's name
and the clock, black under the key prompt); the check fails loudly if a change
to the art covers one of them.

Each row is placed with a cursor move and no line feed is written anywhere,
so the file never scrolls an 80x25 screen; it ends with a colour reset.
"""

import os
import re
import sys

WIDTH, HEIGHT = 80, 25

# Colour numbers as ANSI counts them; 8 and up are the bright foregrounds.
BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, GRAY = range(8)
DARK_GRAY, LIGHT_RED, LIGHT_GREEN, YELLOW = 8, 9, 10, 11
LIGHT_BLUE, LIGHT_MAGENTA, LIGHT_CYAN, WHITE = 12, 13, 14, 15

# Where the door writes its values: (column, row, cells, background), read
# from the table the door's screen draws from.
AREAS_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "screen", "value_areas.h")
AREA_ENTRY = re.compile(r'\{"([^"]+)", (\d+), (\d+), (\d+), area_(black|blue|cyan)\}')


def read_value_areas():
    with open(AREAS_HEADER, encoding="utf-8") as f:
        entries = AREA_ENTRY.findall(f.read())
    if not entries:
        sys.exit(f"make_template: no value areas found in {AREAS_HEADER}")
    colours = {"black": BLACK, "blue": BLUE, "cyan": CYAN}
    return [(int(x), int(y), int(cells), colours[bg]) for _, x, y, cells, bg in entries]


VALUE_AREAS = read_value_areas()


class Screen:
    def __init__(self):
        self.cells = [[(" ", GRAY, BLACK) for _ in range(WIDTH + 1)] for _ in range(HEIGHT + 1)]

    def put(self, x, y, ch, fg, bg):
        self.cells[y][x] = (ch, fg, bg)

    def ansi(self):
        out = []
        state = None
        for y in range(1, HEIGHT + 1):
            out.append(f"\x1b[{y};1H")  # ESC[y;1H: each row from its first column
            # The last cell of the screen stays unwritten: a terminal that wraps
            # at once would scroll the whole screen when it is filled.
            last = WIDTH - 1 if y == HEIGHT else WIDTH
            for x in range(1, last + 1):
                ch, fg, bg = self.cells[y][x]
                # A blank shows only its background: keep the foreground as it is.
                if ch == " " and state is not None and state[1] == bg:
                    fg = state[0]
                if (fg, bg) != state:
                    bold = "1;" if fg >= 8 else ""
                    out.append(f"\x1b[0;{bold}{30 + fg % 8};{40 + bg}m")
                    state = (fg, bg)
                out.append(ch)
        out.append("\x1b[0m")  # ESC[0m: colours back to the terminal's own
        return "".join(out).encode("cp437")


COLOUR_NAMES = [
    "black", "red", "green", "brown", "blue", "magenta", "cyan", "grey",
    "dark grey", "bright red", "bright green", "yellow", "bright blue", "bright magenta",
    "bright cyan", "white",
]  # fmt: skip


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")[:-1]


def read_pens(lines, path):
    """The colour map's legend: "x = FOREGROUND on BACKGROUND" lines."""
    pens = {}
    for line in lines:
        if line.startswith("#") or " = " not in line:
            continue
        letter, _, colours = line.partition(" = ")
        fg, _, bg = colours.partition(" on ")
        if len(letter) != 1 or fg not in COLOUR_NAMES or bg not in COLOUR_NAMES[:8]:
            sys.exit(f"make_template: {path}: not a pen: {line!r}")
        pens[letter] = (COLOUR_NAMES.index(fg), COLOUR_NAMES.index(bg))
    return pens


def draw(art_path, colours_path):
    """The screen from the art: a grid of characters, 80 by 25, and a colour
    map of one pen letter for each of its cells."""
    art = read_lines(art_path)
    colour_lines = read_lines(colours_path)
    pens = read_pens(colour_lines, colours_path)
    grid = [line for line in colour_lines if len(line) == WIDTH and " = " not in line]
    if len(art) != HEIGHT or len(grid) != HEIGHT:
        sys.exit(f"make_template: the art and its colour map need {HEIGHT} rows of {WIDTH} cells")
    s = Screen()
    for y, (chars, letters) in enumerate(zip(art, grid), start=1):
        if len(chars) != WIDTH:
            sys.exit(f"make_template: {art_path}: row {y} is {len(chars)} cells, not {WIDTH}")
        for x, (ch, letter) in enumerate(zip(chars, letters), start=1):
            if letter not in pens:
                sys.exit(f"make_template: {colours_path}: row {y}, column {x}: no pen {letter!r}")
            s.put(x, y, ch, *pens[letter])
    return s


def check(s):
    for x, y, cells, bg in VALUE_AREAS:
        for cx in range(x, x + cells):
            ch, _, cbg = s.cells[y][cx]
            if ch != " " or cbg != bg:
                sys.exit(f"make_template: column {cx}, row {y} is {ch!r} on {cbg}, not blank on {bg}")


def main():
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(examples, "korv.ans")
    s = draw(os.path.join(examples, "korv-art.txt"), os.path.join(examples, "korv-colours.txt"))
    check(s)
    data = s.ansi()
    if len(data) >= 64512:
        sys.exit(f"make_template: {len(data)} bytes is too big for a template")
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
