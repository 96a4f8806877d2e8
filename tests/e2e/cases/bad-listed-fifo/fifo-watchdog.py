"""fifo-watchdog.py FIFO: keeps a run from hanging on FIFO for good.

A program that opens FIFO for reading the plain way blocks until a writer
comes. From two seconds on, this opens FIFO for writing whenever a reader
is waiting, which releases it, and leaves FIFO.blocked behind as the
evidence. Gives up after 60 seconds. Writes its pid to FIFO.watchdog.
"""
import errno
import os
import sys
import time

fifo = sys.argv[1]
with open(fifo + ".watchdog", "w") as f:
    f.write("%d\n" % os.getpid())
time.sleep(2)
deadline = time.time() + 60
while time.time() < deadline:
    try:
        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    except OSError as e:
        if e.errno not in (errno.ENXIO, errno.ENOENT):
            raise
        time.sleep(0.2)
        continue
    with open(fifo + ".blocked", "w") as f:
        f.write("a reader was blocked in opening %s\n" % fifo)
    os.close(fd)
    break
