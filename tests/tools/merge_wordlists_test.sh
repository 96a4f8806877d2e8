#!/usr/bin/env bash
# merge_wordlists_test.sh [--wine] MERGE [QUORVANDER]: checks the merge tool
# MERGE (quorvander-merge-wordlists, or its .exe under Wine with --wine) on a
# table of lists, on inputs it must refuse, on its options and, given
# QUORVANDER, on shards of a corpus: the merged word lists of shards run in
# parallel must equal, byte for byte, the word list of one run over the
# whole file list.
set -euo pipefail
wine=()
if [ "${1:-}" = --wine ]; then
  wine=(wine)
  export WINEDEBUG=${WINEDEBUG:--all}
  shift
fi
merge_program=$(realpath "$1")
prog=${2:+$(realpath "$2")}
merge() { "${wine[@]}" "$merge_program" "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A word list from words separated by blanks; "-" is the empty list.
wordlist() {
  : > "$1"
  [ "$2" = "-" ] && return
  for w in $2; do printf '%s\r\n' "$w" >> "$1"; done
}

# name | input lists, separated by "/" | expected merged list
cases=(
  "one list|a b c|a b c"
  "interleaved|a c e/b d f|a b c d e f"
  "prefixes first|abc/ab/a|a ab abc"
  "prefix against longer word|ab abd/abc abcd|ab abc abcd abd"
  "repeats across lists|be go/be it/go it|be go it"
  "same list twice|x yy zzz/x yy zzz|x yy zzz"
  "empty and full|-/m n|m n"
  "all empty|-/-|-"
  "31 letters|dichlorodiphenyltrichloroethane/dichlorodiphenyltrichloroethan z|dichlorodiphenyltrichloroethan dichlorodiphenyltrichloroethane z"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name inputs expected <<< "$c"
  IFS='/' read -r -a lists <<< "$inputs"
  files=()
  for i in "${!lists[@]}"; do
    wordlist "in$i" "${lists[$i]}"
    files+=("in$i")
  done
  wordlist want "$expected"
  rm -f merged
  if ! merge merged "${files[@]}"; then
    fail "$name: the merge failed"
  elif ! cmp -s merged want; then
    fail "$name: got $(od -An -c merged | tr -s ' ' | head -c 200)"
  fi
  rm -f in* merged want
done

# The output may be one of its inputs.
wordlist acc "b d"
wordlist more "a c d"
if merge acc acc more; then
  wordlist want "a b c d"
  cmp -s acc want || fail "output as input: wrong result"
  [ "$(ls)" = "$(printf '%s\n' acc more want)" ] || fail "output as input: leaves $(ls | tr '\n' ' ')"
else
  fail "output as input: the merge failed"
fi
rm -f acc more want

# Names outside any one code page, for inputs and output alike (Wine maps
# UTF-8 names only under a UTF-8 locale).
wordlist 'λέξεις-日本' "a c"
wordlist 'aux.txt' "b"
if LC_ALL=C.UTF-8 merge 'σύνολο-全部' 'λέξεις-日本' 'aux.txt'; then
  wordlist want "a b c"
  cmp -s 'σύνολο-全部' want || fail "names outside ASCII: wrong result"
else
  fail "names outside ASCII: the merge failed"
fi
rm -f 'λέξεις-日本' 'aux.txt' 'σύνολο-全部' want

# Inputs that are not word lists are refused, named with their bad line on
# standard error, and the output is not written.
printf 'a\r\nb\r\n' > good
printf 'a\nb\n' > lf-ends
printf 'b\r\na\r\n' > unsorted
printf 'a\r\na\r\n' > repeated
printf 'Abc\r\n' > capital
printf 'a1\r\n' > digit
printf 'a\r\nb' > no-last-end
printf 'a\r\nb\r' > last-cr-only
printf 'abcdefghijklmnopqrstuvwxyzabcdef\r\n' > too-long
printf '\r\n' > empty-line
mkdir a-directory
# input | line named in the message ("-": none, the input is missing or unreadable)
bad_inputs=(lf-ends:1 unsorted:2 repeated:2 capital:1 digit:1 no-last-end:2 last-cr-only:2
            too-long:1 empty-line:1 missing:- a-directory:-)
for entry in "${bad_inputs[@]}"; do
  bad=${entry%%:*} line=${entry#*:}
  rm -f out
  set +e
  merge out good "$bad" 2> err
  rc=$?
  set -e
  [ "$rc" -eq 1 ] || fail "input $bad: exit status $rc, not 1"
  [ ! -e out ] || fail "input $bad: output written"
  want="'$bad'"
  [ "$line" = - ] || want+=" line $line "
  grep -qF "$want" err || fail "input $bad: the message does not name $want: $(cat err)"
done
[ "$(ls | grep -c merging)" -eq 0 ] || fail "refused inputs: a temporary file stays"
printf 'old\r\n' > kept
merge kept good unsorted 2>/dev/null && fail "refused input over an existing output: exit status 0"
[ "$(cat kept)" = $'old\r' ] || fail "refused input: the existing output was changed"

for args in "" "out"; do
  set +e
  # shellcheck disable=SC2086
  merge $args 2> err
  rc=$?
  set -e
  [ "$rc" -eq 2 ] || fail "usage '$args': exit status $rc, not 2"
  grep -q '^Usage: quorvander-merge-wordlists OUT IN\.\.\.' err || fail "usage '$args': no usage line"
done
merge --help > help || fail "--help: exit status $?"
grep -q '^Usage: quorvander-merge-wordlists OUT IN\.\.\.' help || fail "--help: no usage line"
merge --version > version || fail "--version: exit status $?"
grep -qE '^quorvander-merge-wordlists [0-9]+\.[0-9]+'$'\r''?$' version ||
  fail "--version prints $(cat version)"

if [ -z "$prog" ]; then
  [ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
  echo "quorvander-merge-wordlists: all checks passed"
  exit 0
fi

# Shards. Every file has words of its own and shares others; the text holds
# the cases a tokenizer trips on.
mkdir corpus
python3 - corpus <<'EOF'
import os, random, sys
rnd = random.Random(8)
seps = [b" ", b"\n", b"\r\n", b"'", b"-", b"0", b"_", b"\xc3\xa9", b"\xff", b"\x00", b", "]
letters = "abcdefghijklmnopqrstuvwxyz"
shared = ["".join(rnd.choice(letters) for _ in range(rnd.randint(1, 9))) for _ in range(500)]
for k in range(12):
    own = ["".join(rnd.choice(letters) for _ in range(rnd.randint(1, 36))) for _ in range(1500)]
    out = bytearray()
    for _ in range(6000):
        w = rnd.choice(own if rnd.random() < 0.6 else shared)
        if rnd.random() < 0.3:
            w = w.upper() if rnd.random() < 0.5 else w.capitalize()
        out += w.encode() + rnd.choice(seps)
    out += b"lastwordwithoutlineend"
    with open(os.path.join(sys.argv[1], "part%02d.txt" % k), "wb") as f:
        f.write(out)
EOF
find "$PWD/corpus" -type f -name '*.txt' | sort > corpus.lst
mkdir whole
(cd whole && "$prog" ../corpus.lst words.txt 2048 > console.txt) || fail "whole run: exit status $?"

split -n r/3 corpus.lst shard.
for s in shard.??; do mkdir "$s.d"; done
# shellcheck disable=SC2016 # $1 is expanded by the shard's own sh
if printf '%s\n' shard.?? | xargs -P 3 -I{} sh -c \
     'cd {}.d && "$1" ../{} words.txt 2048 > console.txt' sh "$prog"; then
  merge merged.txt shard.??.d/words.txt || fail "shards: the merge failed"
  cmp -s merged.txt whole/words.txt || fail "shards: merged list differs from the whole run's"
  for s in shard.??; do
    # Each shard misses words of the others, so the merge has work to do.
    cmp -s "$s.d/words.txt" whole/words.txt && fail "shards: $s alone gives the whole list"
  done
  grep -q $'^lastwordwithoutlineend\r$' merged.txt && fail "shards: a word without a byte after it was kept"
else
  fail "shards: a shard run failed"
fi
[ "$(wc -l < whole/words.txt)" -gt 10000 ] || fail "whole run: too few words to test the merge"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "quorvander-merge-wordlists: all checks passed"
