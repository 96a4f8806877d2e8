#!/usr/bin/env bash
# log_records_test.sh QUORVANDER FAULT_SHIM PART: runs in one folder at once
# leave each its whole record in Quorvander.LOG, the record that the run
# leaves alone. PART is one of
#   together   two runs at once, then four (with one OutFile) whose records,
#              each drawing a tree thousands of nodes tall, are over 8 MiB;
#              a new log is private (0600)
#   unlocked   eight such runs at once on a log that refuses every lock (the
#              fault shim's ENOLCK): each record is still whole, and each
#              run says once on standard error that the log is not locked
#   full-disk  a record that does not fit on a full disk leaves the log as
#              it was before the run; skipped (77) where no tmpfs can be
#              mounted
#
# Run A has a long sort phase (insertion sort over many distinct words)
# between its run report and the last line of its record; run B reads its
# file slowly (the fault shim sleeps before every read), so that B ends
# while A sorts. A program that appended the parts of a record as they came
# would put B's record inside A's.
set -euo pipefail
prog=$(realpath "$1")
shim=$(realpath "$2")
part=${3:-}
case "$part" in
  together|unlocked|full-disk) ;;
  *) echo "usage: $0 QUORVANDER FAULT_SHIM together|unlocked|full-disk" >&2; exit 2 ;;
esac
e2e=$(cd "$(dirname "$0")/../e2e" && pwd)
tmp=$(mktemp -d)
mounted=
trap '[ -z "$mounted" ] || umount "$mounted"; rm -rf "$tmp"' EXIT
cd "$tmp"
mask() { python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from run_case import mask
sys.stdout.buffer.write(mask(open(sys.argv[2], "rb").read()))' "$e2e" "$1"; }
# AddressSanitizer will not start when a preloaded library comes before its runtime.
asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# The corpus of run A and that of run B.
small_corpora() {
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
}

# Each run alone, in a folder of its own: the records to expect. A new log
# is private, whatever the umask.
alone() {
  local run=$1
  shift
  mkdir "alone-$run"
  (cd "alone-$run" && umask 000 && "$prog" ../$run.lst words.txt "$@" > /dev/null)
  mask "alone-$run/Quorvander.LOG" > "$run.record"
  local mode
  mode=$(stat -c %a "alone-$run/Quorvander.LOG")
  if [ "$mode" != 600 ]; then
    echo "FAIL: a new log has mode $mode, not 600"; exit 1
  fi
}

# tall0.txt ... tall$(($1 - 1)).txt, each a chain of distinct words that all
# fall in one bucket and come in ascending order, so that its tree is one
# path and its record is over 8 MiB; each with its record alone.
tall_corpora() {
  python3 - "$1" <<'EOF'
import collections, random, sys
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
for run in range(int(sys.argv[1])):
    rng = random.Random(run)
    lefts, rights = collections.defaultdict(list), collections.defaultdict(list)
    for _ in range(20000):
        w, x, s = half(rng, 2)
        lefts[(x, s)].append(w)
        w, x, s = half(rng, 9)
        rights[(x, s)].append(w)
    first = "wxyzstuv"[run]
    words = {first + l + r for (x, s), ls in lefts.items() for l in ls
             for r in rights.get((x, (-s) % 251), ())}
    with open("tall%d.txt" % run, "w") as f:
        f.write(" ".join(sorted(words)[:4500]) + "\n")
EOF
  local run
  for ((run = 0; run < $1; ++run)); do
    echo "$tmp/tall$run.txt" > tall$run.lst
    alone tall$run 10506
    if [ "$(stat -c %s "tall$run.record")" -le $((8 << 20)) ]; then
      echo "FAIL: the record of tall$run.txt is not over 8 MiB"; exit 1
    fi
  done
}

# whole_records LOG RECORD...: LOG holds each RECORD whole, one after the
# other in any order, and nothing else.
whole_records() {
  python3 - "$@" <<'EOF'
import sys
log = open(sys.argv[1], "rb").read()
records = [open(p, "rb").read() for p in sys.argv[2:]]
n, at = len(records), 0
while records:
    found = next((r for r in records if log.startswith(r, at)), None)
    if found is None:
        sys.exit("FAIL: at byte %d the log of %d runs at once holds no whole record" % (at, n))
    records.remove(found)
    at += len(found)
if at != len(log):
    sys.exit("FAIL: the log of %d runs at once holds more than their %d records" % (n, n))
EOF
}

# Whether process $1 is stopped.
stopped() { [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = T ]; }

together() {
  small_corpora
  alone a 2048 A
  alone b 2048 A
  mkdir together
  (cd together && "$prog" ../a.lst a-words.txt 2048 A > a.console) &
  local a=$!
  (cd together && ASAN_OPTIONS=$asan LD_PRELOAD=$shim FAULT_SLOW_READ="$tmp/b.txt" FAULT_SLOW_READ_MS=150 \
     "$prog" ../b.lst b-words.txt 2048 A > b.console) &
  local b=$!
  wait $a
  wait $b
  mask together/Quorvander.LOG > together.record
  if ! cmp -s together.record <(cat a.record b.record) && ! cmp -s together.record <(cat b.record a.record); then
    echo "FAIL: the log of the two runs is not their two records one after the other:"
    diff <(cat a.record b.record) together.record | head -20
    exit 1
  fi
  echo "ok: two whole records"

  tall_corpora 4
  mkdir four
  local pids=() run pid
  for run in 0 1 2 3; do
    (cd four && "$prog" ../tall$run.lst words.txt 10506 > /dev/null) &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  mask four/Quorvander.LOG > four.record
  whole_records four.record tall0.record tall1.record tall2.record tall3.record
  echo "ok: four whole records of over 8 MiB"
  # They shared one OutFile: it holds the whole list of one of them.
  local same=
  for run in 0 1 2 3; do cmp -s four/words.txt "alone-tall$run/words.txt" && same=$run; done
  if [ -z "$same" ]; then
    echo "FAIL: the OutFile of four runs at once is none of their word lists"; exit 1
  fi
  echo "ok: their shared OutFile is one whole list"
}

# Eight runs that each stop at their first write to the log, and go on all
# at once when all eight have come there.
unlocked() {
  tall_corpora 8
  mkdir unlocked
  local pids=() run pid
  for run in 0 1 2 3 4 5 6 7; do
    (cd unlocked && ASAN_OPTIONS=$asan LD_PRELOAD=$shim FAULT_NO_LOCK=1 FAULT_NO_LOCK_STOP=1 \
       exec "$prog" ../tall$run.lst words$run.txt 10506 > console$run 2> stderr$run) &
    pids+=($!)
  done
  local waited=0
  for pid in "${pids[@]}"; do
    while ! stopped "$pid"; do
      if ! kill -0 "$pid" 2>/dev/null || [ $waited -ge 1200 ]; then
        kill -KILL "${pids[@]}" 2>/dev/null || true
        echo "FAIL: a run never came to its write to the log"; exit 1
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
  done
  kill -CONT "${pids[@]}"
  local code
  for run in 0 1 2 3 4 5 6 7; do
    code=0
    wait "${pids[$run]}" || code=$?
    if [ $code != 0 ] || [ "$(tail -n 1 unlocked/console$run)" != "Quorvander: Done." ]; then
      echo "FAIL: run $run on a log without locks: exit code $code, stderr $(cat unlocked/stderr$run)"; exit 1
    fi
    if [ "$(cat unlocked/stderr$run)" != "Quorvander: cannot lock 'Quorvander.LOG': No locks available" ]; then
      echo "FAIL: run $run on a log without locks says on standard error: $(cat unlocked/stderr$run)"; exit 1
    fi
  done
  mask unlocked/Quorvander.LOG > unlocked.record
  whole_records unlocked.record tall[0-7].record
  echo "ok: eight whole records of over 8 MiB on a log without locks, each run saying so once"
}

# A disk with room for part of a record only.
full_disk() {
  small_corpora
  alone a 2048
  mkdir full
  if ! mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
    echo "skipped: no tmpfs can be mounted here"
    exit 77
  fi
  mounted=$tmp/full
  python3 -c "open('full/Quorvander.LOG', 'w').write('An earlier record\n' + 'x' * 64900 + '\n')"
  cp full/Quorvander.LOG before.LOG
  # With its lock, and without one: then the record's one write fills the
  # disk's last page, and its rest fails.
  local faults code said full="Quorvander: cannot write 'Quorvander.LOG': No space left on device"
  for faults in "" "LD_PRELOAD=$shim FAULT_NO_LOCK=1"; do
    said=$full
    [ -z "$faults" ] || said=$(printf '%s\n%s' "Quorvander: cannot lock 'Quorvander.LOG': No locks available" "$full")
    rm -f full-words.txt
    code=0
    (cd full && env ASAN_OPTIONS=$asan $faults "$prog" ../a.lst "$tmp/full-words.txt" 2048 > ../full.console 2> ../full.stderr) ||
      code=$?
    if [ "$code" != 1 ] || [ "$(tail -n 1 full.console)" != "Quorvander: Can't write file Quorvander.LOG." ] ||
       [ "$(cat full.stderr)" != "$said" ]; then
      echo "FAIL: a full disk for the log${faults:+ without locks}: exit code $code, console ends $(tail -n 1 full.console), stderr $(cat full.stderr)"
      exit 1
    fi
    if ! cmp -s full/Quorvander.LOG before.LOG; then
      echo "FAIL: the log on a full disk${faults:+ without locks} is not what it was before the run"; exit 1
    fi
    if ! cmp -s full-words.txt alone-a/words.txt; then
      echo "FAIL: the word list made before the log filled the disk is not in place"; exit 1
    fi
  done
  echo "ok: a record that does not fit leaves the log as it was"
}

case "$part" in
  together) together ;;
  unlocked) unlocked ;;
  full-disk) full_disk ;;
esac
