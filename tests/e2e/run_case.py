#!/usr/bin/env python3
"""Runs one end-to-end case against a Quorvander program and compares, byte
for byte, its exit code, its console output and the files it leaves.

A case is a folder:
  cmd            the parameters, one per line (an empty line is an empty
                 parameter); a missing file means no parameters at all
  inputs         optional, names of folders under tests/e2e/inputs/, one per
                 line, copied in that order into a fresh working directory
  input/         copied into the working directory after them, so its files
                 take the place of shared ones of the same name
  setup.sh       optional, run in the working directory before the run; its
                 exit code 77 skips the case (a fixture this machine cannot
                 make), any other non-zero one fails it
  stdin          optional, one line naming a file of the working directory
                 (after setup.sh; filled like the templates of a table),
                 whose bytes reach the program through a pipe on its
                 standard input; without it standard input is empty
  env            optional, NAME=VALUE lines added to the environment of the
                 program (not of setup.sh or check.sh), filled like the
                 templates of a table (below); @FAULT_SHIM@ in a
                 value is the library given with --fault-shim, which makes
                 chosen file operations fail (tests/e2e/faults/fault_shim.c)
  timeout        optional, the seconds the run may take before it is killed
                 and the case fails (600 when missing)
  expected/exit  the exit code
  expected/stdout
  expected/stderr  optional: standard error, byte for byte (the Linux
                 program's; expected/stderr.windows, when there is one, is
                 the Windows program's, whose reasons are the system's own)
  expected/files/NAME   every file named here must exist after the run with
                        these bytes; a file named NAME.absent must not exist
  check.sh       optional, run in the working directory after the run, also
                 after a run that timed out; a non-zero exit fails the case
  variants       optional, makes the folder a table of runs (see below)
  slow, linux-only, windows-only   empty marker files read by
                 tests/CMakeLists.txt: the case gets the label slow, is not
                 run under Wine, or is run only under Wine

A table holds runs that differ only in a few values. Its file variants is a
JSON object that maps each variant's name to its values, for instance
  {"dev-null": {"DEVICE": "/dev/null"},
   "far-too-large": {"cmd": ["list", "out", "99999999999999999999", "A"]}}
"cmd" gives that variant's parameters in place of the cmd file. Any other
value replaces {{NAME}} in cmd, env, stdin, expected/exit, expected/stdout,
expected/stderr and expected/files/*, and is in the environment of setup.sh
and check.sh. A value is a string, or a block of lines: a list of strings,
or {"file": PATH} for the lines of a file of the case folder. A line that
holds nothing but the name of a block gives way to the block's lines (to no
line for an empty list); elsewhere a block is its lines joined by line
feeds. A name left in braces with no value fails the variant. --variant
NAME runs one variant (each is a test of its own); without it every
variant is run.

Time figures (seconds and per-second rates) are masked in stdout and in
Quorvander.LOG, and the process id in the name of a temporary word list
("out.Quorvander-unfinished-PID") in stderr. No such temporary file may be
left anywhere in the working directory after a run. For the Windows program, whose console and log are in text
mode, CR LF is turned back into LF in those two before comparing.

--threads 1,2,8 runs the case once for each thread count, with
QUORVANDER_THREADS set to it (an env file of the case has the last word),
and every run must give the expected bytes.

With --update the expected files are written from the run instead (not for
a table, whose expected files are templates).
"""
import argparse
import json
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
SHARED_INPUTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "inputs")
DEFAULT_TIMEOUT = 600
SKIPPED = 77
PLACEHOLDER = re.compile(rb"\{\{([A-Za-z_][A-Za-z0-9_]*)\}\}")
BLOCK_LINE = re.compile(rb"(?<![^\n])\{\{([A-Za-z_][A-Za-z0-9_]*)\}\}(\n|\Z)")
TEMPORARY = re.compile(rb"(Quorvander-unfinished-)\d+")


class CaseError(Exception):
    pass


def mask(data):
    for pattern, repl in MASKS:
        data = pattern.sub(repl, data)
    return data


def fill(data, values):
    """Replaces every {{NAME}} in the bytes `data` by its value."""
    values = values or {}
    def whole_lines(m):
        block = values.get(m.group(1).decode())
        if not isinstance(block, list):
            return m.group(0)
        lines = [line.encode() for line in block]
        return b"".join(line + b"\n" for line in lines) if m.group(2) else b"\n".join(lines)
    data = BLOCK_LINE.sub(whole_lines, data)
    def value(m):
        name = m.group(1).decode()
        if name not in values:
            raise CaseError("no value for {{%s}}" % name)
        return text_of(values[name]).encode()
    return PLACEHOLDER.sub(value, data)


def text_of(value):
    return "\n".join(value) if isinstance(value, list) else value


def read_lines(path):
    with open(path, "rb") as f:
        text = f.read().decode()
    if text == "":
        return []
    if text.endswith("\n"):
        text = text[:-1]
    return text.split("\n")


def read_params(case, variant):
    if variant is not None and variant.cmd is not None:
        return variant.cmd
    path = os.path.join(case, "cmd")
    if not os.path.exists(path):
        return []
    params = read_lines(path)
    if variant is not None:
        params = [fill(p.encode(), variant.values).decode() for p in params]
    return params


class Variant:
    def __init__(self, name, entry, case):
        if not isinstance(entry, dict):
            raise CaseError("variant %s is not an object" % name)
        self.name = name
        self.cmd = None
        self.values = {}
        for key, val in entry.items():
            if key == "cmd":
                if not isinstance(val, list) or not all(isinstance(p, str) for p in val):
                    raise CaseError("variant %s: cmd is not a list of strings" % name)
                self.cmd = val
            elif not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", key):
                raise CaseError("variant %s: %s is not a name" % (name, key))
            elif isinstance(val, str):
                self.values[key] = val
            elif isinstance(val, list) and all(isinstance(line, str) for line in val):
                self.values[key] = val
            elif isinstance(val, dict) and list(val) == ["file"] and isinstance(val["file"], str):
                path = os.path.join(case, val["file"])
                if not os.path.isfile(path):
                    raise CaseError("variant %s: %s names no file of the case" % (name, key))
                self.values[key] = read_lines(path)
            else:
                raise CaseError("variant %s: %s is no string and no block of lines" % (name, key))


def read_variants(case):
    path = os.path.join(case, "variants")
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        table = json.loads(f.read().decode())
    if not isinstance(table, dict) or not table:
        raise CaseError("variants is not a JSON object of variants")
    return [Variant(name, entry, case) for name, entry in table.items()]


def case_timeout(case):
    path = os.path.join(case, "timeout")
    if not os.path.exists(path):
        return DEFAULT_TIMEOUT
    with open(path) as f:
        return float(f.read().strip())


def copy_inputs(case, workdir):
    path = os.path.join(case, "inputs")
    shared = read_lines(path) if os.path.exists(path) else []
    for name in shared:
        folder = os.path.join(SHARED_INPUTS, name)
        if not name or not os.path.isdir(folder):
            raise CaseError("inputs names %r, which is no folder in %s" % (name, SHARED_INPUTS))
        shutil.copytree(folder, workdir, dirs_exist_ok=True, symlinks=True)
    own = os.path.join(case, "input")
    if os.path.isdir(own):
        shutil.copytree(own, workdir, dirs_exist_ok=True, symlinks=True)


def case_env(case, fault_shim, values):
    path = os.path.join(case, "env")
    if not os.path.exists(path):
        return {}
    with open(path, "rb") as f:
        text = fill(f.read(), values).decode()
    env = {}
    for line in text.split("\n"):
        if not line:
            continue
        name, _, value = line.partition("=")
        if "@FAULT_SHIM@" in value:
            if not fault_shim:
                raise CaseError("env needs the library of --fault-shim")
            value = value.replace("@FAULT_SHIM@", os.path.abspath(fault_shim))
        env[name] = value
    if "LD_PRELOAD" in env:
        # AddressSanitizer will not start when a preloaded library comes before its runtime.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                     "verify_asan_link_order=0"]))
    return env


def read_stdin(case, workdir, values):
    path = os.path.join(case, "stdin")
    if not os.path.exists(path):
        return b""
    lines = read_lines(path)
    if len(lines) != 1:
        raise CaseError("stdin does not name one file")
    with open(os.path.join(workdir, fill(lines[0].encode(), values).decode()), "rb") as f:
        return f.read()


def run(program, wine, params, workdir, timeout, extra_env=None, stdin=b""):
    """Returns (exit code, stdout, stderr); the exit code is None when the
    run was killed for taking longer than `timeout` seconds."""
    cmd = (["wine", program] if wine else [program]) + params
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env.update(extra_env or {})
    try:
        proc = subprocess.run(cmd, cwd=workdir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              input=stdin, timeout=timeout, env=env)
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or b"", e.stderr or b""
    code = proc.returncode
    if code < 0:
        code = 128 - code
    return code, proc.stdout, proc.stderr


def normalize(name, data, wine):
    if wine and (name == "stdout" or name in TEXT_MODE_FILES):
        data = data.replace(b"\r\n", b"\n")
    if name == "stdout" or name in TEXT_MODE_FILES:
        data = mask(data)
    if name == "faults.fired":
        data = TEMPORARY.sub(rb"\1PID", data)
    return data


def run_case(args, case, program, variant):
    """Runs the case, or one variant of a table, once for each thread count
    asked for; returns 0, 1 or SKIPPED."""
    label = os.path.basename(case) + ("" if variant is None else "." + variant.name)
    results = []
    for threads in args.threads or [None]:
        run_label = label if threads is None else "%s [%s threads]" % (label, threads)
        try:
            results.append(run_in_workdir(args, case, program, variant, run_label, threads))
        except CaseError as e:
            print("FAIL %s\n  %s" % (run_label, e))
            results.append(1)
    if 1 in results:
        return 1
    return SKIPPED if SKIPPED in results else 0


def run_in_workdir(args, case, program, variant, label, threads):
    # Templates are filled for every variant, so that a name without a value fails it.
    values = None if variant is None else variant.values
    timeout = args.timeout if args.timeout is not None else case_timeout(case)
    failures = []
    err = b""
    with tempfile.TemporaryDirectory(prefix="quorvander-e2e-") as workdir:
        copy_inputs(case, workdir)
        env = dict(os.environ, **{k: text_of(v) for k, v in (values or {}).items()})
        setup = os.path.join(case, "setup.sh")
        if os.path.exists(setup):
            r = subprocess.run(["bash", setup], cwd=workdir, env=env)
            if r.returncode == SKIPPED:
                print("skipped %s: setup.sh cannot make its fixture here" % label)
                return SKIPPED
            if r.returncode != 0:
                raise CaseError("setup.sh failed with exit code %d" % r.returncode)
        code = None
        try:
            program_env = {} if threads is None else {"QUORVANDER_THREADS": threads}
            program_env.update(case_env(case, args.fault_shim, values))
            code, out, err = run(program, args.wine, read_params(case, variant), workdir, timeout,
                                 program_env, read_stdin(case, workdir, values))
            expected = os.path.join(case, "expected")
            if code is None:
                failures.append("no exit within %g s, killed" % timeout)
            elif args.update:
                return update(expected, workdir, code, out)
            else:
                failures += compare(expected, workdir, code, out, args.wine, values)
                failures += compare_stderr(expected, err, args.wine, values, workdir)
        except CaseError as e:
            failures.append(str(e))
        finally:
            # Also after a timeout: a check may have a fixture to take down.
            check = os.path.join(case, "check.sh")
            if os.path.exists(check):
                check_env = dict(env, QUORVANDER_EXIT="" if code is None else str(code),
                                 QUORVANDER_WINE="1" if args.wine else "")
                r = subprocess.run(["bash", check], cwd=workdir, env=check_env)
                if r.returncode != 0:
                    failures.append("check.sh failed")
    if failures:
        print("FAIL %s" % label)
        for f in failures:
            print("  " + f)
        if err:
            print("  stderr: %r" % err[-2000:])
        return 1
    print("ok %s" % label)
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--wine", action="store_true")
    ap.add_argument("--update", action="store_true")
    ap.add_argument("--timeout", type=float, default=None,
                    help="seconds, in place of the case's own timeout")
    ap.add_argument("--variant", help="the one variant of a table to run")
    ap.add_argument("--fault-shim", help="the library that env files call @FAULT_SHIM@")
    ap.add_argument("--threads", type=lambda text: text.split(","), default=None,
                    help="thread counts to run the case with, for instance 1,2,8")
    ap.add_argument("case")
    args = ap.parse_args()
    case = os.path.abspath(args.case)
    program = os.path.abspath(args.program)

    try:
        variants = read_variants(case)
        if variants is None:
            if args.variant is not None:
                raise CaseError("--variant given, but the case has no variants file")
            return run_case(args, case, program, None)
        if args.update:
            raise CaseError("--update does not write the templates of a table")
        if args.variant is not None:
            chosen = [v for v in variants if v.name == args.variant]
            if not chosen:
                raise CaseError("no variant %r" % args.variant)
            variants = chosen
        results = [run_case(args, case, program, v) for v in variants]
    except CaseError as e:
        print("FAIL %s\n  %s" % (os.path.basename(case), e))
        return 1
    if 1 in results:
        return 1
    return SKIPPED if all(r == SKIPPED for r in results) else 0


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def compare_stderr(expected, err, wine, values, workdir):
    names = (["stderr.windows"] if wine else []) + ["stderr"]
    for name in names:
        path = os.path.join(expected, name)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            want = f.read()
        if values is not None:
            want = fill(want, values)
        got = err.replace(b"\r\n", b"\n") if wine else err
        got = TEMPORARY.sub(rb"\1PID", got)
        # The advice for a relative path names the working directory.
        real = os.path.realpath(workdir)
        for form in (real, "Z:" + real.replace("/", "\\")):
            got = got.replace(form.encode(), b"WORKDIR")
        if got != want:
            return ["stderr is %r, expected %r" % (got[-2000:], want)]
        return []
    return []


def temporaries_left(workdir):
    left = []
    for folder, _, names in os.walk(workdir):
        left += [os.path.join(folder, n) for n in names if TEMPORARY.search(n.encode())]
    return left


def compare(expected, workdir, code, out, wine, values):
    failures = []
    for path in temporaries_left(workdir):
        failures.append("a temporary word list is left: %s" % os.path.relpath(path, workdir))
    with open(os.path.join(expected, "exit"), "rb") as f:
        want_code = int(fill(f.read(), values).decode().strip())
    if code != want_code:
        failures.append("exit code %d, expected %d" % (code, want_code))
    with open(os.path.join(expected, "stdout"), "rb") as f:
        want = f.read()
    if values is not None:
        want = fill(want, values)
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
            if values is not None:
                want = fill(want, values)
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
