#!/usr/bin/env bash
# man_page_test.sh: Quorvander.1 renders without warnings from man or groff,
# fits 80 columns, and has the sections a user looks for.
set -euo pipefail
page=$(realpath "$(dirname "$0")/../../Quorvander.1")
command -v man >/dev/null || { echo "man is missing (Debian packages man-db, groff-base)"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l failed"
[ -z "$warnings" ] || fail "man warns: $warnings"
warnings=$(groff -ww -man -z "$page" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "groff warns: $warnings"

text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
width=$(LC_ALL=C.UTF-8 wc -L <<< "$text")
[ "$width" -le 80 ] || fail "a rendered line is $width columns wide"
for section in NAME SYNOPSIS DESCRIPTION PARAMETERS WORDS OUTPUT "EXIT STATUS" \
               "CHOOSING THE THIRD PARAMETER" EXAMPLES FILES; do
  grep -qx "$section" <<< "$text" || fail "no section $section"
done
grep -qF 'Quorvander InFile OutFile [BufferSize] [SortMethod] [TreeMethod]' <<< "$text" ||
  fail "the synopsis is not the usage line"
for code in 0 1 13 255; do
  sed -n '/^EXIT STATUS$/,/^CHOOSING/p' <<< "$text" | grep -qE "^ +$code +[A-Z(]" ||
    fail "exit status $code is not described"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "man page: no warnings, $width columns"
