#!/usr/bin/env bash
# Writes on standard output what an ANSI editor appends to a screen it saves:
# the 0x1A end-of-file mark, a comment block of one line and a SAUCE record
# (title, author, group, date, file size, ANSI text of 80x25, one comment
# line, no flags, the font). The door leaves all of it out of what it sends.
printf '\x1aCOMNT%-64s' 'drawn for the board'
printf 'SAUCE00%-35s%-20s%-20s20270104' 'Stats' 'Sysop' ''
printf '\x00\x00\x00\x00\x01\x01\x50\x00\x19\x00\x00\x00\x00\x00\x01\x00'
printf 'IBM VGA\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
