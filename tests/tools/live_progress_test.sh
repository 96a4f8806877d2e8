#!/usr/bin/env bash
# live_progress_test.sh QUORVANDER FAULT_SHIM: runs the program in a terminal
# (a tmux pane) over one file of 4,194,304 words and reads the screen while
# the file is being read: the first running progress line, which ends with a
# carriage return, must be on screen with the cursor at its start while the
# program still has the file open and before the file's end-of-file line is
# on screen. At the end the screen must show the end-of-file line and the
# run must have succeeded. Once with one thread, once with all processors.
#
# The program is not timed: the preloaded fault shim makes every read of the
# file sleep, so that the file takes seconds to read and the console's own
# flushing, not the end of the scan, has to bring the running line out.
set -euo pipefail
prog=$(realpath "$1")
shim=$(realpath "$2")
command -v tmux >/dev/null || { echo "tmux is missing (Debian package tmux)"; exit 1; }
tmp=$(mktemp -d)
sock=$tmp/tmux.sock
cleanup() {
  local f
  for f in "$tmp"/*/pid; do
    [ -e "$f" ] || continue
    [ -s "${f%/pid}/rc" ] || kill -KILL "$(cat "$f")" 2>/dev/null || true
  done
  tmux -S "$sock" kill-server 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
cd "$tmp"
unset TMUX

comma() { # 4194304 -> 4,194,304
  local n=$1 out=""
  while [ ${#n} -gt 3 ]; do out=,${n: -3}$out; n=${n:0:${#n}-3}; done
  echo "$n$out"
}

# 4,194,304 words of 7 letters, each followed by one separator (a blank, or a
# line feed after every 16th word), so word k ends at byte 8k - 1. They cycle
# through 100,000 distinct words whose first letters cover a to z.
words=4194304
distinct=100000
python3 - corpus.txt "$words" "$distinct" <<'EOF'
import sys
path, words, distinct = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def word(j):
    s = ""
    for _ in range(7):
        s += chr(97 + j % 26)
        j //= 26
    return s
cycle = bytearray()
for j in range(distinct):
    cycle += word(j).encode() + (b"\n" if j % 16 == 15 else b" ")
with open(path, "wb") as f:
    left = words * 8
    while left > 0:
        piece = cycle[:left]
        f.write(piece)
        left -= len(piece)
EOF
corpus=$PWD/corpus.txt
size=$(stat -c %s corpus.txt)
million=1048576
# The first running line is printed when the separator after word 1,048,576
# (at byte 8 * 1,048,576 - 1) is read; four running lines, then the
# end-of-file line, so the marks are /, -, \, | and / again.
first="/; Word count: $(comma $million) of them $(comma $distinct) distinct; Done: $((64 * (8 * million - 1) / size))/64"
last="/; Word count: $(comma $words) of them $(comma $distinct) distinct; Done: 64/64"

tmux -S "$sock" -f /dev/null new-session -d -s hold cat \; set-option -g remain-on-exit on

# Whether the process $1 has the corpus open.
reading() {
  local f
  for f in /proc/"$1"/fd/*; do
    [[ $f -ef $corpus ]] && return 0
  done
  return 1
}

# live NAME THREADS SLEEP_MS: one run, THREADS "" for all processors. The
# one-thread scan reads the file in 342 blocks, the parallel reader in about
# 128 pieces: the sleeps make each run read for about 6 s.
live() {
  local name=$1 threads=$2 ms=$3
  local dir=$tmp/$name
  mkdir "$dir"
  echo "$corpus" > "$dir/corpus.lst"
  local threads_env="-u QUORVANDER_THREADS"
  [ -z "$threads" ] || threads_env="QUORVANDER_THREADS=$threads"
  # AddressSanitizer will not start when a preloaded library comes before its runtime.
  local asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
  cat > "$dir/run.sh" <<EOF
#!/bin/sh
cd '$dir'
sh -c 'echo \$\$ > pid; exec env $threads_env LD_PRELOAD="\$1" FAULT_SLOW_READ="\$2" \
  FAULT_SLOW_READ_MS=$ms FAULT_FIRED=fired ASAN_OPTIONS="\$3" \
  "\$0" corpus.lst words.txt' '$prog' '$shim' '$corpus' '$asan'
echo \$? > rc
EOF
  chmod +x "$dir/run.sh"

  local screen="" cursor="" out row pid="" seen="" open
  fail() {
    echo "FAIL ($name): $1"
    [ -s "$dir/fired" ] || echo "(the shim did not slow any read of the file)"
    echo "cursor (x y): $cursor"
    echo "$screen"
    exit 1
  }
  tmux -S "$sock" new-session -d -s "$name" -x 100 -y 40 "$dir/run.sh"
  for _ in $(seq 600); do  # 30 s
    sleep 0.05
    [ -n "$pid" ] || { [ -s "$dir/pid" ] && pid=$(cat "$dir/pid"); } || continue
    out=$(tmux -S "$sock" capture-pane -p -t "$name" \; display-message -p -t "$name" '#{cursor_x} #{cursor_y}')
    # Read after the screen: if the file is open now, it was then.
    if reading "$pid"; then open=yes; else open=""; fi
    cursor=${out##*$'\n'}
    screen=${out%$'\n'*}
    if grep -q 'Done: 64/64' <<< "$screen"; then
      fail "the end-of-file line is on screen, but the running line was not seen before it: $first"
    fi
    row=$(( ${cursor#* } + 1 ))
    if [ "${cursor% *}" = 0 ] && [ "$(sed -n "${row}p" <<< "$screen")" = "$first" ]; then
      [ -n "$open" ] || fail "the running line is on screen only after the file was read: $first"
      seen=yes
      break
    fi
    if [ -s "$dir/rc" ]; then fail "the run ended, but the running line was never on screen: $first"; fi
    if grep -q 'Word count: 2,097,152' <<< "$screen"; then
      fail "the second running line came before the first was on screen: $first"
    fi
  done
  [ -n "$seen" ] || fail "after 30 s the screen does not show, with the cursor at its start: $first"

  for _ in $(seq 1200); do [ -s "$dir/rc" ] && break; sleep 0.1; done
  screen=$(tmux -S "$sock" capture-pane -p -S - -t "$name")
  local rc
  rc=$(cat "$dir/rc" 2>/dev/null || echo none)
  if [ "$rc" != 0 ] || ! grep -qxF "$last" <<< "$screen" || ! grep -qxF 'Quorvander: Done.' <<< "$screen"; then
    fail "exit status $rc; the screen after the run should show: $last"
  fi
  grep -qxF "slowed reads of $corpus" "$dir/fired" || fail "the shim did not slow the reads of the file"
  echo "live progress ($name): the running line was on screen while the file was being read"
}

live one-thread 1 20
live all-processors "" 50
