#!/usr/bin/env python3
"""slurm_script_test.py QUORVANDER MERGE: scripts/quorvander-slurm against a
stand-in sbatch that records its arguments, so that it runs without a
cluster and without root.

The file lists of a table, given by a path relative to the working folder,
are accepted or refused as naming a file by a relative path, a UTF-8
byte-order mark at the start of the list passed over; each accepted list
submits an array and a merge job that waits for every task to succeed
(afterok, cancelled when one fails), and so does --resubmit. The merge job's
script, run by itself over shards whose words.txt are all there, merges them
only when every shard's status is 0."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

from engines import ROOT, report

SCRIPT = os.path.join(ROOT, "scripts", "quorvander-slurm")
BOM = b"\xef\xbb\xbf"
FIRST_JOB = 700

# Prints job ids as sbatch --parsable does (id;cluster) and records each call.
STAND_IN = """\
#!/usr/bin/env python3
import json, os, sys
with open(os.environ["SBATCH_RECORD"], "a+") as f:
    f.seek(0)
    calls = len(f.readlines())
    f.write(json.dumps(sys.argv[1:]) + "\\n")
print("%d;quorvander" % ({first} + calls))
""".format(first=FIRST_JOB)

# (name, the list's bytes, the line refused as relative or None, shards)
LISTS = [
    ("a byte-order mark", BOM + b"/c/a.txt\n/c/b.txt\n/c/c.txt\n", None, 3),
    ("a byte-order mark and CR LF", BOM + b"/c/a.txt\r\n/c/b.txt\r\n\r\n/c/c.txt\r\n", None, 2),
    ("a relative path after the mark", BOM + b"a.txt\n/c/b.txt\n", 1, 2),
    ("a mark that does not start the list", b"/c/a.txt\n" + BOM + b"/c/b.txt\n", 2, 2),
    ("a relative name that is not UTF-8", b"/c/a.txt\n\n/c/b.txt\nr\xe9sum\xe9.txt\n", 4, 2),
]

SHARD_WORDS = [b"apple\r\ncherry\r\n", b"banana\r\n", b"cherry\r\ndate\r\n"]
MERGED = b"apple\r\nbanana\r\ncherry\r\ndate\r\n"
# (name, each shard's status, None for no status file); every words.txt is there.
MERGES = [
    ("every shard completed", ["0", "0", "0"]),
    ("a shard failed", ["0", "1", "0"]),
    ("a shard without a status", ["0", None, "0"]),
    ("the last shard failed", ["0", "0", "137"]),
]


class Slurm:
    """The stand-in sbatch on PATH, and the calls it recorded."""

    def __init__(self, t):
        folder = os.path.join(t, "bin")
        os.makedirs(folder)
        sbatch = os.path.join(folder, "sbatch")
        with open(sbatch, "w") as f:
            f.write(STAND_IN)
        os.chmod(sbatch, stat.S_IRWXU)
        self.record = os.path.join(t, "sbatch-calls")
        # A UTF-8 locale, the usual one, in which a line that is not UTF-8 is no text.
        self.env = dict(os.environ, PATH=folder + os.pathsep + os.environ["PATH"],
                        SBATCH_RECORD=self.record, LC_ALL="C.UTF-8")

    def calls(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return [json.loads(line) for line in f]

    def run(self, argv, cwd=None):
        open(self.record, "w").close()
        return subprocess.run([SCRIPT] + argv, cwd=cwd, env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)


def option(call, name):
    values = [a.split("=", 1)[1] for a in call if a.startswith(name + "=")]
    return values[0] if len(values) == 1 else None


def submission_problems(slurm, r, array):
    """What is wrong with a run that was to submit tasks `array` and a merge
    job waiting for them."""
    calls = slurm.calls()
    if r.returncode != 0 or len(calls) != 2:
        return ["exit code %d, %d sbatch calls, stderr %r" % (r.returncode, len(calls), r.stderr)]
    ids = (FIRST_JOB, FIRST_JOB + 1)
    problems = []
    if b"array job: %d\nmerge job: %d\n" % ids not in r.stdout:
        problems.append("job ids not printed: %r" % r.stdout)
    if option(calls[0], "--array") != array:
        problems.append("the array is %s, not %s" % (option(calls[0], "--array"), array))
    if option(calls[1], "--dependency") != "afterok:%d" % ids[0]:
        problems.append("the merge job depends on %s, not on every task's success"
                        % option(calls[1], "--dependency"))
    if option(calls[1], "--kill-on-invalid-dep") != "yes":
        problems.append("the merge job is not cancelled when a task fails")
    return problems


def list_problems(slurm, t, name, data, refused_line, shards):
    with open(os.path.join(t, "corpus.lst"), "wb") as f:
        f.write(data)
    folder = os.path.join(t, "shards")
    shutil.rmtree(folder, ignore_errors=True)
    r = slurm.run(["--dir", "shards", "corpus.lst", str(shards), "2048"], cwd=t)
    if refused_line is None:
        return ["%s: %s" % (name, p) for p in submission_problems(slurm, r, "0-%d" % (shards - 1))]
    want = b"names a file by a relative path (line %d)" % refused_line
    if r.returncode != 1 or want not in r.stderr or slurm.calls() or os.path.exists(folder):
        return ["%s: not refused as relative on line %d: exit code %d, stderr %r, %d sbatch calls"
                % (name, refused_line, r.returncode, r.stderr, len(slurm.calls()))]
    return []


def set_shards(folder, statuses):
    for i, (words, status) in enumerate(zip(SHARD_WORDS, statuses)):
        shard = os.path.join(folder, "shard.%d" % i)
        with open(os.path.join(shard, "words.txt"), "wb") as f:
            f.write(words)
        path = os.path.join(shard, "status")
        if status is None:
            if os.path.exists(path):
                os.remove(path)
        else:
            with open(path, "w") as f:
                f.write(status + "\n")


def merge_problems(folder, name, statuses):
    """Runs the merge job's script in `folder` as Slurm would."""
    set_shards(folder, statuses)
    merged = os.path.join(folder, "words.txt")
    if os.path.exists(merged):
        os.remove(merged)
    r = subprocess.run(["bash", "merge.sh"], cwd=folder, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=60)
    made = None
    if os.path.exists(merged):
        with open(merged, "rb") as f:
            made = f.read()
    if all(s == "0" for s in statuses):
        if (r.returncode, made) != (0, MERGED):
            return ["%s: exit code %d, merged %r, stderr %r" % (name, r.returncode, made, r.stderr)]
    elif r.returncode == 0 or made is not None:
        return ["%s: merged although a shard has not completed: exit code %d, merged %r"
                % (name, r.returncode, made)]
    return []


def check(t, program, merge):
    slurm = Slurm(t)
    problems = []
    for row in LISTS:
        problems += list_problems(slurm, t, *row)

    listfile = os.path.join(t, "three.lst")
    with open(listfile, "wb") as f:
        f.write(b"/c/a.txt\n/c/b.txt\n/c/c.txt\n")
    folder = os.path.join(t, "merge")
    r = slurm.run(["--program", program, "--merge", merge, "--dir", folder, listfile, "3", "2048"])
    if r.returncode != 0:
        return problems + ["cannot submit three shards: %r" % r.stderr]
    for name, statuses in MERGES:
        problems += merge_problems(folder, name, statuses)

    set_shards(folder, ["0", "1", "0"])
    r = slurm.run(["--resubmit", folder])
    problems += ["--resubmit: " + p for p in submission_problems(slurm, r, "1")]
    return problems


def main():
    program, merge = (os.path.realpath(p) for p in sys.argv[1:3])
    t = tempfile.mkdtemp(prefix="quorvander-slurm-script-")
    try:
        problems = check(t, program, merge)
    finally:
        shutil.rmtree(t, ignore_errors=True)
    return report(problems, "quorvander-slurm's lists, dependencies and merge script")


if __name__ == "__main__":
    sys.exit(main())
