mkfifo fifo
timeout 20 sh -c 'cat list > fifo' > /dev/null 2>&1 &
