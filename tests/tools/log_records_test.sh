#!/usr/bin/env bash
# log_records_test.sh QUORVANDER FAULT_SHIM: two runs in one folder at once
# must leave two whole records in Quorvander.LOG, each the record that the
# run leaves alone.
#
# Run A has a long sort phase (insertion sort over many distinct words)
# between its run report and the last line of its record; run B reads its
# file slowly (the fault shim sleeps before every read), so that B ends
# while A sorts. A program that appended the parts of a record as they came
# would put B's record inside A's.
set -euo pipefail
prog=$(realpath "$1")
shim=$(realpath "$2")
e2e=$(cd "$(dirname "$0")/../e2e" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
mask() { python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from run_case import mask
sys.stdout.buffer.write(mask(open(sys.argv[2], "rb").read()))' "$e2e" "$1"; }

python3 - <<'EOF'
import itertools
letters = "abcdefghijklmnopqrstuvwxyz"
words = ("".join(p) for p in itertools.product(letters, repeat=4))
with open("a.txt", "w") as f:
    f.write(" ".join(itertools.islice(words, 100000)) + "\n")
with open("b.txt", "w") as f:
    f.write("slow words " * 150000 + "\n")
EOF
echo "$tmp/a.txt" > a.lst
echo "$tmp/b.txt" > b.lst

# Each run alone, in a folder of its own: the records to expect.
for run in a b; do
  mkdir "alone-$run" && (cd "alone-$run" && "$prog" ../$run.lst words.txt 2048 A > /dev/null)
  mask "alone-$run/Quorvander.LOG" > "$run.record"
done

mkdir together
(cd together && "$prog" ../a.lst a-words.txt 2048 A > a.console) &
a=$!
# AddressSanitizer will not start when a preloaded library comes before its runtime.
asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
(cd together && ASAN_OPTIONS=$asan LD_PRELOAD=$shim FAULT_SLOW_READ="$tmp/b.txt" FAULT_SLOW_READ_MS=150 \
   "$prog" ../b.lst b-words.txt 2048 A > b.console) &
b=$!
wait $a
wait $b
mask together/Quorvander.LOG > together.record
if ! cmp -s together.record <(cat a.record b.record) && ! cmp -s together.record <(cat b.record a.record); then
  echo "FAIL: the log of the two runs is not their two records one after the other:"
  diff <(cat a.record b.record) together.record | head -20
  exit 1
fi
echo "ok: two whole records"
