#!/usr/bin/env python3
"""Draws the default screen template and writes it as CP437 ANSI text.

    python3 tools/make_template.py [examples/korv.ans]

The template is the background of the statistics screen: frames, labels and
the coloured areas that the door writes the caller's values into. Every value
area is left blank in the colour its value expects (cyan under the values,
blue under the board's name and the clock, black under the key prompt); the
checks at the end fail loudly if a change to the art covers one of them.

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
        self.fields = []  # (first column, row, last column) of every value area

    def put(self, x, y, text, fg, bg):
        for i, ch in enumerate(text):
            self.cells[y][x + i] = (ch, fg, bg)

    def fill(self, x0, y0, x1, y1, fg, bg, ch=" "):
        for y in range(y0, y1 + 1):
            self.put(x0, y, ch * (x1 - x0 + 1), fg, bg)

    def recolour(self, x, y, fg):
        ch, _, bg = self.cells[y][x]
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
                if (fg, bg) != state:
                    bold = "1;" if fg >= 8 else ""
                    out.append(f"\x1b[0;{bold}{30 + fg % 8};{40 + bg}m")
                    state = (fg, bg)
                out.append(ch)
        out.append("\x1b[0m")  # ESC[0m: colours back to the terminal's own
        return "".join(out).encode("cp437")


def label(s, right, y, text, fg=LIGHT_CYAN, bg=BLUE):
    """A label that ends in column `right`, its first letter brighter."""
    x = right - len(text) + 1
    s.put(x, y, text, fg, bg)
    s.recolour(x, y, WHITE)


def field(s, x, y, cells):
    """A value's cyan area, one cell wider on both sides than the value."""
    s.put(x - 1, y, " " * (cells + 2), BLACK, CYAN)
    s.fields.append((x - 1, y, x + cells))


def shadows(s):
    """A black shadow half a row below and one column right of every field,
    drawn with half blocks on the blue body wherever it is still bare."""
    in_field = {(x, y) for x0, y, x1 in s.fields for x in range(x0, x1 + 1)}
    for y in range(1, HEIGHT + 1):
        for x in range(2, WIDTH + 1):
            if (x, y) in in_field or s.cells[y][x] != (" ", LIGHT_BLUE, BLUE):
                continue
            # The shadow of the cell up and to the left covers this cell's
            # upper half, that of the cell to the left its lower half.
            top = (x - 1, y - 1) in in_field
            bottom = (x - 1, y) in in_field
            if top and bottom:
                s.put(x, y, "█", BLACK, BLUE)
            elif top:
                s.put(x, y, "▀", BLACK, BLUE)
            elif bottom:
                s.put(x, y, "▄", BLACK, BLUE)


def rule(s, y, left, right, title=None):
    s.put(3, y, left + "─" * 74 + right, CYAN, BLUE)
    if title:
        s.put(6, y, "▐", BLACK, BLUE)
        s.put(7, y, f" {title} ", LIGHT_CYAN, BLACK)
        s.put(9 + len(title), y, "▌", BLACK, BLUE)


def draw():
    s = Screen()
    # The window: a double frame around a blue body.
    s.fill(1, 1, 80, 23, LIGHT_BLUE, BLUE)
    s.put(1, 1, "╔" + "═" * 78 + "╗", LIGHT_CYAN, BLUE)
    s.put(1, 3, "╠" + "═" * 78 + "╣", LIGHT_CYAN, BLUE)
    s.put(1, 23, "╚" + "═" * 78 + "╝", LIGHT_CYAN, BLUE)
    for y in range(2, 23):
        if y != 3:
            s.put(1, y, "║", LIGHT_CYAN, BLUE)
            s.put(80, y, "║", LIGHT_CYAN, BLUE)

    # Title bar: the door's name on the left; the board's name (column 24)
    # and the clock (column 65) are the door's.
    s.put(2, 2, " KORVANE ", WHITE, BLACK)
    s.put(11, 2, "▓░", BLACK, BLUE)
    s.put(13, 2, "Welcome to", LIGHT_CYAN, BLUE)
    s.put(77, 2, "░▒▓", CYAN, BLUE)

    # The caller's account, address and call, in one box.
    rule(s, 4, "┌", "┐", "Your Account")
    for y in range(5, 22):
        s.put(3, y, "│", CYAN, BLUE)
        s.put(78, y, "│", CYAN, BLUE)
    label(s, 15, 6, "Handle")
    field(s, 18, 6, 38)
    for y, left, middle, right in [
        (8, "Security", "Logons", "Mail Sent"),
        (9, "Mail Waiting", "Calls Today", "Uploads"),
        (10, "Ratio", "Last On", "Downloads"),
    ]:
        label(s, 15, y, left)
        field(s, 18, y, 6)
        label(s, 38, y, middle)
        field(s, 41, y, 8)
        label(s, 67, y, right)
        field(s, 70, y, 6)

    rule(s, 12, "├", "┤", "Where To Find You")
    for y, text, cells in [(13, "Street", 30), (14, "City", 45), (15, "Voice", 12), (16, "Data", 12)]:
        label(s, 15, y, text)
        field(s, 18, y, cells)

    rule(s, 18, "├", "┤", "This Call")
    label(s, 15, 20, "Speed")
    field(s, 18, 20, 21)
    label(s, 46, 20, "Sysop")
    field(s, 49, 20, 24)
    # The box closes on row 22, around the key prompt's slot.
    s.put(3, 22, "└" + "─" * 74 + "┘", CYAN, BLUE)
    s.put(30, 22, "┤", CYAN, BLUE)
    s.put(31, 22, "▐", BLACK, BLUE)
    s.put(32, 22, " " * 16, GRAY, BLACK)
    s.put(48, 22, "▌", BLACK, BLUE)
    s.put(49, 22, "├", CYAN, BLUE)

    # A faint monogram beside the address.
    for y, row in enumerate(["▒▒  ▒▒", "▒▒ ▒▒", "▒▒▒▒", "▒▒ ▒▒", "▒▒  ▒▒"]):
        for i, ch in enumerate(row):
            if ch != " ":
                s.put(69 + i, 13 + y, ch, LIGHT_BLUE, BLUE)

    shadows(s)
    s.put(WIDTH - 15, 24, "Korvane v3.50", DARK_GRAY, BLACK)
    return s


def check(s):
    for x, y, cells, bg in VALUE_AREAS:
        for cx in range(x, x + cells):
            ch, _, cbg = s.cells[y][cx]
            if ch != " " or cbg != bg:
                sys.exit(f"make_template: column {cx}, row {y} is {ch!r} on {cbg}, not blank on {bg}")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "examples/korv.ans"
    s = draw()
    check(s)
    data = s.ansi()
    if len(data) >= 64512:
        sys.exit(f"make_template: {len(data)} bytes is too big for a template")
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
