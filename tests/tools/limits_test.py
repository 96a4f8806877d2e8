#!/usr/bin/env python3
"""limits_test.py QUORVANDER FAULT_SHIM: the system's limits change nothing
a run writes, or end it with the program's own message, never an abort.

- Open files: at `ulimit -n 64`, a list of 300 files over 1 MiB each (sparse,
  one line of words at the start) gives the bytes of one thread without
  limits, on 1, 8 and 64 threads: the listed files open at once are few,
  whatever the list and the thread count.
- Threads: when the system refuses every thread after the first N (the
  shim's FAULT_THREADS), a run on 8 threads gives the same bytes.
- Memory: at `ulimit -v` limits from below the block to ample, a run on 1,
  8 or 64 threads gives the same bytes, or ends with "Quorvander: Needed memory
  allocation denied!" and exit code 1, leaving no word list. Not run for a
  sanitized build, whose shadow memory no such limit admits.
"""
import itertools
import os
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_case import mask  # noqa: E402
from tool_checks import report, sanitized, shim_env  # noqa: E402

FILES = 300
DENIED = b"Quorvander: Needed memory allocation denied!\n\n"


def corpus(folder):
    names = []
    for i in range(FILES):
        path = os.path.join(folder, "f%03d.txt" % i)
        tag = "".join(chr(ord("a") + int(d)) for d in "%03d" % i)
        with open(path, "wb") as f:
            f.write(b"Shared words, and %sing of its own\n" % tag.encode())
            f.truncate(1100000)
        names.append(path)
    with open(os.path.join(folder, "list"), "w") as f:
        f.write("\n".join(names) + "\n")


def run(program, folder, threads, env=None, files=None, memory=None):
    """The run's exit code and what it wrote: console, word list, log."""
    work = tempfile.mkdtemp(dir=folder)
    def limits():
        if files is not None:
            resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
        if memory is not None:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
    proc = subprocess.run([program, os.path.join(folder, "list"), "out", "1023"], cwd=work,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limits,
                          env=dict(os.environ, QUORVANDER_THREADS=str(threads), **(env or {})))
    written = {"stdout": mask(proc.stdout)}
    for name in ("out", "Quorvander.LOG"):
        path = os.path.join(work, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                written[name] = mask(f.read())
    return proc.returncode, written, proc.stderr


def differs(label, got, want):
    code, written, err = got
    if code != 0:
        return ["%s: exit code %d, stderr %r" % (label, code, err[-500:])]
    for name in want:
        if written.get(name) != want[name]:
            return ["%s: %s differs from one thread's" % (label, name)]
    return []


def main():
    program, shim = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder)
        code, want, err = run(program, folder, 1)
        if code != 0:
            print("FAIL: the run on one thread: exit code %d, %r" % (code, err))
            return 1
        for threads in (1, 8, 64):
            problems += differs("ulimit -n 64, %d threads" % threads,
                                run(program, folder, threads, files=64), want)
        for allowed in (0, 1, 2, 3, 6):
            env = shim_env(shim, FAULT_THREADS=str(allowed))
            problems += differs("threads after the first %d refused" % allowed,
                                run(program, folder, 8, env), want)
        if sanitized(program):
            print("skipped the memory limits: a sanitized build")
        else:
            for kib, threads in itertools.product((300000, 450000, 600000, 900000, 3000000), (1, 8, 64)):
                label = "ulimit -v %d, %d threads" % (kib, threads)
                got = run(program, folder, threads, memory=kib * 1024)
                code, written, err = got
                if code == 1 and written["stdout"].endswith(DENIED) and "out" not in written:
                    continue
                problems += differs(label, got, want)
    return report(problems, "open files, threads and memory limited, the same bytes or the denial")


if __name__ == "__main__":
    sys.exit(main())
