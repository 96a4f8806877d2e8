#!/usr/bin/env python3
"""advice_test.py QUORVANDER: where a run cannot do what it was asked, or
takes something other than what was given, standard error says what to do
next, in one line of its own; and why an OutFile that is the console's own
file is refused. Each row is a run and the whole of its
standard error, byte for byte ({workdir} is the run's working directory).

A BufferSize advised for a pool that ran out must then hold its words, also
when the pool ran out late in the list. The advice for memory refused under
`ulimit -v` names the largest BufferSize granted for the run's thread count:
under the same limit and on as many threads, a run with that BufferSize must
then succeed and one with the next must be refused, on the default thread
count and on one thread. Those rows are not run for a sanitized build, whose
shadow memory no such limit admits.
"""
import itertools
import os
import re
import resource
import subprocess
import sys
import tempfile

from tool_checks import report, sanitized


def a_words(length, count):
    """The first `count` words of `length` letters that begin with 'a'."""
    tails = itertools.product("abcdefghijklmnopqrstuvwxyz", repeat=length - 1)
    return (" ".join("a" + "".join(t) for t in itertools.islice(tails, count)) + "\n").encode()


FILES = {
    "a.txt": a_words(3, 26 * 26),
    "a.lst": b"a.txt\n",
    # Nine tenths into the list, a file of five-letter words that fill
    # BufferSize 1023's pool and about half as much again (more nodes a
    # word for TreeMethod Y, so fewer words).
    "x.txt": a_words(5, 42000),
    "x.lst": b"b.txt\n" * 9 + b"x.txt\n",
    "y.txt": a_words(5, 30000),
    "y.lst": b"b.txt\n" * 9 + b"y.txt\n",
    "b.txt": b"Alpha beta\n",
    "b.lst": b"b.txt\n",
    "bom.lst": "\ufeffb.txt\r\n".encode("utf-16-le"),
}

# name, parameters, environment, stderr
ROWS = [
    ("a pool runs out", ["a.lst", "out", "1023"], {},
     "Quorvander: the memory for words of 3 letters that begin with 'a' ran out at BufferSize 1023, "
     "about 1% into the list: try BufferSize 1219; after a complete run, the log's \"Use next time "
     "as third parameter\" is the value to keep\n"),
    ("a bad thread count", ["b.lst", "out"], {"QUORVANDER_THREADS": "abc"},
     "Quorvander: QUORVANDER_THREADS is 'abc'\n"),
    ("a UTF-16 list", ["bom.lst", "out"], {},
     "Quorvander: 'bom.lst' begins with a UTF-16 byte-order mark: save the list as UTF-8 (in "
     "PowerShell, Set-Content -Encoding utf8)\n"
     "Quorvander: cannot open '\xff\xfeb': No such file or directory\n"
     "Quorvander: '\xff\xfeb' is relative to the working directory, {workdir}: list absolute paths, "
     "or run from the folder that the list's paths start from\n"),
    ("a letter that is no method", ["b.lst", "out", "1023", "Q"], {},
     "Quorvander: 'Q' is neither a SortMethod (A, B, C or D) nor a TreeMethod (X or Y): SortMethod D "
     "and TreeMethod X are used\n"),
    ("a fourth parameter that is no letter", ["b.lst", "out", "2048", "7"], {},
     "Quorvander: '7' is neither a SortMethod (A, B, C or D) nor a TreeMethod (X or Y): SortMethod D "
     "and TreeMethod X are used\n"),
    ("a TreeMethod that is no method", ["b.lst", "out", "1023", "A", "Q"], {},
     "Quorvander: TreeMethod 'Q' is not X or Y: X is used\n"),
]

GRANTED = re.compile(rb"^Quorvander: BufferSize 4096 asks for one block of 1,597 MB, which the system "
                     rb"refused; the largest BufferSize granted now is (\d+) for a run on (\d+ threads?)\n$")
REFUSED = re.compile(rb"^Quorvander: (BufferSize \d+ asks for one block of [\d,]+ MB, which the system refused|"
                     rb"the system refused memory while (scanning|making the word list));")


def run(program, folder, params, env=None, memory=None, threads=1):
    """The run on `threads` threads, or on the default count for None."""
    def limit():
        if memory is not None:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
    environment = {k: v for k, v in os.environ.items() if k != "QUORVANDER_THREADS"}
    if threads is not None:
        environment["QUORVANDER_THREADS"] = str(threads)
    return subprocess.run([program] + params, cwd=folder, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, preexec_fn=limit, env=dict(environment, **(env or {})))


def memory_rows(program, folder):
    problems = []
    least = run(program, folder, ["b.lst", "out", "1023"], memory=300000 * 1024)
    want = (b"Quorvander: BufferSize 1023 asks for one block of 399 MB, which the system refused; "
            b"not even the least, BufferSize 1023, is granted now for a run on 1 thread\n")
    if least.stderr != want:
        problems.append("memory refused at the least: stderr %r" % least.stderr)
    limit = 1200000 * 1024
    default = len(os.sched_getaffinity(0))
    for threads, named in ((None, "%d threads" % default if default > 1 else "1 thread"), (1, "1 thread")):
        label = "memory refused on %s" % named
        some = run(program, folder, ["b.lst", "out", "4096"], memory=limit, threads=threads)
        m = GRANTED.match(some.stderr)
        if m is None or m.group(2).decode() != named:
            problems.append("%s: stderr %r" % (label, some.stderr))
            continue
        fits = int(m.group(1))
        granted = run(program, folder, ["b.lst", "out", str(fits)], memory=limit, threads=threads)
        if granted.returncode != 0:
            problems.append("%s: BufferSize %d, named as granted, fails: %r" % (label, fits, granted.stderr))
        over = run(program, folder, ["b.lst", "out", str(fits + 1)], memory=limit, threads=threads)
        if over.returncode != 1 or REFUSED.match(over.stderr) is None:
            problems.append("%s: BufferSize %d, one more than the largest named, exit code %d, stderr %r"
                            % (label, fits + 1, over.returncode, over.stderr))
    return problems


def suggestion_suffices(program, folder):
    """The BufferSize advised for a pool that ran out holds the words of the
    list, whichever the tree method: the short words of a.lst, all of which a
    smaller BufferSize holds than the rule's, and the words of a file late in
    the list that need half as much again, more than the share of the list
    read would tell."""
    problems = []
    for listed, method in (("a.lst", "X"), ("a.lst", "Y"), ("x.lst", "X"), ("y.lst", "Y")):
        err = run(program, folder, [listed, "out", "1023", "A", method]).stderr
        m = re.search(rb"try BufferSize (\d+);", err)
        if m is None or run(program, folder, [listed, "out", m.group(1).decode(), "A", method]).returncode != 0:
            problems.append("%s, TreeMethod %s: the advised BufferSize does not hold the words: %r"
                            % (listed, method, err))
    return problems


def console_as_output(program, folder):
    """OutFile the file that standard output goes to: refused, and the
    console's lines in it stay whole."""
    path = os.path.join(folder, "console.txt")
    with open(path, "wb") as console:
        proc = subprocess.run([program, "b.lst", "console.txt"], cwd=folder, stdout=console,
                              stderr=subprocess.PIPE)
    with open(path, "rb") as f:
        text = f.read()
    want = b"Quorvander: cannot create 'console.txt': it is where the console output goes\n"
    if (proc.returncode, proc.stderr) != (1, want) or not text.endswith(
            b"Flushing unsorted words ...\nQuorvander: Can't create file console.txt \n"):
        return ["OutFile the console's file: exit code %d, stderr %r, console ends %r"
                % (proc.returncode, proc.stderr, text[-80:])]
    return []


def main():
    program = os.path.abspath(sys.argv[1])
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for name, data in FILES.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        workdir = os.path.realpath(folder)
        for name, params, env, want in ROWS:
            got = run(program, folder, params, env).stderr
            expected = want.replace("{workdir}", workdir).encode("latin-1")
            if got != expected:
                problems.append("%s: stderr %r, expected %r" % (name, got, expected))
        problems += suggestion_suffices(program, folder)
        problems += console_as_output(program, folder)
        if sanitized(program):
            print("skipped the memory limits: a sanitized build")
        else:
            problems += memory_rows(program, folder)
    return report(problems, "every row's advice")


if __name__ == "__main__":
    sys.exit(main())
