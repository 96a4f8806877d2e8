# The FIFO's writer waits for the program to open it, at most as long as the case may run.
if [ "$LIST" = fifo ]; then
  mkfifo fifo
  timeout 20 sh -c 'cat list > fifo' > /dev/null 2>&1 &
fi
