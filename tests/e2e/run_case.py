#!/usr/bin/env python3
"""Runs one end-to-end case against a Quorvander program and compares, byte
for byte, its exit code, its console output and the files it leaves.

A case is a folder:
  cmd            the parameters, one per line (an empty line is an empty
                 parameter); a missing file means no parameters at all
  input/         copied into a fresh working directory before the run
  setup.sh       optional, run in the working directory before the run
  expected/exit  the exit code
  expected/stdout
  expected/files/NAME   every file named here must exist after the run with
                        these bytes; a file named NAME.absent must not exist
  check.sh       optional, run in the working directory after the run; a
                 non-zero exit fails the case

Time figures (seconds and per-second rates) are masked in stdout and in
Quorvander.LOG. For the Windows program, whose console and log are in text
mode, CR LF is turned back into LF in those two before comparing.

With --update the expected files are written from the run instead.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

MASKS = [
    (re.compile(rb"(Time for (?:making|sorting) unsorted wordlist: )\d+( second\(s\))"), rb"\1#\2"),
    (re.compile(rb"(Bytes per second performance: )[\d,]+B/s"), rb"\1#B/s"),
    (re.compile(rb"(Words per second performance: )[\d,]+W/s"), rb"\1#W/s"),
]
TEXT_MODE_FILES = {"Quorvander.LOG"}


def mask(data):
    for pattern, repl in MASKS:
        data = pattern.sub(repl, data)
    return data


def read_params(case):
    path = os.path.join(case, "cmd")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        text = f.read().decode()
    if text == "":
        return []
    if text.endswith("\n"):
        text = text[:-1]
    return text.split("\n")


def run(program, wine, case, workdir, timeout):
    params = read_params(case)
    cmd = (["wine", program] if wine else [program]) + params
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    proc = subprocess.run(cmd, cwd=workdir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=timeout, env=env)
    code = proc.returncode
    if code < 0:
        code = 128 - code
    return code, proc.stdout, proc.stderr


def normalize(name, data, wine):
    if wine and (name == "stdout" or name in TEXT_MODE_FILES):
        data = data.replace(b"\r\n", b"\n")
    if name == "stdout" or name in TEXT_MODE_FILES:
        data = mask(data)
    return data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--wine", action="store_true")
    ap.add_argument("--update", action="store_true")
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("case")
    args = ap.parse_args()
    case = os.path.abspath(args.case)
    program = os.path.abspath(args.program)

    with tempfile.TemporaryDirectory(prefix="quorvander-e2e-") as workdir:
        inputs = os.path.join(case, "input")
        if os.path.isdir(inputs):
            shutil.copytree(inputs, workdir, dirs_exist_ok=True, symlinks=True)
        setup = os.path.join(case, "setup.sh")
        if os.path.exists(setup):
            subprocess.run(["bash", setup], cwd=workdir, check=True)
        code, out, err = run(program, args.wine, case, workdir, args.timeout)

        expected = os.path.join(case, "expected")
        if args.update:
            return update(expected, workdir, code, out)
        failures = compare(expected, workdir, code, out, args.wine)
        check = os.path.join(case, "check.sh")
        if os.path.exists(check):
            env = dict(os.environ, QUORVANDER_EXIT=str(code), QUORVANDER_WINE="1" if args.wine else "")
            r = subprocess.run(["bash", check], cwd=workdir, env=env)
            if r.returncode != 0:
                failures.append("check.sh failed")
    if failures:
        print("FAIL %s" % os.path.basename(case))
        for f in failures:
            print("  " + f)
        if err:
            print("  stderr: %r" % err[-2000:])
        return 1
    print("ok %s" % os.path.basename(case))
    return 0


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def compare(expected, workdir, code, out, wine):
    failures = []
    with open(os.path.join(expected, "exit")) as f:
        want_code = int(f.read().strip())
    if code != want_code:
        failures.append("exit code %d, expected %d" % (code, want_code))
    with open(os.path.join(expected, "stdout"), "rb") as f:
        want = f.read()
    got = normalize("stdout", out, wine)
    if got != want:
        i = first_difference(got, want)
        failures.append("stdout differs at byte %d: got %r expected %r" % (i, got[max(0, i - 40):i + 80], want[max(0, i - 40):i + 80]))
    files = os.path.join(expected, "files")
    if os.path.isdir(files):
        for name in sorted(os.listdir(files)):
            if name.endswith(".absent"):
                target = name[: -len(".absent")]
                if os.path.lexists(os.path.join(workdir, target)):
                    failures.append("%s exists, expected none" % target)
                continue
            path = os.path.join(workdir, name)
            if not os.path.exists(path):
                failures.append("%s missing" % name)
                continue
            with open(os.path.join(files, name), "rb") as f:
                want = f.read()
            with open(path, "rb") as f:
                got = normalize(name, f.read(), wine)
            if got != want:
                i = first_difference(got, want)
                failures.append("%s differs at byte %d: got %r expected %r" % (name, i, got[max(0, i - 40):i + 80], want[max(0, i - 40):i + 80]))
    return failures


def update(expected, workdir, code, out):
    os.makedirs(expected, exist_ok=True)
    with open(os.path.join(expected, "exit"), "w") as f:
        f.write("%d\n" % code)
    with open(os.path.join(expected, "stdout"), "wb") as f:
        f.write(normalize("stdout", out, False))
    files = os.path.join(expected, "files")
    if os.path.isdir(files):
        for name in os.listdir(files):
            if name.endswith(".absent"):
                continue
            src = os.path.join(workdir, name)
            if os.path.exists(src):
                with open(src, "rb") as f:
                    data = normalize(name, f.read(), False)
                with open(os.path.join(files, name), "wb") as f:
                    f.write(data)
    print("updated %s (exit %d)" % (os.path.basename(os.path.dirname(expected)), code))
    return 0


if __name__ == "__main__":
    sys.exit(main())
