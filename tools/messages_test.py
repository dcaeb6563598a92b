#!/usr/bin/env python3
"""Fails on a message that no page explains.

Takes every text the door, the hosts' sysop lines and korvane-template can
print from their sources (each string literal, adjacent literals joined, of
two words or more), and looks for each in docs/troubleshooting.md and
docs/templates.md. A literal that is a piece of a longer message (the text
around a path or a number) counts by its own words: the page must hold them
as the program prints them. Texts that are not messages (the question, the
about screen, escape sequences, file names) are left out below, each with
its reason.

    messages_test.py SOURCE_DIR [--list]
"""
import glob
import os
import re
import sys

# Where the messages are written: the door (its run sequence, usage screen
# and option problems), the hosts that write sysop lines (the shared code,
# Linux and Windows; the DOS host writes none, and its sources hold only
# assembly in quotes) and korvane-template. Every source there counts, a new
# one too, but the tests and these:
MESSAGE_SOURCES = [
    "door/*.cpp",
    "platform/*.cpp",
    "platform/linux/*.cpp",
    "platform/windows/*.cpp",
    "tools/*.cpp",
]
NOT_SYSOPS = {
    "door/about.cpp",  # --help and --version: plain text that explains itself
    "tools/mkuserlst.cpp",  # the developers' tools
    "tools/cp437relay.cpp",
}
PAGES = ["docs/troubleshooting.md", "docs/templates.md"]

# Texts in those sources that are not messages to explain.
NOT_MESSAGES = [
    "Would you like to view your Stats",  # the door's question: the guide's first lines
    "Compiled with",  # the usage screen's credits, which say what they are
    "by the author of Korvane",
    "Originally written by",
    "Spinning pause courtesy",
    "Updated to Korvane by",
    "Command Syntax is",
    "KORVANE <chain.txt>",
    "KORVANE C:\\WWIV\\CHAIN.TXT",
    "usage: korvane-template",  # the usage line, shown with its own syntax
    "korvane-template preview FILE",
    "v3.50",  # the door's name and version, in the question and on the usage screen
]
# The checker's colour names, which its findings name as values.
COLOUR_NAMES = {"dark grey", "bright red", "bright green", "bright blue", "bright magenta", "bright cyan"}

LITERAL = re.compile(r'(?:u8|L|u|U)?"((?:[^"\\\n]|\\.)*)"')
ESCAPE = re.compile(r"\\(x[0-9A-Fa-f]+|[0-7]{1,3}|.)")


def strip_comments(code):
    """The code with its comments blanked, string literals kept."""
    out, i, n = [], 0, len(code)
    while i < n:
        if code.startswith("//", i):
            j = code.find("\n", i)
            i = n if j < 0 else j
        elif code.startswith("/*", i):
            j = code.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * code.count("\n", i, j) or " ")  # its lines kept, for the numbers
            i = j
        elif code[i] == '"':
            m = LITERAL.match(code, i)
            if not m:
                out.append(code[i])
                i += 1
                continue
            out.append(m.group(0))
            i = m.end()
        elif code[i] == "'":
            # A character literal, blanked: its quote is no string's.
            m = re.match(r"'(?:[^'\\\n]|\\.)*'", code[i:])
            j = m.end() if m else 1
            out.append(" " * j)
            i += j
        else:
            out.append(code[i])
            i += 1
    return "".join(out)


def unescape(text):
    """A literal's text with its escapes gone: control characters and bytes
    become blanks, \\" and \\\\ stay as what they print."""

    def one(m):
        e = m.group(1)
        if e in ('"', "\\", "'", "?"):
            return e
        return "\x1b" if e.lower() in ("x1b", "033", "e") else " "

    text = ESCAPE.sub(one, text)
    # An escape sequence (a colour, a cursor move) is no text.
    return re.sub(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|.)?", " ", text)


def texts(path):
    """(line, text) of every string literal in the file, adjacent ones
    joined, preprocessor lines left out."""
    code = strip_comments(open(path, encoding="utf-8", errors="replace").read())
    code = re.sub(r"^[ \t]*#.*$", lambda m: " " * len(m.group(0)), code, flags=re.M)
    pieces = []  # [line, text, end] of each literal, adjacent ones joined
    for m in LITERAL.finditer(code):
        if pieces and not code[pieces[-1][2] : m.start()].strip():
            pieces[-1][1] += m.group(1)
            pieces[-1][2] = m.end()
        else:
            pieces.append([code.count("\n", 0, m.start()) + 1, m.group(1), m.end()])
    for line, text, _ in pieces:
        yield line, unescape(text)


def words(text):
    """The words of two letters or more."""
    return re.findall(r"[A-Za-z][A-Za-z'.:\-]*[A-Za-z]", text)


def normalise(text):
    """Blanks and the markdown's marks run together, for comparing."""
    text = text.replace("`", "").replace("*", "")
    text = re.sub(r"[^\x00-\x7f]", " ", text)  # CP437's art (the frames of a message)
    text = re.sub(r"\\(.)", r"\1", text)  # markdown's escapes
    return re.sub(r"\s+", " ", text).strip()


def fragment(text):
    """The part of a literal a page must hold: its text less the blanks and
    punctuation at its ends (where a value is joined to it)."""
    text = re.sub(r"\s+", " ", text)
    return text.strip(" .,:;")


def main():
    source = sys.argv[1]
    listing = "--list" in sys.argv
    pages = " ".join(normalise(open(os.path.join(source, p), encoding="utf-8").read()) for p in PAGES)
    files = []
    for pattern in MESSAGE_SOURCES:
        for path in sorted(glob.glob(os.path.join(source, pattern))):
            relative = os.path.relpath(path, source)
            if relative.endswith("_test.cpp") or relative in NOT_SYSOPS:
                continue
            files.append(relative)
    unexplained, seen = [], 0
    for relative in files:
        for line, text in texts(os.path.join(source, relative)):
            if len(words(text)) < 2 or len(text.split()) < 2 or any(n in text for n in NOT_MESSAGES):
                continue
            if fragment(text) in COLOUR_NAMES:
                continue
            wanted = fragment(text)
            seen += 1
            explained = normalise(wanted) in pages
            if listing:
                print(("   " if explained else "NO ") + f"{relative}:{line}: {wanted}")
            if not explained:
                unexplained.append(f"{relative}:{line}: {wanted!r}")
    if seen == 0:
        print("no messages found: the sources have moved", file=sys.stderr)
        return 1
    for u in unexplained:
        print(f"{u} is explained on no page ({', '.join(PAGES)}): add it there", file=sys.stderr)
    if not unexplained:
        print(f"every one of {seen} message texts is explained")
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
