#!/usr/bin/env python3
"""file_names_test.py [--wine] QUORVANDER: files are opened by the names
they are given, on both systems.

The lists are UTF-8, one with a byte-order mark and one without, and name
files whose names are outside the ANSI code page (Greek and CJK), files
named like reserved Windows devices with an extension (aux.c by absolute
path, con.txt, nul.h, com1.c and lpt1.txt by relative and rooted paths,
with "." and ".." and doubled separators in between) and one file by
Windows-1252 bytes, which are not UTF-8 (Windows takes them in the ANSI
code page; on Linux they are that file's name as it is). One run takes a
list whose own name is Greek, the other writes a word list whose name is
Greek and CJK. Each run must end with exit code 0, nothing on standard
error and the word list of all the files, byte for byte.

Under Wine the Windows forms of the paths are listed (Z:\\... for an
absolute one, backslashes), and the ANSI code page is Windows-1252.
"""
import argparse
import os
import subprocess
import sys
import tempfile

GREEK_CJK = "λέξεις-日本.txt"
LIST_NAME = "κατάλογος.txt"
OUTPUT_NAME = "λέξεις-έξοδος-日本.txt"
ANSI_NAME = "café.txt"
LIMIT = 120  # seconds; a program stuck on a device is killed and fails

CONTENTS = {
    GREEK_CJK: b"alpha beta\n",
    "drivers/aux.c": b"gamma\n",
    "con.txt": b"delta\n",
    "drivers/nul.h": b"epsilon\n",
    "com1.c": b"zeta\n",
    "drivers/lpt1.txt": b"iota\n",
}
ANSI_CONTENT = b"eta\n"
EXPECTED = b"".join(w + b"\r\n" for w in
                    [b"alpha", b"beta", b"delta", b"epsilon", b"eta", b"gamma", b"iota", b"zeta"])


def make_fixture(folder, wine):
    os.mkdir(os.path.join(folder, "drivers"))
    for name, data in CONTENTS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    # Wine shows the UTF-8 name "café.txt" to the program as L"café.txt",
    # which the Windows-1252 bytes of the list turn into too.
    ansi_on_disk = ANSI_NAME.encode() if wine else ANSI_NAME.encode("cp1252")
    with open(os.path.join(folder.encode(), ansi_on_disk), "wb") as f:
        f.write(ANSI_CONTENT)
    root, sep = ("Z:" + folder.replace("/", "\\"), "\\") if wine else (folder, "/")
    lines = [GREEK_CJK.encode(),
             sep.join([root, "drivers", "aux.c"]).encode(),
             b"con.txt",
             sep.join(["drivers", "..", "drivers", ".", "nul.h"]).encode(),
             (folder + "/com1.c").encode(),
             b"drivers//lpt1.txt",
             ANSI_NAME.encode("cp1252")]
    text = b"".join(line + b"\n" for line in lines)
    with open(os.path.join(folder, LIST_NAME), "wb") as f:
        f.write(text)
    with open(os.path.join(folder, "bom-list.txt"), "wb") as f:
        f.write(b"\xef\xbb\xbf" + text)


def run(program, wine, folder, params, output):
    cmd = (["wine", program] if wine else [program]) + params
    # Wine maps UTF-8 names of files and parameters only in a UTF-8 locale.
    env = dict(os.environ, LC_ALL="C.UTF-8", WINEDEBUG="-all")
    try:
        proc = subprocess.run(cmd, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        return ["%s: no exit within %d s (a device opened?)" % (params, LIMIT)]
    failures = []
    if proc.returncode != 0:
        failures.append("%s: exit code %d, expected 0" % (params, proc.returncode))
    if proc.stderr:
        failures.append("%s: standard error %r, expected nothing" % (params, proc.stderr[-500:]))
    path = os.path.join(folder, output)
    if not os.path.exists(path):
        failures.append("%s: no word list %s" % (params, output))
    else:
        with open(path, "rb") as f:
            got = f.read()
        if got != EXPECTED:
            failures.append("%s: word list %r, expected %r" % (params, got, EXPECTED))
    if failures:
        failures.append("console: %r" % proc.stdout[-1500:])
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine", action="store_true")
    ap.add_argument("program")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    failures = []
    with tempfile.TemporaryDirectory(prefix="quorvander-names-") as folder:
        folder = os.path.realpath(folder)
        make_fixture(folder, args.wine)
        failures += run(program, args.wine, folder, [LIST_NAME, "out.txt"], "out.txt")
        failures += run(program, args.wine, folder, ["bom-list.txt", OUTPUT_NAME], OUTPUT_NAME)
    for failure in failures:
        print("FAIL " + failure)
    if failures:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
