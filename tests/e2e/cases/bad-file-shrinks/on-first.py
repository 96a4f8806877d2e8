"""on-first.py EVENT FILE ACTION [ARG...]: does ACTION to FILE at the first
inotify EVENT on it, while the program under test is using it.

EVENT:  access           the first read from FILE
        reread           the first close without writing after a close
                         with writing (a file read back after it was written)
ACTION: truncate N       cut FILE to N bytes
        append TEXT N    append TEXT N times
        symlink TARGET   put a symbolic link to TARGET in FILE's place

Writes its pid to FILE.watch once the watch is set (setup.sh waits for
it), and FILE.done when ACTION is done. Gives up after 120 seconds.
"""
import ctypes
import os
import select
import struct
import sys
import time

IN_ACCESS, IN_CLOSE_WRITE, IN_CLOSE_NOWRITE = 0x1, 0x8, 0x10

event, path, action, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(0)
mask = IN_ACCESS if event == "access" else IN_CLOSE_WRITE | IN_CLOSE_NOWRITE
if fd < 0 or libc.inotify_add_watch(fd, path.encode(), mask) < 0:
    sys.exit("inotify: %s" % os.strerror(ctypes.get_errno()))
with open(path + ".watch", "w") as f:
    f.write("%d\n" % os.getpid())


def wait_for_event():
    written = False
    deadline = time.time() + 120
    while time.time() < deadline:
        if not select.select([fd], [], [], 1)[0]:
            continue
        data = os.read(fd, 4096)
        at = 0
        while at < len(data):
            _, got, _, length = struct.unpack_from("iIII", data, at)
            at += 16 + length
            if event == "access" and got & IN_ACCESS:
                return True
            if got & IN_CLOSE_WRITE:
                written = True
            elif written and got & IN_CLOSE_NOWRITE:
                return True
    return False


if wait_for_event():
    if action == "truncate":
        os.truncate(path, int(args[0]))
    elif action == "append":
        with open(path, "ab") as f:
            f.write(args[0].encode() * int(args[1]))
    elif action == "symlink":
        os.symlink(args[0], path + ".new")
        os.replace(path + ".new", path)
    with open(path + ".done", "w") as f:
        f.write(action + "\n")
