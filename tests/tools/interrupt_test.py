#!/usr/bin/env python3
"""interrupt_test.py QUORVANDER FAULT_SHIM: SIGINT, SIGTERM, SIGHUP and
SIGPIPE sent while the word list is being made leave OutFile as it was
before the run (here an older list), remove the temporary file beside it,
say so on standard error and end the run with the signal's usual status.
Sent during the scan, before anything is written, they leave the same.
Sent while the log record is appended, when interrupts wait, they end the
run by the signal once the record is whole, the new list in place. A
run started with SIGHUP ignored (nohup) keeps ignoring it and completes; a
reader of the console that goes away (`| sed '/Flushing/q'`) ends the run
as SIGPIPE does.

The moments are found, not timed: the unsorted and the sorted write are
caught by the fault shim, which stops the program (SIGSTOP) at the first
write to the temporary file after its create or its emptying, unnamed and
named, or to the new log; the sort
by its heading on the console (sort method A over 100,000 distinct words
takes seconds); the scan by reads that the fault shim slows down.
"""
import ctypes
import glob
import itertools
import os
import signal
import subprocess
import sys
import tempfile

from tool_checks import report, shim_env, wait_for_console, wait_until_stopped

LIMIT = 60  # seconds: a run that has not reached its moment by then fails the test
OLD_LIST = b"an older list\r\n"
TEMPORARY = "out.Quorvander-unfinished-"


def corpus(folder, copies=1):
    letters = "abcdefghijklmnopqrstuvwxyz"
    words = ("".join(p) for p in itertools.product(letters, repeat=4))
    path = os.path.join(folder, "a.txt")
    with open(path, "w") as f:
        f.write((" ".join(itertools.islice(words, 100000)) + "\n") * copies)
    with open(os.path.join(folder, "list"), "w") as f:
        f.write(path + "\n")
    with open(os.path.join(folder, "out"), "wb") as f:
        f.write(OLD_LIST)
    return path


def start(program, folder, env=None, console=None, ignore_hup=False):
    out = console or open(os.path.join(folder, "console"), "wb")
    cmd = [program, "list", "out", "2048", "A"]
    def before():
        if ignore_hup:
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
    return subprocess.Popen(cmd, cwd=folder, stdout=out, stderr=subprocess.PIPE,
                            env=dict(os.environ, **(env or {})),
                            preexec_fn=before)


def signal_and_resume(proc, sig):
    """Sends `sig` to the stopped program and lets it go on: its standard
    error, or None when it did not end in time."""
    os.kill(proc.pid, sig)
    os.kill(proc.pid, signal.SIGCONT)
    try:
        return proc.communicate(timeout=LIMIT)[1]
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None


def check(label, proc, folder, status, said):
    """`status`: the expected return code; `said`: whether standard error
    must tell that OutFile was left as it was."""
    try:
        _, err = proc.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return ["%s: no end within %d s" % (label, LIMIT)]
    problems = []
    if proc.returncode != status:
        problems.append("%s: exit status %d, expected %d" % (label, proc.returncode, status))
    with open(os.path.join(folder, "out"), "rb") as f:
        if f.read() != OLD_LIST:
            problems.append("%s: out is not the list it was before the run" % label)
    left = glob.glob(os.path.join(folder, TEMPORARY + "*"))
    if left:
        problems.append("%s: %s is left" % (label, os.path.basename(left[0])))
    message = b"Quorvander: interrupted; 'out' is left as it was\n"
    if said and message not in err:
        problems.append("%s: standard error says %r" % (label, err))
    if not said and err:
        problems.append("%s: standard error says %r, though nothing was written yet" % (label, err))
    return problems


def interrupt_when_stopped(label, proc, folder, sig, status):
    if not wait_until_stopped(proc, LIMIT):
        proc.kill()
        proc.wait()
        return ["%s: the program never reached its write" % label]
    os.kill(proc.pid, sig)
    os.kill(proc.pid, signal.SIGCONT)
    return check(label, proc, folder, status, True)


# The temporary file as the program makes it (unnamed until it is whole),
# and as it makes it where the file system has no unnamed files.
TEMPORARY_KINDS = (("unnamed", {"FAULT_STOP_WRITE": "O_TMPFILE"}),
                   ("named", {"FAULT_STOP_WRITE": TEMPORARY + "*", "FAULT_NO_TMPFILE": "1"}))


def in_the_writes(program, shim, sig):
    """The signal sent at the first write of the unsorted and of the sorted list."""
    name = signal.Signals(sig).name
    problems = []
    for (nth, moment), (kind, stop) in itertools.product(
            (("1", "the unsorted flush"), ("2", "the sorted flush")), TEMPORARY_KINDS):
        with tempfile.TemporaryDirectory() as folder:
            corpus(folder)
            env = shim_env(shim, FAULT_STOP_WRITE_NTH=nth, **stop)
            proc = start(program, folder, env)
            label = "%s in %s, %s" % (name, moment, kind)
            problems += interrupt_when_stopped(label, proc, folder, sig, -sig)
    return problems


def on_another_thread(program, shim):
    """A SIGINT that another thread takes at the sorted write, with its
    cleanup slowed: the main thread does not rename the list meanwhile, and
    the run ends by the signal with OutFile as it was."""
    label = "SIGINT on another thread at the sorted write"
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder)
        env = shim_env(shim, FAULT_NO_TMPFILE="1", FAULT_STOP_WRITE=TEMPORARY + "*",
                       FAULT_STOP_WRITE_NTH="2", FAULT_SLOW_UNLINK=TEMPORARY + "*")
        proc = start(program, folder, env)
        if not wait_until_stopped(proc, LIMIT):
            proc.kill()
            proc.wait()
            return [label + ": the program never reached its write"]
        others = [int(t) for t in os.listdir("/proc/%d/task" % proc.pid) if int(t) != proc.pid]
        if not others:
            os.kill(proc.pid, signal.SIGKILL)
            proc.wait()
            return [label + ": the program runs no other thread"]
        tgkill(proc.pid, others[0], signal.SIGINT)
        os.kill(proc.pid, signal.SIGCONT)
        return check(label, proc, folder, -signal.SIGINT, True)


def tgkill(pid, tid, sig):
    """Sends `sig` to one thread of process `pid`."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.syscall(234, pid, tid, sig) != 0:  # SYS_tgkill on x86-64
        raise OSError(ctypes.get_errno(), "tgkill")


def in_the_sort(program, sig, status):
    name = signal.Signals(sig).name
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder)
        proc = start(program, folder)
        if not wait_for_console(folder, b"Sorting(with 'InsertionSort')", proc, LIMIT):
            proc.kill()
            proc.wait()
            return [name + " in the sort: the sort never began"]
        os.kill(proc.pid, sig)
        return check(name + " in the sort", proc, folder, status, True)


def in_the_scan(program, shim, sig):
    name = signal.Signals(sig).name
    with tempfile.TemporaryDirectory() as folder:
        # Larger than what is read whole, so that it is read in many slow pieces.
        path = corpus(folder, copies=4)
        proc = start(program, folder, shim_env(shim, FAULT_SLOW_READ=path, FAULT_SLOW_READ_MS="500"))
        if not wait_for_console(folder, b"Size of Input TEXTual file", proc, LIMIT):
            proc.kill()
            proc.wait()
            return [name + " in the scan: the file was never opened"]
        os.kill(proc.pid, sig)
        return check(name + " in the scan", proc, folder, -sig, False)


def in_the_log_append(program, shim, sig):
    """The signal sent at the first write of the log record: it waits for
    the record, then ends the run; nothing is said, as OutFile is whole."""
    label = signal.Signals(sig).name + " in the log append"
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder)
        proc = start(program, folder, shim_env(shim, FAULT_STOP_WRITE="Quorvander.LOG"))
        if not wait_until_stopped(proc, LIMIT):
            proc.kill()
            proc.wait()
            return [label + ": the program never reached its write"]
        err = signal_and_resume(proc, sig)
        if err is None:
            return ["%s: no end within %d s" % (label, LIMIT)]
        problems = []
        if proc.returncode != -sig:
            problems.append("%s: exit status %d, expected %d" % (label, proc.returncode, -sig))
        with open(os.path.join(folder, "console"), "rb") as f:
            if b"Quorvander: Done." in f.read():
                problems.append(label + ": the console says the run is done")
        with open(os.path.join(folder, "out"), "rb") as f:
            words = f.read()
        if len(words) != 6 * 100000 or not words.startswith(b"aaaa\r\naaab\r\n"):
            problems.append("%s: out is not the whole new list (%d bytes)" % (label, len(words)))
        with open(os.path.join(folder, "Quorvander.LOG"), "rb") as f:
            log = f.read()
        if not (log.startswith(b"Quorvander report:\n") and log.endswith(b" second(s)\n\n")):
            problems.append("%s: the log is not one whole record: %r" % (label, log[-80:]))
        if err:
            problems.append("%s: standard error says %r" % (label, err))
    return problems


def hangup_ignored(program, shim):
    """Started with SIGHUP ignored, the run goes on through one and completes."""
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder)
        env = shim_env(shim, FAULT_STOP_WRITE="O_TMPFILE")
        proc = start(program, folder, env, ignore_hup=True)
        if not wait_until_stopped(proc, LIMIT):
            proc.kill()
            proc.wait()
            return ["nohup: the program never reached its write"]
        os.kill(proc.pid, signal.SIGHUP)
        os.kill(proc.pid, signal.SIGCONT)
        try:
            _, err = proc.communicate(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return ["nohup: no end within %d s" % LIMIT]
        with open(os.path.join(folder, "out"), "rb") as f:
            words = f.read()
        if proc.returncode != 0 or not words.startswith(b"aaaa\r\naaab\r\n"):
            return ["nohup: exit status %d, out starts %r, stderr %r" % (proc.returncode, words[:20], err)]
    return []


def console_reader_gone(program):
    """The console's reader stops at the flush heading and closes the pipe."""
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder)
        proc = start(program, folder, console=subprocess.PIPE)
        seen = b""
        while b"Flushing unsorted words" not in seen:
            piece = proc.stdout.read1(65536)
            if not piece:
                break
            seen += piece
        proc.stdout.close()
        return check("the console's reader gone", proc, folder, -signal.SIGPIPE, True)


def named_with_control_bytes(program, shim):
    """OutFile named with control bytes: standard error shows them escaped,
    in OutFile's name and in the temporary file's. A folder in the temporary
    file's place, put there while the run is stopped, is what the interrupt
    cannot remove."""
    name = "o\x1b[2J\x07\nut"
    shown = b"o\\e[2J\\x07\\nut"
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder)
        os.rename(os.path.join(folder, "out"), os.path.join(folder, name))
        # Named from the start, as only a named temporary file can be left.
        env = shim_env(shim, FAULT_STOP_WRITE="o*.Quorvander-unfinished-*", FAULT_NO_TMPFILE="1")
        with open(os.path.join(folder, "console"), "wb") as console:
            proc = subprocess.Popen([program, "list", name, "2048", "A"], cwd=folder, stdout=console,
                                    stderr=subprocess.PIPE, env=dict(os.environ, **env))
        label = "SIGINT with OutFile named with control bytes"
        if not wait_until_stopped(proc, LIMIT):
            proc.kill()
            proc.wait()
            return ["%s: the program never reached its write" % label]
        temporary = glob.glob(os.path.join(folder, "o*.Quorvander-unfinished-*"))[0]
        os.remove(temporary)
        os.makedirs(os.path.join(temporary, "inside"))
        err = signal_and_resume(proc, signal.SIGINT)
        if err is None:
            return ["%s: no end within %d s" % (label, LIMIT)]
        pid = temporary.rsplit("-", 1)[1].encode()
        want = (b"Quorvander: interrupted; '%s' is left as it was; remove the unfinished "
                b"'%s.Quorvander-unfinished-%s'\n" % (shown, shown, pid))
        problems = []
        if proc.returncode != -signal.SIGINT:
            problems.append("%s: exit status %d" % (label, proc.returncode))
        if err != want:
            problems.append("%s: standard error says %r, not %r" % (label, err, want))
        with open(os.path.join(folder, name), "rb") as f:
            if f.read() != OLD_LIST:
                problems.append("%s: OutFile is not the list it was before the run" % label)
        return problems


def main():
    program, shim = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    problems = []
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        problems += in_the_writes(program, shim, sig)
        problems += in_the_sort(program, sig, -sig)
        problems += in_the_scan(program, shim, sig)
        problems += in_the_log_append(program, shim, sig)
    problems += on_another_thread(program, shim)
    problems += hangup_ignored(program, shim)
    problems += console_reader_gone(program)
    problems += named_with_control_bytes(program, shim)
    return report(problems, "every interrupt left the older list in place and nothing beside it,"
                  " or after the log record the whole new list")


if __name__ == "__main__":
    sys.exit(main())
