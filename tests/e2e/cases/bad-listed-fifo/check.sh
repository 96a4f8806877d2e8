kill "$(cat fifo.watchdog)" 2>/dev/null || true
if [ -e fifo.blocked ]; then
  echo "the program blocked in opening the listed FIFO" >&2
  exit 1
fi
