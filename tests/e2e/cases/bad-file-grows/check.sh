kill "$(cat grows.txt.watch)" 2>/dev/null || true
[ -e grows.txt.done ] && [ "$(stat -c %s grows.txt)" -gt $((16777216 - 49152)) ]
