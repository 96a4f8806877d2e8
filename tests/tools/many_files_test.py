#!/usr/bin/env python3
"""many_files_test.py [--wine] QUORVANDER: a list of 600 files of 1.1 MB
each, more than the Windows C runtime has streams for (512), scanned at 1,
8 and 64 threads. Every run takes every file, and every run's console,
word list and log record are the same bytes as those of one thread.

The files are sparse: a word of their own at each end and NULs between,
so the fixture costs no disk.
"""
import itertools
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_case import mask  # noqa: E402

FILES = 600
SIZE = 1100000
THREADS = ("1", "8", "64")
LIMIT = 600  # seconds a run may take


def make_fixture(folder):
    codes = ("".join(p) for p in itertools.product("abcdefghijklmnopqrstuvwxyz", repeat=3))
    words = set()
    names = []
    for i, code in zip(range(FILES), codes):
        name = "f%03d.txt" % i
        head, tail = "head" + code, "tail" + code
        words.update((head, tail, "every"))
        with open(os.path.join(folder, name), "wb") as f:
            f.write(head.encode() + b" every\n")
            f.truncate(SIZE - len(tail) - 1)
            f.seek(0, os.SEEK_END)
            f.write(tail.encode() + b"\n")
        names.append(name)
    with open(os.path.join(folder, "list"), "w") as f:
        f.write("".join(n + "\n" for n in names))
    return words


def run(cmd, folder, threads):
    for name in ("out", "Quorvander.LOG"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    env = dict(os.environ, QUORVANDER_THREADS=threads, WINEDEBUG="-all")
    proc = subprocess.run(cmd + ["list", "out", "2048", "A"], cwd=folder, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=LIMIT)
    with open(os.path.join(folder, "out"), "rb") as f:
        words = f.read()
    with open(os.path.join(folder, "Quorvander.LOG"), "rb") as f:
        log = f.read()
    norm = (lambda b: b.replace(b"\r\n", b"\n")) if cmd[0] == "wine" else (lambda b: b)
    return proc.returncode, proc.stderr, {"console": mask(norm(proc.stdout)), "out": words,
                                          "Quorvander.LOG": mask(norm(log))}


def main():
    wine = sys.argv[1] == "--wine"
    program = os.path.abspath(sys.argv[-1])
    cmd = (["wine"] if wine else []) + [program]
    problems = []
    with tempfile.TemporaryDirectory(prefix="quorvander-many-files-") as folder:
        words = make_fixture(folder)
        first = None
        for threads in THREADS:
            code, err, got = run(cmd, folder, threads)
            if code != 0 or err:
                problems.append("%s threads: exit %d, stderr %r" % (threads, code, err[-500:]))
                continue
            if set(got["out"].split(b"\r\n")[:-1]) != {w.encode() for w in words}:
                problems.append("%s threads: the word list is not the words of every file" % threads)
            if first is None:
                first = got
                continue
            for name in got:
                if got[name] != first[name]:
                    problems.append("%s threads: %s differs from that of %s" % (threads, name, THREADS[0]))
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("ok: %d files of %d bytes, the same bytes at %s threads" % (FILES, SIZE, ", ".join(THREADS)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
