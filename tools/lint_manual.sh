#!/usr/bin/env bash
# Lints the manual page as the packagers' tools read it: man's own warnings
# (what lintian checks on the installed page) must be silent, and mandoc must
# find nothing at warning level or above. scdoc begins each section with a
# paragraph macro that mandoc calls redundant; those notes change nothing on
# the page and are the only ones let through.
#
#   lint_manual.sh PAGE.1
set -euo pipefail
page=$1
[ -s "$page" ] || { echo "FAIL: no manual page $page" >&2; exit 1; }

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: man --warnings: $warnings" >&2; exit 1; }

notes=$(mandoc -Tlint -W warning "$page" 2>&1 | grep -v 'WARNING: skipping paragraph macro: PP' || true)
[ -z "$notes" ] || { echo "FAIL: mandoc -Tlint: $notes" >&2; exit 1; }
echo "$page lints clean"
