#!/usr/bin/env python3
"""replacement_test.py QUORVANDER FAULT_SHIM: the word list is written
where another user of the machine can neither read it nor steer it, and
what protects an existing OutFile is kept.

Each case runs with the temporary file as the program makes it, unnamed
until it is whole, and as it makes it where the file system has no unnamed
files (the fault shim refuses O_TMPFILE): a file created exclusively with
mode 0600. The moments are found by the fault shim, which stops the program
(SIGSTOP) right after the temporary file's create or at a write; there the
test acts as the other user would, then lets the program go on.

The cases that need a second user (nobody) run as root and are skipped
otherwise.
"""
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

from tool_checks import report, shim_env, wait_until_stopped

LIMIT = 60
OLD_LIST = b"an older list\r\n"
TEMPORARY = "out.Quorvander-unfinished-"
NOBODY = 65534
# An interpreter in root's home may be out of nobody's reach.
NOBODYS_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
WORDS = [w + "x" for w in ("alpha", "beta", "gamma", "delta", "omega")]
SORTED = b"".join(w.encode() + b"\r\n" for w in sorted(WORDS))

# name: (fault shim settings that make the program take that kind of
# temporary file, the pattern its create and writes are matched by)
KINDS = {
    "unnamed": ({}, "O_TMPFILE"),
    "named": ({"FAULT_NO_TMPFILE": "1"}, TEMPORARY + "*"),
}


def make_corpus(folder, out=OLD_LIST, mode=0o600):
    with open(os.path.join(folder, "a.txt"), "w") as f:
        f.write(" ".join(WORDS * 3) + "\n")
    with open(os.path.join(folder, "list"), "w") as f:
        f.write(os.path.join(folder, "a.txt") + "\n")
    if out is not None:
        path = os.path.join(folder, "out")
        with open(path, "wb") as f:
            f.write(out)
        os.chmod(path, mode)


def start(program, folder, env, out="out", user=None, umask=None, argv0=None):
    def before():
        if umask is not None:
            os.umask(umask)
    cmd = (argv0 or []) + [program, "list", out, "2048"]
    return subprocess.Popen(cmd, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=dict(os.environ, **env), user=user, preexec_fn=before)


def finish(proc):
    """(exit status, stdout, stderr) of a run let go again."""
    os.kill(proc.pid, signal.SIGCONT)
    try:
        out, err = proc.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        return None, out, err
    return proc.returncode, out, err


def as_nobody(code):
    """Runs python `code` as nobody; its standard output."""
    done = subprocess.run([NOBODYS_PYTHON, "-c", code], user=NOBODY, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=LIMIT)
    return done.stdout.decode(errors="replace").strip()


# What nobody can read of the folder's files, other than the list and the corpus.
SPY = """
import os, sys
folder = sys.argv[1] if len(sys.argv) > 1 else %r
for name in sorted(os.listdir(folder)):
    if name in ("list", "a.txt", "Quorvander.LOG"):
        continue
    try:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        print("read %%s: %%d bytes" %% (name, len(data)))
    except OSError:
        pass
"""


def shared_folder(root):
    """A folder that every user may write in, as /tmp."""
    folder = os.path.join(root, "shared")
    os.mkdir(folder)
    os.chmod(folder, 0o1777)
    return folder


def temporaries(folder):
    return sorted(n for n in os.listdir(folder) if "unfinished" in n)


def private_while_written(program, shim, kind):
    """Right after its create and at the sorted write, nobody reads nothing."""
    settings, pattern = KINDS[kind]
    problems = []
    for moment, faults in (("after the create", {"FAULT_STOP_CREATE": pattern}),
                           ("at the sorted write", {"FAULT_STOP_WRITE": pattern, "FAULT_STOP_WRITE_NTH": "2"})):
        label = "private %s, %s" % (moment, kind)
        with tempfile.TemporaryDirectory() as root:
            os.chmod(root, 0o755)
            folder = shared_folder(root)
            make_corpus(folder)
            proc = start(program, folder, shim_env(shim, **settings, **faults))
            if not wait_until_stopped(proc, LIMIT):
                proc.kill()
                problems.append(label + ": the program never stopped there")
                continue
            seen = as_nobody(SPY % folder)
            left = temporaries(folder)
            modes = [oct(stat.S_IMODE(os.stat(os.path.join(folder, n)).st_mode)) for n in left]
            code, _, err = finish(proc)
            if seen:
                problems.append("%s: nobody could read: %s" % (label, seen))
            if kind == "named" and modes != ["0o600"]:
                problems.append("%s: temporary files %s with modes %s" % (label, left, modes))
            if kind == "unnamed" and left:
                problems.append("%s: the unnamed file has a name: %s" % (label, left))
            if code != 0 or open(os.path.join(folder, "out"), "rb").read() != SORTED:
                problems.append("%s: exit %s, stderr %r" % (label, code, err))
            elif stat.S_IMODE(os.stat(os.path.join(folder, "out")).st_mode) != 0o600:
                problems.append(label + ": out did not keep its mode 0600")
    return problems


def new_file_mode(program, shim, kind):
    """A new OutFile gets the mode of a plain create: 0666 less the umask."""
    problems = []
    for umask, want in ((0o022, 0o644), (0o077, 0o600), (0o002, 0o664)):
        with tempfile.TemporaryDirectory() as folder:
            make_corpus(folder, out=None)
            proc = start(program, folder, shim_env(shim, **KINDS[kind][0]), umask=umask)
            _, err = proc.communicate(timeout=LIMIT)
            mode = stat.S_IMODE(os.stat(os.path.join(folder, "out")).st_mode)
            if proc.returncode != 0 or mode != want:
                problems.append("new out under umask %03o, %s: exit %d, mode %o, stderr %r"
                                % (umask, kind, proc.returncode, mode, err))
    return problems


def swapped_for_a_link(program, shim):
    """Another user swaps the named temporary file for a symlink (or a file
    of its own) between the writes: nothing is written through it, and the
    run refuses to put what the name now names in OutFile's place."""
    problems = []
    for planted in ("symlink", "file"):
        label = "temporary file swapped for a " + planted
        with tempfile.TemporaryDirectory() as folder:
            make_corpus(folder)
            victim = os.path.join(folder, "victim")
            with open(victim, "wb") as f:
                f.write(b"a file of the other user\n")
            env = shim_env(shim, FAULT_NO_TMPFILE="1", FAULT_STOP_WRITE=TEMPORARY + "*")
            proc = start(program, folder, env)
            if not wait_until_stopped(proc, LIMIT):
                proc.kill()
                problems.append(label + ": the program never reached its write")
                continue
            name = os.path.join(folder, temporaries(folder)[0])
            os.rename(name, os.path.join(folder, "moved-away"))
            if planted == "symlink":
                os.symlink(victim, name)
            else:
                with open(name, "wb") as f:
                    f.write(b"planted\r\n")
            code, out, err = finish(proc)
            if open(victim, "rb").read() != b"a file of the other user\n":
                problems.append(label + ": the victim file was written")
            if open(os.path.join(folder, "out"), "rb").read() != OLD_LIST:
                problems.append(label + ": out is not the list it was")
            if code != 1 or not out.endswith(b"Quorvander: Can't create file out \n"):
                problems.append("%s: exit %s, console ends %r" % (label, code, out[-60:]))
            if b"its temporary file was replaced by another file while it was written" not in err:
                problems.append("%s: standard error %r" % (label, err))
            if not os.path.lexists(name):
                problems.append(label + ": what the other user planted was removed")
    return problems


def planted_names(program, shim, kind):
    """With the first 100 temporary names taken, the run takes another."""
    label = "100 planted names, " + kind
    with tempfile.TemporaryDirectory() as folder:
        make_corpus(folder)
        plant = ('p=$$; : > out.Quorvander-unfinished-$p; i=1; '
                 'while [ $i -lt 100 ]; do : > out.Quorvander-unfinished-$p-$i; i=$((i+1)); done; exec "$0" "$@"')
        proc = start(program, folder, shim_env(shim, **KINDS[kind][0]), argv0=["sh", "-c", plant])
        _, err = proc.communicate(timeout=LIMIT)
        planted = temporaries(folder)
        sizes = {os.path.getsize(os.path.join(folder, n)) for n in planted}
        if proc.returncode != 0 or open(os.path.join(folder, "out"), "rb").read() != SORTED:
            return ["%s: exit %d, stderr %r" % (label, proc.returncode, err)]
        if len(planted) != 100 or sizes != {0}:
            return ["%s: the planted names changed: %d left, sizes %s" % (label, len(planted), sizes)]
    return []


def acl_and_attributes(program, shim, kind):
    """An ACL that lets nobody read a 0640 file whose group it shuts out,
    and a user attribute, are kept; where the system takes no attributes,
    the mode is narrowed to what the ACL gave the group, and standard error
    says what was not kept."""
    problems = []
    for refused in (False, True):
        label = "ACL and attributes%s, %s" % (", refused" if refused else "", kind)
        with tempfile.TemporaryDirectory() as folder:
            os.chmod(folder, 0o755)
            make_corpus(folder, mode=0o640)
            out = os.path.join(folder, "out")
            subprocess.run(["setfacl", "-m", "u:nobody:r--,g::---,m::r--", out], check=True)
            subprocess.run(["setfattr", "-n", "user.origin", "-v", "kept", out], check=True)
            before = subprocess.run(["getfacl", "-cp", out], stdout=subprocess.PIPE).stdout
            settings = dict(KINDS[kind][0], **({"FAULT_NO_XATTR": "1"} if refused else {}))
            proc = start(program, folder, shim_env(shim, **settings))
            _, err = proc.communicate(timeout=LIMIT)
            if proc.returncode != 0 or open(out, "rb").read() != SORTED:
                problems.append("%s: exit %d, stderr %r" % (label, proc.returncode, err))
                continue
            after = subprocess.run(["getfacl", "-cp", out], stdout=subprocess.PIPE).stdout
            origin = subprocess.run(["getfattr", "--only-values", "-n", "user.origin", out],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            nobody = as_nobody("open(%r, 'rb').read(1); print('read')" % out)
            mode = stat.S_IMODE(os.stat(out).st_mode)
            if not refused and (after != before or origin != b"kept" or nobody != "read"):
                problems.append("%s: ACL %r (was %r), user.origin %r, nobody: %s"
                                % (label, after, before, origin, nobody))
            note = b"'out' does not keep the old file's extended attribute system.posix_acl_access"
            if refused and (mode != 0o600 or nobody == "read" or note not in err):
                problems.append("%s: mode %o, nobody: %s, stderr %r" % (label, mode, nobody, err))
    return problems


def long_paths(program, shim, kind):
    """Every OutFile path the system takes works: a path of 4,090 bytes, and
    names too long to take the temporary name's suffix."""
    problems = []
    with tempfile.TemporaryDirectory() as root:
        make_corpus(root, out=None)
        deep = root
        while len(deep) < 4090 - 300:
            deep = os.path.join(deep, "d" * 200)
        deep = os.path.join(deep, "e" * (4090 - len(deep) - 1 - 20))
        os.makedirs(deep)
        cases = [("a path of about 4,090 bytes", os.path.join(deep, "o" * 20)),
                 ("a name of 240 bytes", os.path.join(root, "n" * 240)),
                 ("a name of 255 bytes", os.path.join(root, "m" * 255))]
        for label, path in cases:
            proc = start(program, root, shim_env(shim, **KINDS[kind][0]), out=path)
            _, err = proc.communicate(timeout=LIMIT)
            got = open(path, "rb").read() if os.path.exists(path) else None
            if proc.returncode != 0 or got != SORTED:
                problems.append("%s, %s (%d bytes): exit %d, stderr %r"
                                % (label, kind, len(path), proc.returncode, err))
            left = [n for n in os.listdir(os.path.dirname(path)) if "unfinished" in n]
            if left:
                problems.append("%s, %s: left %s" % (label, kind, left))
    return problems


def folder_made_read_only(program, shim, kind):
    """OutFile's folder made read-only at the sorted write (by its owner,
    here as nobody): OutFile stays as it was, and standard error names the
    temporary file that could not be removed, if one was left."""
    settings, pattern = KINDS[kind]
    label = "folder made read-only, " + kind
    with tempfile.TemporaryDirectory() as root:
        os.chmod(root, 0o755)
        folder = os.path.join(root, "own")
        os.mkdir(folder)
        make_corpus(folder)
        for name in os.listdir(folder):
            os.chown(os.path.join(folder, name), NOBODY, NOBODY)
        os.chown(folder, NOBODY, NOBODY)
        env = shim_env(shim, FAULT_STOP_WRITE=pattern, FAULT_STOP_WRITE_NTH="2", **settings)
        proc = start(program, folder, env, user=NOBODY)
        if not wait_until_stopped(proc, LIMIT):
            proc.kill()
            return [label + ": the program never reached the sorted write"]
        os.chmod(folder, 0o555)
        code, _, err = finish(proc)
        left = temporaries(folder)
        os.chmod(folder, 0o755)
        problems = []
        if code != 1 or open(os.path.join(folder, "out"), "rb").read() != OLD_LIST:
            problems.append("%s: exit %s, stderr %r" % (label, code, err))
        if b"Quorvander: cannot replace 'out': Permission denied\n" not in err:
            problems.append("%s: standard error %r" % (label, err))
        for name in left:
            if ("Quorvander: cannot remove '%s': Permission denied\n" % name).encode() not in err:
                problems.append("%s: %s is left without a word: %r" % (label, name, err))
        if kind == "unnamed" and left:
            problems.append("%s: left %s" % (label, left))
        if kind == "named" and not left:
            problems.append(label + ": the named file was not there to be left (the fault missed)")
    return problems


def main():
    program, shim = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.geteuid() != 0:
        print("skipped: the cases need root, to act as a second user (nobody)")
        return 77
    for tool in ("setfacl", "getfacl", "setfattr", "getfattr"):
        if shutil.which(tool) is None:
            print("skipped: %s is missing (Debian packages acl and attr)" % tool)
            return 77
    problems = swapped_for_a_link(program, shim)
    for kind in KINDS:
        problems += private_while_written(program, shim, kind)
        problems += new_file_mode(program, shim, kind)
        problems += planted_names(program, shim, kind)
        problems += acl_and_attributes(program, shim, kind)
        problems += long_paths(program, shim, kind)
        problems += folder_made_read_only(program, shim, kind)
    return report(problems, "the word list stayed private and unsteered, and OutFile kept what protects it")


if __name__ == "__main__":
    sys.exit(main())
