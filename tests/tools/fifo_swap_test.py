#!/usr/bin/env python3
"""fifo_swap_test.py QUORVANDER: a listed file that another process swaps
for a FIFO while the run looks at it never holds the run up.

A helper process exchanges a regular file and a FIFO under their two names
(renameat2 with RENAME_EXCHANGE) as fast as it can, while the program runs
again and again over a list that names the swapped name many times, on one
thread and on four. Opening the FIFO the plain way waits for a writer that
never comes, so each run is bounded in time; every run must end, either
with the whole list read or with the FIFO refused as a listed FIFO is:
"Can't open file" and "not a regular file".
"""
import ctypes
import multiprocessing
import os
import subprocess
import sys
import tempfile

from tool_checks import report, sanitized

AT_FDCWD = -100
RENAME_EXCHANGE = 2
RUNS = 40
LINES = 200
RUN_LIMIT = 10  # seconds; a run takes well under one
# A sanitized build takes many seconds a run on a busy machine: fewer runs,
# each given longer.
SANITIZED_RUNS = 6
SANITIZED_RUN_LIMIT = 120

REFUSED_OUT = b"Quorvander: Can't open file swapped.txt \n"
REFUSED_ERR = (b"Quorvander: cannot open 'swapped.txt': not a regular file\n"
               b"Quorvander: 'swapped.txt' is relative to the working directory, %s: list absolute "
               b"paths, or run from the folder that the list's paths start from\n")


def exchange_forever(folder):
    libc = ctypes.CDLL(None, use_errno=True)
    a = os.path.join(folder, "swapped.txt").encode()
    b = os.path.join(folder, "other").encode()
    while True:
        if libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0:
            raise OSError(ctypes.get_errno(), "renameat2")


def exchange_works(folder):
    libc = ctypes.CDLL(None, use_errno=True)
    if not hasattr(libc, "renameat2"):
        return False
    a = os.path.join(folder, "swapped.txt").encode()
    b = os.path.join(folder, "other").encode()
    return all(libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0 for _ in range(2))


def check_run(program, folder, threads, limit):
    """How the run ended: "read", "refused", or what went wrong."""
    env = dict(os.environ, QUORVANDER_THREADS=str(threads))
    try:
        proc = subprocess.run([program, "list", "out"], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=limit)
    except subprocess.TimeoutExpired:
        return "%d threads: no exit within %d s (blocked in opening the FIFO)" % (threads, limit)
    if proc.returncode == 0 and proc.stdout.endswith(b"Quorvander: Done.\n") and proc.stderr == b"":
        return "read"
    refused = REFUSED_ERR % os.path.realpath(folder).encode()
    if proc.returncode == 1 and proc.stdout.endswith(REFUSED_OUT) and proc.stderr == refused:
        return "refused"
    return "%d threads: exit %d, stdout ends %r, stderr %r" % (
        threads, proc.returncode, proc.stdout[-200:], proc.stderr)


def main():
    program = os.path.abspath(sys.argv[1])
    runs, limit = (SANITIZED_RUNS, SANITIZED_RUN_LIMIT) if sanitized(program) else (RUNS, RUN_LIMIT)
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "swapped.txt"), "wb") as f:
            f.write(b"alpha beta gamma\n")
        os.mkfifo(os.path.join(folder, "other"))
        with open(os.path.join(folder, "list"), "wb") as f:
            f.write(b"swapped.txt\n" * LINES)
        if not exchange_works(folder):
            print("skipped: renameat2(RENAME_EXCHANGE) does not work here")
            return 77
        swapper = multiprocessing.Process(target=exchange_forever, args=(folder,), daemon=True)
        swapper.start()
        try:
            problems = []
            refused = 0
            for i in range(runs):
                result = check_run(program, folder, 1 if i % 2 == 0 else 4, limit)
                if result == "refused":
                    refused += 1
                elif result != "read":
                    problems.append("run %d: %s" % (i + 1, result))
                if len(problems) >= 3:
                    break
            # Every run opens the name LINES times: some of those find the FIFO.
            if not problems and refused == 0:
                problems.append("no run met the FIFO: the swap did not happen while the runs looked")
            if not swapper.is_alive():
                problems.append("the swapping process stopped (exit %s)" % swapper.exitcode)
        finally:
            swapper.terminate()
            swapper.join(5)
    return report(problems, "%d runs under a FIFO swapped in and out, none held up" % runs)


if __name__ == "__main__":
    sys.exit(main())
