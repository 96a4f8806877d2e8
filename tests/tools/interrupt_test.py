#!/usr/bin/env python3
"""interrupt_test.py QUORVANDER FAULT_SHIM: SIGINT, SIGTERM and SIGHUP sent
while the word list is being made remove it, say so on standard error and
end the run with the signal's usual status; sent during the scan, before
the word list exists, they leave nothing behind.

interrupt_test.py --wine QUORVANDER.EXE: the same for Ctrl-C, which Wine
hands to the Windows program when its process gets SIGINT, in the flush and
in the sort; the program then ends with STATUS_CONTROL_C_EXIT, whose low
byte (58) is the status seen here.

The moments are found, not timed: the flush is caught by an inotify watch
on the output's creation (the program is stopped there with SIGSTOP, sent
the signal and let go on), the sort by its heading on the console (sort
method A over 100,000 distinct words takes seconds), the scan by reads that
the fault shim slows down.
"""
import ctypes
import itertools
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

IN_CREATE = 0x100
LIMIT = 60  # seconds: a run that has not reached its moment by then fails the test


def corpus(folder, copies=1):
    letters = "abcdefghijklmnopqrstuvwxyz"
    words = ("".join(p) for p in itertools.product(letters, repeat=4))
    path = os.path.join(folder, "a.txt")
    with open(path, "w") as f:
        f.write((" ".join(itertools.islice(words, 100000)) + "\n") * copies)
    with open(os.path.join(folder, "list"), "w") as f:
        f.write(path + "\n")
    return path


CONTROL_C_EXIT = 0xC000013A & 0xFF


def start(program, folder, env=None, wine=False):
    out = open(os.path.join(folder, "console"), "wb")
    cmd = (["wine"] if wine else []) + [program, "list", "out", "2048", "A"]
    return subprocess.Popen(cmd, cwd=folder, stdout=out, stderr=subprocess.PIPE,
                            env=dict(os.environ, WINEDEBUG="-all", **(env or {})))


def wait_for_console(folder, text, proc):
    deadline = time.time() + LIMIT
    while time.time() < deadline and proc.poll() is None:
        with open(os.path.join(folder, "console"), "rb") as f:
            if text in f.read():
                return True
        time.sleep(0.01)
    return False


def stop_at_creation(folder, name, proc):
    """Stops the program as soon as `name` appears in `folder`."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(0)
    if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), IN_CREATE) < 0:
        sys.exit("inotify: %s" % os.strerror(ctypes.get_errno()))
    deadline = time.time() + LIMIT
    try:
        while time.time() < deadline and proc.poll() is None:
            data = os.read(fd, 4096)
            at = 0
            while at < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, at)
                event = data[at + 16:at + 16 + length].rstrip(b"\0")
                at += 16 + length
                if event == name.encode():
                    os.kill(proc.pid, signal.SIGSTOP)
                    return True
    finally:
        os.close(fd)
    return False


def check(label, proc, folder, sig, removed, status=None):
    try:
        _, err = proc.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        return ["%s: no end within %d s" % (label, LIMIT)]
    problems = []
    if status is None and proc.returncode != -sig:
        problems.append("%s: exit status %d, expected the signal %d" % (label, proc.returncode, sig))
    if status is not None and proc.returncode != status:
        problems.append("%s: exit status %d, expected %d" % (label, proc.returncode, status))
    if os.path.lexists(os.path.join(folder, "out")):
        problems.append("%s: the word list is left" % label)
    said = b"Quorvander: interrupted; removed the incomplete 'out'\n"
    if removed and said not in err.replace(b"\r\n", b"\n"):
        problems.append("%s: standard error says %r" % (label, err))
    if not removed and b"removed" in err:
        problems.append("%s: standard error says %r, though there was nothing to remove" % (label, err))
    return problems


def in_flush_and_sort(program, sig, wine=False, status=None):
    """The signal sent as the word list is created, and in the sort."""
    name = signal.Signals(sig).name
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder)
        proc = start(program, folder, wine=wine)
        if stop_at_creation(folder, "out", proc):
            os.kill(proc.pid, sig)
            os.kill(proc.pid, signal.SIGCONT)
            problems += check(name + " in the flush", proc, folder, sig, True, status)
        else:
            problems.append(name + " in the flush: the word list was never created")
            proc.kill()
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder)
        proc = start(program, folder, wine=wine)
        if wait_for_console(folder, b"Sorting(with 'InsertionSort')", proc):
            os.kill(proc.pid, sig)
            problems += check(name + " in the sort", proc, folder, sig, True, status)
        else:
            problems.append(name + " in the sort: the sort never began")
            proc.kill()
    return problems


def main():
    if sys.argv[1] == "--wine":
        return report(in_flush_and_sort(os.path.abspath(sys.argv[2]), signal.SIGINT, True,
                                        CONTROL_C_EXIT))
    program, shim = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    problems = []
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        name = signal.Signals(sig).name
        problems += in_flush_and_sort(program, sig)
        with tempfile.TemporaryDirectory() as folder:
            # Larger than what is read whole, so that it is read in many slow pieces.
            path = corpus(folder, copies=4)
            # AddressSanitizer will not start when a preloaded library comes before its runtime.
            asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
            proc = start(program, folder, {"LD_PRELOAD": shim, "FAULT_SLOW_READ": path,
                                           "FAULT_SLOW_READ_MS": "500", "ASAN_OPTIONS": asan})
            if wait_for_console(folder, b"Size of Input TEXTual file", proc):
                os.kill(proc.pid, sig)
                problems += check(name + " in the scan", proc, folder, sig, False)
            else:
                problems.append(name + " in the scan: the file was never opened")
                proc.kill()
    return report(problems)


def report(problems):
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("ok: every interrupt left no word list behind")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
