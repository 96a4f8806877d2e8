#!/usr/bin/env python3
"""error_stream_output_test.py QUORVANDER: OutFile the file that standard
error goes to (`Quorvander list out 2048 2>>out`), under its own name or
another name of the same file: refused as where the console output goes,
exit 1, and the file keeps what it held, the refusal appended to it."""
import os
import subprocess
import sys
import tempfile

from tool_checks import report

OLD = b"an older list\r\n"
CONSOLE_END = b"Flushing unsorted words ...\nQuorvander: Can't create file %s \n"
REASON = b"Quorvander: cannot create '%s': it is where the console output goes\n"

# (name, OutFile, the name that standard error is opened by)
ROWS = [
    ("the same name", "out", "out"),
    ("a hard link", "link", "out"),
]


def refused(program, folder, outfile, stderr_name):
    """Runs with standard error appended to stderr_name; a problem or None."""
    err_path = os.path.join(folder, stderr_name)
    with open(err_path, "wb") as f:
        f.write(OLD)
    if outfile != stderr_name:
        os.link(err_path, os.path.join(folder, outfile))
    with open(err_path, "ab") as err:
        proc = subprocess.run([program, "list", outfile, "2048"], cwd=folder, stdout=subprocess.PIPE,
                              stderr=err, timeout=60)
    with open(err_path, "rb") as f:
        held = f.read()
    name = outfile.encode()
    if proc.returncode != 1 or held != OLD + REASON % name or not proc.stdout.endswith(CONSOLE_END % name):
        return "exit code %d, the file holds %r, the console ends %r" % (
            proc.returncode, held[:200], proc.stdout[-80:])
    return None


def main():
    program = os.path.abspath(sys.argv[1])
    problems = []
    for name, outfile, stderr_name in ROWS:
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "a.txt"), "wb") as f:
                f.write(b"some words in a file\n")
            with open(os.path.join(folder, "list"), "wb") as f:
                f.write(b"a.txt\n")
            problem = refused(program, folder, outfile, stderr_name)
            if problem:
                problems.append("%s: %s" % (name, problem))
    return report(problems, "OutFile the file of standard error is refused and kept")


if __name__ == "__main__":
    sys.exit(main())
