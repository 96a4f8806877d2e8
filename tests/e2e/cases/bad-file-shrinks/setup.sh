# shrinks.txt: one block of words and lines, then 32 MB of blanks. Right
# after the first block is read, a helper cuts the file back to that block.
# The scan must stop at the real end: the words and lines of the first
# block, counted once, and the measured size in the size line.
python3 - <<'PY'
block = (b"Shrinking file\nits first block\n" * 4000)[:98303] + b"\n"
open("shrinks.txt", "wb").write(block + b" " * (32 << 20))
PY
python3 "$(dirname "$0")/on-first.py" access shrinks.txt truncate 98304 </dev/null >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s shrinks.txt.watch ] && break; sleep 0.05; done
