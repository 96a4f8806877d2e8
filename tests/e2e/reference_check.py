#!/usr/bin/env python3
"""Checks whole runs against an independent model of the word rule.

Generates a few corpora (random bytes, mixed-case text, long letter runs,
CR and CR LF line ends), runs the program over each in both tree methods,
and compares the sorted word list and the word, line and distinct counts
of the log record with those of a plain set-based model.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from word_rule import words as words_of  # noqa: E402

LETTERS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def model(files):
    """Words of 1 to 31 letters, lower-cased, each completed by a byte after it."""
    words, lines, distinct = 0, 0, set()
    for data in files:
        lines += data.count(b"\n")
        for word, _ in words_of(data):
            words += 1
            distinct.add(word)
    return words, lines, sorted(distinct)


def corpus(kind, rng):
    if kind == "random-bytes":
        return [bytes(rng.getrandbits(8) for _ in range(rng.randrange(1, 40000))) for _ in range(3)]
    if kind == "mixed-case-text":
        vocab = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                         for _ in range(rng.randrange(1, 12))) for _ in range(3000)]
        out = []
        for _ in range(4):
            parts = []
            for _ in range(rng.randrange(1000, 20000)):
                parts.append(rng.choice(vocab))
                parts.append(rng.choice([" ", ", ", ". ", "\n", "\r\n", "'", "-", "9", "\xe9"]))
            out.append("".join(parts).encode("latin-1"))
        return out
    if kind == "long-letter-runs":
        out = []
        for _ in range(3):
            parts = []
            for _ in range(3000):
                n = rng.choice([1, 2, 29, 30, 31, 32, 33, 100, rng.randrange(1, 70)])
                parts.append(bytes(rng.choice(LETTERS) for _ in range(n)))
                parts.append(rng.choice([b" ", b"\n", b"\x00", b"\xff", b"_"]))
            parts.append(bytes(rng.choice(LETTERS) for _ in range(rng.randrange(0, 40))))
            out.append(b"".join(parts))
        return out
    if kind == "cr-line-ends":
        return [b"one two\rthree\rfour\r", b"Alpha\r\nBeta\r\nGAMMA\r\n", b"x\ry\r\nz\n"]
    raise ValueError(kind)


def run_one(program, wine, files, tree, workdir):
    names = []
    for i, data in enumerate(files):
        name = "f%d.txt" % i
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(data)
        names.append(name)
    with open(os.path.join(workdir, "list"), "w") as f:
        f.write("".join(n + "\n" for n in names))
    cmd = (["wine", program] if wine else [program]) + ["list", "out", "4096", "D", tree]
    r = subprocess.run(cmd, cwd=workdir, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    with open(os.path.join(workdir, "out"), "rb") as f:
        out = f.read()
    with open(os.path.join(workdir, "Quorvander.LOG"), "rb") as f:
        log = f.read().replace(b"\r\n", b"\n")
    os.remove(os.path.join(workdir, "Quorvander.LOG"))
    return r.returncode, out, log


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--wine", action="store_true")
    args = ap.parse_args()
    failures = 0
    rng = random.Random(20261222)
    for kind in ["random-bytes", "mixed-case-text", "long-letter-runs", "cr-line-ends"]:
        files = corpus(kind, rng)
        words, lines, distinct = model(files)
        expected_list = b"".join(w + b"\r\n" for w in distinct)
        for tree in ["X", "Y"]:
            with tempfile.TemporaryDirectory(prefix="quorvander-ref-") as d:
                code, out, log = run_one(os.path.abspath(args.program), args.wine, files, tree, d)
            problems = []
            if code != 0:
                problems.append("exit code %d" % code)
            if out != expected_list:
                problems.append("word list differs (%d bytes, expected %d)" % (len(out), len(expected_list)))
            counts = "Word count: {:,} of them {:,} distinct\n".format(words, len(distinct)).encode()
            if counts not in log:
                problems.append("log lacks %r" % counts)
            if ("Number Of Lines: %d\n" % lines).encode() not in log:
                problems.append("log lacks the line count %d" % lines)
            print("%s %s tree %s: %d words, %d distinct, %d lines" % (
                "FAIL" if problems else "ok", kind, tree, words, len(distinct), lines))
            for p in problems:
                print("  " + p)
            failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
