# The unsorted flush writes out.txt and the loader reads it back; then a
# helper puts a link to /dev/full in its place, so that only the sorted
# flush meets a full device. 30,000 words sorted by straight insertion give
# the helper ample time.
python3 - <<'PY'
import random
rng = random.Random(6)
words = set()
while len(words) < 30000:
    words.add("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 9))))
open("words.txt", "w").write(" ".join(sorted(words, key=lambda w: w[::-1])) + "\n")
PY
: > out.txt
python3 "$(dirname "$0")/../bad-file-shrinks/on-first.py" reread out.txt symlink /dev/full \
  </dev/null >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s out.txt.watch ] && break; sleep 0.05; done
