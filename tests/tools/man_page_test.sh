#!/usr/bin/env bash
# man_page_test.sh: the manual pages render without warnings from man or
# groff, fit 80 columns, and have the sections a user looks for.
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")
command -v man >/dev/null || { echo "man is missing (Debian packages man-db, groff-base)"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# page | its synopsis line | its sections ("_" for a blank) | the exit statuses it describes
pages=(
  "Quorvander.1|Quorvander InFile OutFile [BufferSize] [SortMethod] [TreeMethod]|NAME SYNOPSIS DESCRIPTION PARAMETERS WORDS OUTPUT EXIT_STATUS CHOOSING_THE_THIRD_PARAMETER EXAMPLES FILES|0 1 13 255"
  "quorvander-merge-wordlists.1|quorvander-merge-wordlists OUT IN...|NAME SYNOPSIS DESCRIPTION EXIT_STATUS EXAMPLES SEE_ALSO|0 1 2"
)
for entry in "${pages[@]}"; do
  IFS='|' read -r name synopsis sections codes <<< "$entry"
  page=$root/$name
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "$name: man -l failed"
  [ -z "$warnings" ] || fail "$name: man warns: $warnings"
  warnings=$(groff -ww -man -z "$page" 2>&1) || fail "$name: groff failed"
  [ -z "$warnings" ] || fail "$name: groff warns: $warnings"

  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  width=$(LC_ALL=C.UTF-8 wc -L <<< "$text")
  [ "$width" -le 80 ] || fail "$name: a rendered line is $width columns wide"
  for section in $sections; do
    grep -qx "${section//_/ }" <<< "$text" || fail "$name: no section ${section//_/ }"
  done
  grep -qF "$synopsis" <<< "$text" || fail "$name: the synopsis is not the usage line"
  for code in $codes; do
    awk '/^EXIT STATUS$/ {on = 1; next} /^[A-Z]/ {on = 0} on' <<< "$text" | grep -qE "^ +$code +[A-Z(]" ||
      fail "$name: exit status $code is not described"
  done
  echo "$name: no warnings, $width columns"
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
