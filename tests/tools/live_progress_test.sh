#!/usr/bin/env bash
# live_progress_test.sh QUORVANDER: runs the program in a terminal (a tmux
# pane) over one file of 4,194,304 words and reads the screen while the file
# is being read: the running progress line, which ends with a carriage return,
# must be on screen, with the cursor at its start, before the file's
# end-of-file line. At the end the screen must show the end-of-file line and
# the run must have succeeded.
#
# The program is not timed: it runs in short slices between SIGCONT and
# SIGSTOP until the file offset shows that it is stopped between the first
# and the second running line, and the screen is read while it stays stopped.
set -euo pipefail
prog=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is missing (Debian package tmux)"; exit 1; }
tmp=$(mktemp -d)
sock=$tmp/tmux.sock
pid=""
cleanup() {
  if [ -n "$pid" ] && [ ! -s "$tmp/rc" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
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
size=$(stat -c %s corpus.txt)
echo "$PWD/corpus.txt" > corpus.lst
million=1048576
# The first running line is printed when the separator after word 1,048,576
# (at byte 8 * 1,048,576 - 1) is read, the second at word 2,097,152. A stop
# with the file offset between these bytes, allowing for one 98,304-byte
# block and the stream's own buffer read ahead, lies between the two lines.
lo=$((8 * million + 262144))
hi=$((16 * million - 1))
first="/; Word count: $(comma $million) of them $(comma $distinct) distinct; Done: $((64 * (8 * million - 1) / size))/64"
eof_mark='/'  # the fifth line: four running lines, then the end-of-file line
last="$eof_mark; Word count: $(comma $words) of them $(comma $distinct) distinct; Done: 64/64"

# The program starts stopped, so that it runs only in the slices given below.
cat > run.sh <<EOF
#!/bin/sh
sh -c 'echo \$\$ > pid; kill -STOP \$\$; exec "\$0" corpus.lst words.txt' "$prog"
echo \$? > rc
EOF
chmod +x run.sh
tmux -S "$sock" -f /dev/null new-session -d -s qv -x 100 -y 40 "$PWD/run.sh" \; \
  set-option -g remain-on-exit on

state() { # the process state letter, or X when it is gone
  local stat
  if read -r stat 2>/dev/null < "/proc/$1/stat"; then
    stat=${stat##*) }
    echo "${stat%% *}"
  else
    echo X
  fi
}
for _ in $(seq 200); do [ -s pid ] && break; sleep 0.05; done
pid=$(cat pid)
until [ "$(state "$pid")" = T ]; do sleep 0.01; done

# A read that times out is a sleep without a process of its own.
exec {never}<> <(:)
fd=""
caught=""
while :; do
  kill -CONT "$pid"
  read -r -t 0.001 -u "$never" _ || true
  kill -STOP "$pid"
  s=$(state "$pid")
  while [ "$s" != T ] && [ "$s" != X ] && [ "$s" != Z ]; do s=$(state "$pid"); done
  [ "$s" = T ] || break
  if [ -z "$fd" ]; then
    for f in /proc/"$pid"/fd/*; do
      [[ $f -ef corpus.txt ]] && fd=${f##*/}
    done
  fi
  if [ -n "$fd" ] && read -r _ pos 2>/dev/null < "/proc/$pid/fdinfo/$fd"; then
    if [ "$pos" -gt "$hi" ]; then break; fi
    if [ "$pos" -ge "$lo" ]; then caught=$pos; break; fi
  fi
done
[ -n "$caught" ] || { echo "FAIL: the program was not stopped between its first two running lines"; exit 1; }

# Stopped inside the file: what it wrote before is on its way to the screen.
screen=""
cursor=""
seen=""
for _ in $(seq 100); do
  screen=$(tmux -S "$sock" capture-pane -p -t qv)
  cursor=$(tmux -S "$sock" display-message -p -t qv '#{cursor_x} #{cursor_y}')
  row=$(( ${cursor#* } + 1 ))
  if [ "${cursor% *}" = 0 ] && [ "$(sed -n "${row}p" <<< "$screen")" = "$first" ]; then
    seen=yes
    break
  fi
  sleep 0.1
done
if [ -z "$seen" ]; then
  echo "FAIL: at file offset $caught of $size, the screen does not show, with the cursor"
  echo "at its start, the running line: $first"
  echo "cursor (x y): $cursor"
  echo "$screen"
  exit 1
fi
if grep -q 'Done: 64/64' <<< "$screen"; then
  echo "FAIL: an end-of-file line is on screen before the file was read"
  echo "$screen"
  exit 1
fi

kill -CONT "$pid"
for _ in $(seq 1200); do [ -s rc ] && break; sleep 0.1; done
screen=$(tmux -S "$sock" capture-pane -p -S - -t qv)
rc=$(cat rc 2>/dev/null || echo none)
if [ "$rc" != 0 ] || ! grep -qxF "$last" <<< "$screen" || ! grep -qxF 'Quorvander: Done.' <<< "$screen"; then
  echo "FAIL: exit status $rc; the screen after the run should show: $last"
  echo "$screen"
  exit 1
fi
echo "live progress: the running line was on screen at file offset $caught of $size"
