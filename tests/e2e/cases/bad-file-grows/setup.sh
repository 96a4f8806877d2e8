# grows.txt: 16 MB of words. Right after the first block is read, a helper
# appends a megabyte of a new word. The scan reads the file for its
# measured size: the new word is not in the word list.
python3 - <<'PY'
open("grows.txt", "wb").write((b"Growing file\nits measured bytes\n" * 530000)[:16777216 - 49152])
PY
python3 "$(dirname "$0")/../bad-file-shrinks/on-first.py" access grows.txt append "appended " 116508 \
  </dev/null >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s grows.txt.watch ] && break; sleep 0.05; done
