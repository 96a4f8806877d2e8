# A FIFO opens for reading only when a writer comes: the program must not
# wait for one. The watchdog frees a program that does, and check.sh fails it.
mkfifo fifo
python3 "$(dirname "$0")/fifo-watchdog.py" fifo </dev/null >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s fifo.watchdog ] && break; sleep 0.05; done
