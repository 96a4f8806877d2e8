#!/usr/bin/env bash
# log_records_test.sh QUORVANDER FAULT_SHIM: two runs in one folder at once
# must leave two whole records in Quorvander.LOG, each the record that the
# run leaves alone; so must four at once (with one OutFile) whose records, each drawing a tree
# thousands of nodes tall, are over 8 MiB. A record that does not fit on a
# full disk leaves the log as it was before the run (where a tmpfs can be
# mounted).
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
mounted=
trap '[ -z "$mounted" ] || umount "$mounted"; rm -rf "$tmp"' EXIT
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

# Four runs, each over a chain of distinct words that all fall in one bucket
# and come in ascending order, so that its tree is one path.
python3 - <<'EOF2'
import collections, random
letters = "abcdefghijklmnopqrstuvwxyz"
def half(rng, start):
    w = "".join(rng.choice(letters) for _ in range(7))
    x, s = 0, 0
    for i, c in enumerate(w):
        x ^= ord(c)
        s += (start + i) * ord(c)
    return w, x & 31, s % 251
# 15 letters: the first, then two halves of 7 whose hash sums cancel, so
# that every word has the hash of its first letter alone.
for run in range(4):
    rng = random.Random(run)
    lefts, rights = collections.defaultdict(list), collections.defaultdict(list)
    for _ in range(20000):
        w, x, s = half(rng, 2)
        lefts[(x, s)].append(w)
        w, x, s = half(rng, 9)
        rights[(x, s)].append(w)
    first = "wxyz"[run]
    words = {first + l + r for (x, s), ls in lefts.items() for l in ls
             for r in rights.get((x, (-s) % 251), ())}
    with open("tall%d.txt" % run, "w") as f:
        f.write(" ".join(sorted(words)[:4500]) + "\n")
EOF2
for run in 0 1 2 3; do
  echo "$tmp/tall$run.txt" > tall$run.lst
  mkdir "alone-tall$run" && (cd "alone-tall$run" && "$prog" ../tall$run.lst words.txt 10506 > /dev/null)
  mask "alone-tall$run/Quorvander.LOG" > "tall$run.record"
  if [ "$(stat -c %s "tall$run.record")" -le $((8 << 20)) ]; then
    echo "FAIL: the record of tall$run.txt is not over 8 MiB"; exit 1
  fi
done
mkdir four
pids=()
for run in 0 1 2 3; do
  (cd four && "$prog" ../tall$run.lst words.txt 10506 > /dev/null) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
mask four/Quorvander.LOG > four.record
python3 - four.record tall0.record tall1.record tall2.record tall3.record <<'EOF2'
import sys
log = open(sys.argv[1], "rb").read()
records = [open(p, "rb").read() for p in sys.argv[2:]]
at = 0
while records:
    found = next((r for r in records if log.startswith(r, at)), None)
    if found is None:
        sys.exit("FAIL: at byte %d the log of four runs at once holds no whole record" % at)
    records.remove(found)
    at += len(found)
if at != len(log):
    sys.exit("FAIL: the log of four runs at once holds more than their four records")
EOF2
echo "ok: four whole records of over 8 MiB"
# They shared one OutFile: it holds the whole list of one of them.
same=
for run in 0 1 2 3; do cmp -s four/words.txt "alone-tall$run/words.txt" && same=$run; done
if [ -z "$same" ]; then
  echo "FAIL: the OutFile of four runs at once is none of their word lists"; exit 1
fi
echo "ok: their shared OutFile is one whole list"

# A disk with room for part of a record only.
mkdir full
if ! mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
  echo "skipped the full disk: no tmpfs can be mounted here"
  exit 0
fi
mounted=$tmp/full
python3 -c "open('full/Quorvander.LOG', 'w').write('An earlier record\n' + 'x' * 64900 + '\n')"
cp full/Quorvander.LOG before.LOG
code=0
(cd full && "$prog" ../a.lst "$tmp/full-words.txt" 2048 > ../full.console 2> ../full.stderr) || code=$?
if [ "$code" != 1 ] || [ "$(tail -n 1 full.console)" != "Quorvander: Can't write file Quorvander.LOG." ] ||
   ! grep -q "No space left on device" full.stderr; then
  echo "FAIL: a full disk for the log: exit code $code, console ends $(tail -n 1 full.console), stderr $(cat full.stderr)"
  exit 1
fi
if ! cmp -s full/Quorvander.LOG before.LOG; then
  echo "FAIL: the log on a full disk is not what it was before the run"; exit 1
fi
if ! cmp -s full-words.txt alone-a/words.txt; then
  echo "FAIL: the word list made before the log filled the disk is not in place"; exit 1
fi
echo "ok: a record that does not fit leaves the log as it was"
