#!/usr/bin/env python3
"""Runs generated corpora with one thread and with several, and compares
every byte that the runs leave behind.

Each corpus is made from a seed: many small files, one large file whose
words pass 1,048,576, a 1,048,576th word in a small file after letters
carried over a cut, letter runs around the cuts of the parallel scan, CR
and CR LF line ends, 8-bit and NUL bytes, words whose text is a share of the
block, both tree methods and all four sort methods; and runs that fail: a
length pool running out in the middle of a file, in the middle of the list
and at the 1,048,576th word, a listed file that is missing (also past the
64th), a directory, a file whose first read fails (the fault shim,
tests/e2e/faults/fault_shim.c).

The run of --program with QUORVANDER_THREADS=1 is the reference. --program
and --small-pieces (the build with 64-byte pieces, whose cuts fall inside
the words of small inputs) then run with 2, 3, 8 and 16 threads, each in a
fresh working directory, and the exit code, the console output, every file
left (the word list, Quorvander.LOG, the inputs) must equal the reference's
byte for byte, with time figures masked as run_case.py masks them.

--random N --seed S runs N corpora of random shapes instead, corpus k made
from seed S + k with two random thread counts from 2 to 16; a failing one
is replayed with --random 1 --seed S + k. --only NAME runs one corpus of
the fixed table.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_case import first_difference, mask  # noqa: E402

THREAD_COUNTS = (2, 3, 8, 16)
RUN_TIMEOUT = 300
LOWER = b"abcdefghijklmnopqrstuvwxyz"
LETTERS = LOWER + LOWER.upper()
SEPARATORS = [b" ", b"\n", b", ", b".\n", b"\t", b"-", b"'", b"0", b"_", b"\r\n"]
ONE_BYTE_SEPARATORS = [b" ", b"\n", b",", b"\x00", b"\xe9", b"9"]
PROGRESS_STEP = 1 << 20
# Nodes of one 3-letter word that fit in a pool at the least memory, in tree method X.
THREE_LETTER_NODES_AT_LEAST = 92
# The bytes of the arena's block at the least memory.
BLOCK_AT_LEAST = 418209793


class Corpus:
    def __init__(self, name, params, expect_exit=0):
        self.name = name
        self.params = params   # after the list and the output path
        self.files = {}        # path -> bytes
        self.dirs = []
        self.listing = b""
        self.env = {}          # values may hold @FAULT_SHIM@
        self.expect_exit = expect_exit
        # Bytes the reference's console output must hold: what the corpus was made to reach.
        self.expect_stdout = []
        self.expect_files = []
        self.expect_log = []  # bytes the reference's Quorvander.LOG must hold
        self.replay = ""

    def add(self, path, data):
        self.files[path] = data
        return path

    def make(self, workdir):
        for d in self.dirs:
            os.makedirs(os.path.join(workdir, d), exist_ok=True)
        for path, data in self.files.items():
            full = os.path.join(workdir, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        with open(os.path.join(workdir, "list"), "wb") as f:
            f.write(self.listing)

    def size(self):
        return sum(len(d) for d in self.files.values())


def lines(paths, end=b"\n"):
    return b"".join(p.encode() + end for p in paths)


def letters(rng, n, alphabet=LETTERS):
    return bytes(rng.choices(alphabet, k=n))


def vocabulary(rng, count, shortest=1, longest=12, first=LETTERS):
    return [bytes([rng.choice(first)]) + letters(rng, rng.randrange(shortest, longest + 1) - 1)
            for _ in range(count)]


def text(rng, vocab, words, seps=SEPARATORS):
    """`words` words of `vocab`, each followed by a separator."""
    return b"".join(w + s for w, s in zip(rng.choices(vocab, k=words), rng.choices(seps, k=words)))


def methods(rng):
    return rng.choice("ABCD"), rng.choice("XY")


# ---- shapes ----

def small_files(rng, sort, tree):
    c = Corpus("small-files-%s%s" % (sort, tree), ["4096", sort, tree])
    vocab = vocabulary(rng, 1500)
    paths = []
    for i in range(rng.randrange(200, 400)):
        kind = rng.randrange(10)
        if kind == 0:
            data = b""
        elif kind == 1:
            data = bytes([rng.choice(LETTERS + b" \n\x00\xff")])
        elif kind == 2:  # no line feed at the end, and letters that make no word
            data = text(rng, vocab, rng.randrange(1, 60)) + letters(rng, rng.randrange(1, 40))
        elif kind == 3:  # 64, 128, 192 or 256 bytes, or one byte more or less
            size = 64 * rng.randrange(1, 5) + rng.choice([-1, 0, 0, 1])
            data = (text(rng, vocab, 80) * 2)[:size]
        else:
            data = text(rng, vocab, rng.randrange(1, 50))
        paths.append(c.add("%s/f%03d.txt" % (rng.choice(["a", "b", "b/c"]), i), data))
    c.listing = lines(paths)
    return c


def large_file(rng, sort, tree):
    """Small files, then one of more than 1,048,576 words of one to three
    letters; the 1,048,576th word of the run is a new one, so that its
    progress line shows a distinct count without it."""
    c = Corpus("large-file-%s%s" % (sort, tree), ["4096", sort, tree])
    short = [bytes([a]) for a in LETTERS] * 8 + [bytes([a, b]) for a in b"ab" for b in LETTERS]
    paths, words = [], 0
    for i in range(rng.randrange(1, 6)):
        n = rng.randrange(0, 3000)
        paths.append(c.add("before%d.txt" % i, text(rng, short, n, ONE_BYTE_SEPARATORS)))
        words += n
    fresh = letters(rng, 3, LOWER)
    three = [w for w in vocabulary(rng, 2000, 3, 3) if w.lower() != fresh]
    body = [text(rng, short, PROGRESS_STEP - 1 - words, ONE_BYTE_SEPARATORS), fresh.upper(), b" ",
            text(rng, short + three, rng.randrange(20000, 150000), ONE_BYTE_SEPARATORS)]
    paths.append(c.add("large.txt", b"".join(body)))
    paths.append(c.add("after.txt", text(rng, three, rng.randrange(0, 500))))
    c.listing = lines(paths)
    c.expect_stdout.append(b"; Word count: 1,048,576 of them ")
    return c


def letter_runs(rng, sort, tree, long):
    """Runs of 31 and 32 letters (and 30 and 33) packed so densely that the
    cuts of the parallel scan fall on them at every offset, runs longer than
    a piece (with `long`, longer than 256 KiB too), and runs at the very
    end of files."""
    c = Corpus("letter-runs-%s%s%s" % ("long-" if long else "", sort, tree), ["4096", sort, tree])

    def runs(size):
        parts, n = [], 0
        while n < size:
            run = letters(rng, rng.choice([31, 32, 31, 32, 30, 33, 1, 2]))
            sep = rng.choice([b" ", b"\n", b"\x00\n", b"\xff"])
            parts += [run, sep]
            n += len(run) + len(sep)
        return b"".join(parts)

    paths = []
    if long:
        # First in the list, so that its first piece of 256 KiB ends at
        # 262,144: a run ends there or begins there.
        edge = 1 << 18
        run = letters(rng, rng.choice([31, 32]))
        if rng.random() < 0.5:
            ahead, at = edge - len(run), run + b" "
        else:
            ahead, at = edge - 1, b" " + run + b"\n"
        before = runs(edge)[:ahead - 1] + b"\n"
        paths.append(c.add("long.txt", b"".join([
            before, at, runs(3000), letters(rng, edge + rng.randrange(1, 40000)), b"\n", runs(2000),
            letters(rng, 65), b" ", runs(500), letters(rng, edge + rng.randrange(1, 100))])))
    paths.append(c.add("edges.txt", runs(rng.randrange(4000, 9000))))
    ends = []
    for n in [31, 32, 30, 33, 63, 64, 65, 100, 200]:
        ends.append(letters(rng, n))
        ends.append(letters(rng, n) + rng.choice([b"\n", b" ", b"\x00"]))
        ends.append(runs(rng.randrange(10, 200)) + letters(rng, n))
    # 64 bytes, the last 31 or 32 of them a run.
    ends.append(runs(64)[:32] + b" " + letters(rng, 31))
    ends.append(runs(64)[:31] + b"\n" + letters(rng, 32))
    rng.shuffle(ends)
    for i, data in enumerate(ends):
        paths.append(c.add("end%02d.txt" % i, data))
    paths.insert(rng.randrange(1, len(paths)), paths[0])  # read twice
    c.listing = lines(paths)
    return c


def line_ends(rng, sort, tree):
    """CR LF, CR alone and mixed line ends in the files; a list with CR LF
    line ends, an empty line, a line of CRs, a file listed twice, and a
    last line without a line feed, which names a file like any other."""
    c = Corpus("line-ends-%s%s" % (sort, tree), ["4096", sort, tree])
    vocab = vocabulary(rng, 800)

    def with_ends(ends):
        return b"".join(b" ".join(rng.choices(vocab, k=rng.randrange(0, 12))) + rng.choice(ends)
                        for _ in range(rng.randrange(50, 800)))

    files = [c.add("crlf.txt", with_ends([b"\r\n"])), c.add("cr.txt", with_ends([b"\r"])),
             c.add("mixed.txt", with_ends([b"\r\n", b"\r", b"\n", b"\r\r\n", b"\n\r"])),
             c.add("lf.txt", with_ends([b"\n"]))]
    entries = files + [rng.choice(files), "", "\r", rng.choice(files)]
    rng.shuffle(entries)
    c.listing = lines(entries, b"\r\n") + b"lf.txt"
    return c


def high_bytes(rng, sort, tree):
    """Letters between NUL bytes and bytes of 128 to 255."""
    c = Corpus("high-bytes-%s%s" % (sort, tree), ["4096", sort, tree])
    alphabet = LETTERS * 3 + b"\x00" * 12 + bytes(range(128, 256)) + b"\n\n\n \r"
    vocab = vocabulary(rng, 300, 1, 8)
    paths = []
    for i in range(rng.randrange(3, 8)):
        raw = letters(rng, rng.randrange(2000, 20000), alphabet)
        words = b"".join(w + bytes([rng.choice([0, 0xe9, 0xc3, 0xa9, 0xff, 0x80])])
                         for w in rng.choices(vocab, k=rng.randrange(100, 2000)))
        paths.append(c.add("bytes%d.bin" % i, raw + words if i % 2 else words + raw))
    c.listing = lines(paths)
    return c


def filler(rng, count):
    """Words that fill none of the pools of the least memory."""
    return vocabulary(rng, count, 4, 9, first=b"abcdefghijklmnop")


def pool_exhausted(rng, sort, tree, where, length):
    """The least memory and more distinct words of one first letter and one
    length than its pool holds: the run fails in the middle of a large file
    (where "file") or in one of many small files in the middle of the list
    (where "list"); files follow the one that fails."""
    c = Corpus("pool-exhausted-in-%s-%d-letters-%s%s" % (where, length, sort, tree),
               ["1023", sort, tree], expect_exit=1)
    if length == 3:
        fill = [b"q" + bytes([a, b]) for a in LOWER for b in LOWER]
    else:
        fill = [b"q" + letters(rng, length - 1, LOWER) for _ in range(200)]
    rng.shuffle(fill)
    fill = [w.upper() if rng.random() < 0.3 else w for w in fill]
    other = filler(rng, 600) + [b"a", b"be", b"Zz"]
    paths = []
    if where == "file":
        for i in range(rng.randrange(1, 4)):
            paths.append(c.add("before%d.txt" % i, text(rng, other, rng.randrange(0, 400))))
        mixed = rng.choices(other, k=3 * len(fill))
        for w in fill:
            mixed.insert(rng.randrange(len(mixed) + 1), w)
        data = text(rng, other, rng.randrange(100, 3000)) + b" ".join(mixed) + b" " + \
            text(rng, other, rng.randrange(2000, 20000))
        paths.append(c.add("big.txt", data))
        for i in range(rng.randrange(1, 5)):
            paths.append(c.add("after%d.txt" % i, text(rng, other, rng.randrange(0, 400))))
    else:
        # Small files, then files of a few of those words each, so that the
        # word that fails has the ends of other files just before it.
        for i in range(rng.randrange(10, 60)):
            paths.append(c.add("f%03d.txt" % i, text(rng, other, rng.randrange(0, 80))))
        while fill:
            n = rng.randrange(1, 5)
            data = text(rng, other, rng.randrange(0, 3)) + b"\n".join(fill[:n]) + b"\n"
            del fill[:n]
            paths.append(c.add("g%03d.txt" % len(paths), data))
    c.listing = lines(paths)
    c.expect_stdout.append(b"\nQuorvander: Failure! Increment 'Memory for each Letter'")
    return c


def progress_after_carried_letters(rng, sort, tree):
    """The 1,048,576th word of the run is the third of a file of 256 bytes,
    words of 25 letters and a blank each. The file before it is a multiple
    of 64 bytes and is cut only after line feeds, so that with pieces of 64
    bytes this file begins a piece, whose cut leaves 12 letters open: the
    third word ends in the second piece, after the letters carried into it,
    and a 64th of the file is 4 bytes."""
    c = Corpus("progress-after-carried-letters-%s%s" % (sort, tree), ["4096", sort, tree])
    lead = b"a\n" * (PROGRESS_STEP - 3)
    lead += b" " * (-len(lead) % 64)
    small = b"".join(letters(rng, 25) + b" " for _ in range(10))[:256]
    c.listing = lines([c.add("lead.txt", lead), c.add("small.txt", small)])
    ends_at = 3 * 26 - 1  # the blank after the third word
    c.expect_stdout.append(b"; Word count: 1,048,576 of them 3 distinct; Done: %d/64\r"
                           % (64 * ends_at // len(small)))
    return c


def words_fill_the_block(rng, sort, tree):
    """So many distinct words of 9 letters that their text is a share of
    the block that the log's total real utilization shows, in a few files,
    repeated and in both cases."""
    c = Corpus("words-fill-the-block-%s%s" % (sort, tree), ["1023", sort, tree])
    distinct = set()
    while len(distinct) < 120000:
        distinct.add(letters(rng, 9, LOWER))
    words = sorted(distinct)
    words += rng.choices(words, k=len(words) // 5)
    rng.shuffle(words)
    words = [w.upper() if rng.random() < 0.2 else w for w in words]
    part = len(words) // 3 + 1
    c.listing = lines([c.add("part%d.txt" % i, b" ".join(words[i * part:(i + 1) * part]) + b"\n")
                       for i in range(3)])
    c.expect_log.append(b"(wordlist's words VS allocated block) memory utilization: %d/1000\n"
                        % (1000 * 9 * len(distinct) // BLOCK_AT_LEAST))
    return c


def exhausted_at_progress(rng, sort):
    """The word that finds no room is the 1,048,576th: its progress line
    comes before the failure."""
    c = Corpus("pool-exhausted-at-1048576-%sX" % sort, ["1023", sort, "X"], expect_exit=1)
    short = [bytes([a]) for a in LETTERS if a not in b"zZ"] * 8 + \
        [bytes([a, b]) for a in b"ab" for b in LETTERS]
    z = [b"z" + bytes([a, b]) for a in LOWER for b in LOWER]
    rng.shuffle(z)
    fits, failing = z[:THREE_LETTER_NODES_AT_LEAST], z[THREE_LETTER_NODES_AT_LEAST:]
    head = PROGRESS_STEP - 1 - len(fits)
    first = rng.randrange(0, 20000)
    words = rng.choices(short, k=head)
    for w in fits:
        words.insert(rng.randrange(len(words) + 1), w)
    seps = rng.choices(ONE_BYTE_SEPARATORS, k=len(words))
    body = b"".join(w + s for w, s in zip(words, seps))
    # The first `first` words (and their separators) are a file of their own.
    cut = sum(len(w) + len(s) for w, s in zip(words[:first], seps[:first]))
    tail = b" ".join(failing) + b"\n" + text(rng, short, rng.randrange(0, 50000), ONE_BYTE_SEPARATORS)
    paths = [c.add("first.txt", body[:cut]), c.add("large.txt", body[cut:] + tail),
             c.add("after.txt", text(rng, short, 300))]
    c.listing = lines(paths)
    c.expect_stdout += [b"; Word count: 1,048,576 of them ",
                        b"/64\r\nQuorvander: Failure! Increment 'Memory for each Letter'"]
    return c


def cant_open(rng, sort, tree, what, before=None):
    """A listed file that is missing, or a directory, in the middle of the
    list; with `before`, after that many files (past 64, it is not in the
    first batch of files that a parallel scan opens together)."""
    c = Corpus("cant-open-%s-%s%s%s" % (what, "" if before is None else "after-%d-" % before, sort, tree),
               ["4096", sort, tree], expect_exit=1)
    vocab = vocabulary(rng, 500)
    paths = [c.add("f%03d.txt" % i, text(rng, vocab, rng.randrange(0, 300)))
             for i in range(before if before is not None else rng.randrange(3, 60))]
    name = "missing.txt" if what == "missing" else "sub"
    if what == "directory":
        c.dirs.append("sub")
        c.add("sub/inside.txt", b"not read\n")
    paths.append(name)
    paths += [c.add("g%03d.txt" % i, text(rng, vocab, rng.randrange(0, 300)))
              for i in range(rng.randrange(1, 60))]
    c.listing = lines(paths)
    c.expect_stdout.append(b"Quorvander: Can't open file %s \n" % name.encode())
    return c


def read_error(rng, sort, tree):
    """The first read of a listed file in the middle of the list fails."""
    c = Corpus("read-error-%s%s" % (sort, tree), ["4096", sort, tree], expect_exit=1)
    vocab = vocabulary(rng, 500)
    paths = [c.add("f%03d.txt" % i, text(rng, vocab, rng.randrange(0, 300)))
             for i in range(rng.randrange(3, 40))]
    # Larger than a block of the one-thread reader or not.
    paths.append(c.add("broken.txt", text(rng, vocab, rng.choice([20, 3000, 20000]))))
    paths += [c.add("g%03d.txt" % i, text(rng, vocab, rng.randrange(0, 300)))
              for i in range(rng.randrange(1, 40))]
    c.listing = lines(paths)
    c.env = {"LD_PRELOAD": "@FAULT_SHIM@", "FAULT_READ": "broken.txt", "FAULT_FIRED": "faults.fired"}
    c.expect_stdout.append(b"Quorvander: Can't read file broken.txt \n")
    c.expect_files.append("faults.fired")
    return c


def fixed_table(with_shim):
    """Makers of corpora, each to be given a random generator of its own."""
    table = []
    for sort in "ABCD":
        for tree in "XY":
            table.append(lambda r, s=sort, t=tree: small_files(r, s, t))
    table += [
        lambda r: large_file(r, "C", "Y"),
        lambda r: letter_runs(r, "D", "X", True),
        lambda r: letter_runs(r, "B", "Y", False),
        lambda r: line_ends(r, "A", "X"),
        lambda r: line_ends(r, "D", "Y"),
        lambda r: high_bytes(r, "B", "X"),
        lambda r: high_bytes(r, "C", "Y"),
        lambda r: exhausted_at_progress(r, "D"),
        lambda r: cant_open(r, "D", "X", "missing"),
        lambda r: cant_open(r, "B", "Y", "directory"),
    ]
    for tree in "XY":
        for where in ["file", "list"]:
            for length, sort in [(3, "D"), (31, "C")]:
                table.append(lambda r, t=tree, w=where, n=length, s=sort:
                             pool_exhausted(r, s, t, w, n))
    if with_shim:
        table += [lambda r: read_error(r, "D", "X"), lambda r: read_error(r, "A", "Y")]
    # Rows added later come last, so that the corpora of those before stay the same.
    table += [lambda r: cant_open(r, "C", "X", "missing", before=65),
              lambda r: progress_after_carried_letters(r, "D", "X"),
              lambda r: words_fill_the_block(r, "B", "X")]
    return table


def random_corpus(rng, with_shim):
    shapes = [
        (6, lambda: small_files(rng, *methods(rng))),
        (1, lambda: large_file(rng, *methods(rng))),
        (3, lambda: letter_runs(rng, *methods(rng), rng.random() < 0.3)),
        (3, lambda: line_ends(rng, *methods(rng))),
        (3, lambda: high_bytes(rng, *methods(rng))),
        (4, lambda: pool_exhausted(rng, *methods(rng), rng.choice(["file", "list"]),
                                   rng.choice([3, 31]))),
        (1, lambda: exhausted_at_progress(rng, rng.choice("ABCD"))),
        (2, lambda: cant_open(rng, *methods(rng), rng.choice(["missing", "directory"]))),
    ]
    if with_shim:
        shapes.append((2, lambda: read_error(rng, *methods(rng))))
    pick = rng.choices([s for _, s in shapes], weights=[w for w, _ in shapes])[0]
    return pick()


# ---- runs ----

def run(program, corpus, threads, fault_shim, scratch):
    """One run in a fresh working directory: (exit code, {name: bytes}),
    the names being "exit", "stdout", "stderr" and the files left."""
    workdir = tempfile.mkdtemp(prefix="run-", dir=scratch)
    try:
        corpus.make(workdir)
        env = dict(os.environ, QUORVANDER_THREADS=str(threads))
        for name, value in corpus.env.items():
            env[name] = value.replace("@FAULT_SHIM@", fault_shim or "")
        if "LD_PRELOAD" in corpus.env:
            # AddressSanitizer will not start when a preloaded library comes before its runtime.
            env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                         "verify_asan_link_order=0"]))
        try:
            proc = subprocess.run([program, "list", "words.txt"] + corpus.params, cwd=workdir,
                                  env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
            code, out, err = proc.returncode, proc.stdout, proc.stderr
        except subprocess.TimeoutExpired as e:
            code, out, err = "killed after %d s" % RUN_TIMEOUT, e.stdout or b"", e.stderr or b""
        # The advice for a relative path names the working directory.
        left = {"exit": str(code).encode(), "stdout": mask(out),
                "stderr": err.replace(workdir.encode(), b"WORKDIR")}
        for root, dirs, files in os.walk(workdir):
            for d in dirs:
                left["dir " + os.path.relpath(os.path.join(root, d), workdir)] = b""
            for f in files:
                path = os.path.join(root, f)
                with open(path, "rb") as fh:
                    data = fh.read()
                name = os.path.relpath(path, workdir)
                left["file " + name] = mask(data) if name == "Quorvander.LOG" else data
        return code, left
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def differences(want, got):
    out = []
    for name in sorted(set(want) | set(got)):
        if name not in got:
            out.append("%s: left by the one-thread run only" % name)
        elif name not in want:
            out.append("%s: not left by the one-thread run" % name)
        elif want[name] != got[name]:
            a, b = want[name], got[name]
            i = first_difference(a, b)
            out.append("%s differs at byte %d (%d bytes against %d):\n      1 thread: %r\n      here:     %r"
                       % (name, i, len(a), len(b), a[max(0, i - 40):i + 80], b[max(0, i - 40):i + 80]))
    return out


def expectation_problems(corpus, code, left):
    problems = []
    if code != corpus.expect_exit:
        problems.append("exit code %s, the corpus is made for %d" % (code, corpus.expect_exit))
    for text_ in corpus.expect_stdout:
        if text_ not in left["stdout"]:
            problems.append("the console output lacks %r" % text_)
    for name in corpus.expect_files:
        if "file " + name not in left:
            problems.append("%s was not left" % name)
    for text_ in corpus.expect_log:
        if text_ not in left.get("file Quorvander.LOG", b""):
            problems.append("Quorvander.LOG lacks %r" % text_)
    # Standard error carries a failure's reason, one line naming its file,
    # and at most one line of what to do next.
    if code == 0 and left["stderr"]:
        problems.append("stderr: %r" % left["stderr"][-2000:])
    if code != 0 and code != 13 and left["stderr"].count(b"\n") > 2:
        problems.append("stderr: %r" % left["stderr"][-2000:])
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--small-pieces", required=True)
    ap.add_argument("--fault-shim", help="the library whose FAULT_READ makes a read fail")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--random", type=int, metavar="N", help="N corpora of random shapes")
    ap.add_argument("--only", help="the one corpus of the fixed table to run")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    args = ap.parse_args()
    programs = {"Quorvander": os.path.abspath(args.program),
                "Quorvander-small-pieces": os.path.abspath(args.small_pieces)}
    shim = os.path.abspath(args.fault_shim) if args.fault_shim else None
    if shim is None:
        print("no --fault-shim: the read-error corpora are left out")

    # (corpus, [(program name, thread count)]), the one-thread reference not included.
    plan = []
    if args.random is not None:
        for k in range(args.random):
            rng = random.Random(args.seed + k)
            corpus = random_corpus(rng, shim is not None)
            counts = rng.sample(range(2, 17), 2)
            corpus.replay = "--random 1 --seed %d" % (args.seed + k)
            plan.append((corpus, [(p, t) for p in programs for t in counts]))
    else:
        for i, maker in enumerate(fixed_table(shim is not None)):
            corpus = maker(random.Random("%d/%d" % (args.seed, i)))
            corpus.replay = "--seed %d --only %s" % (args.seed, corpus.name)
            plan.append((corpus, [(p, t) for p in programs for t in THREAD_COUNTS]))
        if args.only:
            plan = [entry for entry in plan if entry[0].name == args.only]
            if not plan:
                print("FAIL no corpus %r in the table" % args.only)
                return 1

    scratch = tempfile.mkdtemp(prefix="quorvander-threads-")
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            # The largest corpora first, so that they do not come last.
            order = sorted(range(len(plan)), key=lambda i: -plan[i][0].size())
            futures = {}
            for i in order:
                corpus, runs = plan[i]
                futures[(i, "Quorvander", 1)] = pool.submit(run, programs["Quorvander"], corpus, 1,
                                                            shim, scratch)
                for name, threads in runs:
                    futures[(i, name, threads)] = pool.submit(run, programs[name], corpus, threads,
                                                              shim, scratch)
            failed = 0
            for i, (corpus, runs) in enumerate(plan):
                code, want = futures[(i, "Quorvander", 1)].result()
                label = "%s (%d files, %d bytes; replay with %s)" % (
                    corpus.name, len(corpus.files), corpus.size(), corpus.replay)
                problems = ["Quorvander with 1 thread: " + p
                            for p in expectation_problems(corpus, code, want)]
                for name, threads in runs:
                    _, got = futures[(i, name, threads)].result()
                    problems += ["%s with %d threads: %s" % (name, threads, d)
                                 for d in differences(want, got)]
                if problems:
                    failed += 1
                    print("FAIL %s" % label)
                    for p in problems:
                        print("  " + p)
                else:
                    print("ok %s: exit %s, the same with %s" % (
                        corpus.name, code, ", ".join("%s %d" % r for r in runs)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d of %d corpora differ" % (failed, len(plan)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
