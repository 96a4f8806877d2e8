kill "$(cat shrinks.txt.watch)" 2>/dev/null || true
# The file did shrink while it was read.
[ -e shrinks.txt.done ] && [ "$(stat -c %s shrinks.txt)" -eq 98304 ]
