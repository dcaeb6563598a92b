#!/usr/bin/env bash
# Installs the door into a temporary prefix and runs the installed copy on the
# sample BBS from another directory, over a pipe, answering "n".
#
#   install_test.sh BUILD_DIR SAMPLE_BBS_DIR TEMPLATE_SOURCE
set -euo pipefail
build=$1 bbs=$2 template=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/korvane" ] || fail "bin/korvane is not installed"
cmp -s "$template" "$prefix/bin/KORV.IDX" || fail "bin/KORV.IDX is not the default template"
[ -f "$prefix/share/doc/korvane/README.md" ] || fail "the README is not installed"
[ -f "$prefix/share/doc/korvane/docs/sysop-guide.md" ] || fail "the sysop's guide is not installed"
[ -x "$prefix/bin/korvane-template" ] || fail "bin/korvane-template is not installed"
"$prefix/bin/korvane-template" check "$prefix/bin/KORV.IDX" >/dev/null ||
  fail "the installed checker finds fault with the default template"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
status=0
output=$(printf n | "$prefix/bin/korvane" "$bbs/chain.txt") || status=$?
[ "$status" -eq 0 ] || fail "the installed door ended with status $status, not 0"
grep -q "Would you like to view your Stats" <<<"$output" || fail "the question was not asked: $output"

# The preview runs the door beside it, from anywhere.
"$prefix/bin/korvane-template" preview "$prefix/bin/KORV.IDX" "$work/preview.png" >/dev/null ||
  fail "the installed preview failed"
[ "$(head -c 8 "$work/preview.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the preview is not a PNG"
echo "installed door asked the question and ended with status 0; the checker passes its" \
  "template and previews it"
