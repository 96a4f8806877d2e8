#!/usr/bin/env python3
"""console_output_wine_test.py QUORVANDER.EXE: OutFile the file that the
Windows program's standard output or standard error goes to is refused as
"it is where the console output goes", whether a Unix shell made the
redirection (Wine's handle then tells no volume) or cmd did (it holds the
file without sharing its writing). The run ends with exit code 1, the
console's lines in the file stay whole and no temporary file is left.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tool_checks import report  # noqa: E402

LIMIT = 120  # seconds
LAST_LINES = b"Flushing unsorted words ...\nQuorvander: Can't create file out \n"
REFUSAL = b"Quorvander: cannot create 'out': it is where the console output goes\n"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def run(program, folder, how):
    """Standard output (or standard error, for "2>") into out, by a Unix
    redirection or by cmd's; what the run said on the other stream."""
    env = dict(os.environ, WINEDEBUG="-all")
    args = ["list", "out", "16"]
    if how.startswith("cmd"):
        line = " ".join([windows_path(program)] + args + [how.split()[1], "out"])
        proc = subprocess.run(["wine", "cmd", "/c", line], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=LIMIT)
    else:
        with open(os.path.join(folder, "out"), "wb") as out:
            streams = {"stdout": out, "stderr": subprocess.PIPE} if how == ">" else \
                {"stdout": subprocess.PIPE, "stderr": out}
            proc = subprocess.run(["wine", program] + args, cwd=folder, stdin=subprocess.DEVNULL,
                                  env=env, timeout=LIMIT, **streams)
    return proc.returncode, (proc.stderr if how in (">", "cmd >") else proc.stdout) or b""


def main():
    program = os.path.abspath(sys.argv[1])
    problems = []
    for how in (">", "2>", "cmd >", "cmd 2>"):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "a.txt"), "wb") as f:
                f.write(b"hello world\n")
            with open(os.path.join(folder, "list"), "wb") as f:
                f.write(b"a.txt\n")
            code, other = run(program, folder, how)
            with open(os.path.join(folder, "out"), "rb") as f:
                into = f.read().replace(b"\r\n", b"\n")
            other = other.replace(b"\r\n", b"\n")
            console, errors = (into, other) if how.endswith(" >") or how == ">" else (other, into)
            label = "OutFile out, %s out" % how
            if code != 1:
                problems.append("%s: exit code %d, expected 1" % (label, code))
            if errors != REFUSAL:
                problems.append("%s: standard error %r" % (label, errors))
            if not console.startswith(b"Quorvander(Fast") or not console.endswith(LAST_LINES):
                problems.append("%s: the console's lines are not whole: %r" % (label, console[-300:]))
            left = [n for n in os.listdir(folder) if "unfinished" in n]
            if left:
                problems.append("%s: %s is left" % (label, left[0]))
    return report(problems, "OutFile where the console output goes is refused, however it was redirected")


if __name__ == "__main__":
    sys.exit(main())
