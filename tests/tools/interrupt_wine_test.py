#!/usr/bin/env python3
"""interrupt_wine_test.py QUORVANDER.EXE: Ctrl-C, which Wine hands to the
Windows program when its process gets SIGINT, at each moment of a run, on
one thread and on eight. Every one ends the run with STATUS_CONTROL_C_EXIT,
whose low byte (58) is the status seen here, and leaves nothing half-made:

  the scan, the unsorted and the sorted write: OutFile is the older list it
      was, no temporary file is beside it and the log has no record; once
      the temporary file exists, standard error says OutFile is left as it
      was, and before it, nothing;
  the log record being appended: the run has put its word list in place,
      and the record is whole, the same bytes as an uninterrupted run's.

The sorted write and the log append are short: a Ctrl-C that comes after
them may find the run ended, with 0 and its whole list in place, which
these two rows also take.

The moments are found, not timed: the program is stopped (SIGSTOP) at the
file event that begins the moment, seen by an inotify watch on its folder
(the listed file opened; the temporary file created, or changed first
after the reload read it, which is its emptying for the sorted list; the
log written), and gets Ctrl-C as it goes on; the sort is found
by its heading on the console (sort method A over 100,000 distinct words
takes seconds).
"""
import ctypes
import itertools
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_case import mask  # noqa: E402
from tool_checks import report, wait_for_console  # noqa: E402

IN_ACCESS, IN_MODIFY, IN_OPEN, IN_CREATE = 0x1, 0x2, 0x20, 0x100
LIMIT = 60  # seconds: a run that has not reached its moment by then fails the test
OLD_LIST = b"an older list\r\n"
TEMPORARY = "out.Quorvander-unfinished-"
CONTROL_C_EXIT = 0xC000013A & 0xFF
SAID = b"Quorvander: interrupted; 'out' is left as it was\n"
THREADS = ("1", "8")


def corpus(folder, copies):
    letters = "abcdefghijklmnopqrstuvwxyz"
    words = " ".join(itertools.islice(("".join(p) for p in itertools.product(letters, repeat=4)), 100000))
    with open(os.path.join(folder, "a.txt"), "w") as f:
        f.write((words + "\n") * copies)
    with open(os.path.join(folder, "list"), "w") as f:
        f.write("a.txt\n")
    with open(os.path.join(folder, "out"), "wb") as f:
        f.write(OLD_LIST)


def start(program, folder, threads):
    return subprocess.Popen(["wine", program, "list", "out", "2048", "A"], cwd=folder,
                            stdout=open(os.path.join(folder, "console"), "wb"), stderr=subprocess.PIPE,
                            env=dict(os.environ, WINEDEBUG="-all", QUORVANDER_THREADS=threads))


class Watch:
    """File events in a folder, from before the program starts."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, folder.encode(),
                                                      IN_ACCESS | IN_MODIFY | IN_OPEN | IN_CREATE) < 0:
            sys.exit("inotify: %s" % os.strerror(ctypes.get_errno()))

    def stop_at(self, proc, prefix, mask_bit, nth, after=0):
        """Stops the program at the nth event `mask_bit` on a file whose
        name starts with `prefix`, counted from its first event `after`
        when one is given; whether it came."""
        seen = 0
        waiting = after != 0
        deadline = time.time() + LIMIT
        while time.time() < deadline and proc.poll() is None:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                time.sleep(0.0005)
                continue
            at = 0
            while at < len(data):
                _, event, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0")
                at += 16 + length
                if not name.startswith(prefix.encode()):
                    continue
                if waiting:
                    waiting = not event & after
                    continue
                if event & mask_bit:
                    seen += 1
                    if seen == nth:
                        os.kill(proc.pid, signal.SIGSTOP)
                        return True
        return False

    def close(self):
        os.close(self.fd)


def read(folder, name):
    try:
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def finish(label, proc, statuses=(CONTROL_C_EXIT,)):
    try:
        _, err = proc.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None, ["%s: no end within %d s" % (label, LIMIT)]
    problems = []
    if proc.returncode not in statuses:
        problems.append("%s: exit status %d, expected %s" % (label, proc.returncode, statuses))
    return err.replace(b"\r\n", b"\n"), problems


def temporaries(folder, grace=5.0):
    """The temporary files left. A file that the program removed while it
    was open goes when its last handle is closed, and Wine's server closes
    the handles of an ended process a moment after the process is seen to
    end: a name still there is looked for again until `grace` seconds pass."""
    deadline = time.time() + grace
    while True:
        left = [n for n in os.listdir(folder) if n.startswith(TEMPORARY)]
        if not left or time.time() >= deadline:
            return left
        time.sleep(0.05)


def left_as_it_was(label, proc, folder, said, finished=None):
    """`said`: whether standard error must tell that OutFile was left as it
    was. `finished`: the word list of the whole run, when the Ctrl-C may
    come too late to stop it: after the sorted list has taken out's place
    the run ends with 0, or with the Ctrl-C's status if it lands before the
    end, its list in place and nothing said either way."""
    err, problems = finish(label, proc, (CONTROL_C_EXIT, 0) if finished else (CONTROL_C_EXIT,))
    if err is None:
        return problems
    if proc.returncode == 0 or (finished is not None and read(folder, "out") == finished):
        if read(folder, "out") != finished or err or temporaries(folder):
            problems.append("%s: ended with %d and out in place, yet out is not its list or %r is said"
                            % (label, proc.returncode, err))
        return problems
    if read(folder, "out") != OLD_LIST:
        problems.append("%s: out is not the list it was before the run" % label)
    if temporaries(folder):
        problems.append("%s: %s is left" % (label, temporaries(folder)[0]))
    if read(folder, "Quorvander.LOG"):
        problems.append("%s: the log has a record of an interrupted run" % label)
    if said and err != SAID:
        problems.append("%s: standard error says %r" % (label, err))
    if not said and err:
        problems.append("%s: standard error says %r, though nothing was written yet" % (label, err))
    return problems


def reference(program, threads):
    """The word list and the masked log of the same run, uninterrupted."""
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder, 1)
        proc = start(program, folder, threads)
        proc.communicate(timeout=LIMIT)
        return proc.returncode, read(folder, "out"), mask(read(folder, "Quorvander.LOG") or b"")


def at_event(program, threads, moment, prefix, event, nth, copies, said, may_end=False, after=0):
    label = "Ctrl-C in %s [%s threads]" % (moment, threads)
    # The stop comes after the event, as soon as the watch reads it: on a
    # busy machine a short write may be done, and the run ended, by then.
    finished = reference(program, threads)[1] if may_end else None
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder, copies)
        watch = Watch(folder)
        try:
            proc = start(program, folder, threads)
            reached = watch.stop_at(proc, prefix, event, nth, after)
        finally:
            watch.close()
        if not reached:
            proc.kill()
            proc.wait()
            return ["%s: the program never got there" % label]
        os.kill(proc.pid, signal.SIGINT)
        os.kill(proc.pid, signal.SIGCONT)
        return left_as_it_was(label, proc, folder, said, finished)


def in_the_sort(program, threads):
    label = "Ctrl-C in the sort [%s threads]" % threads
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder, 1)
        proc = start(program, folder, threads)
        if not wait_for_console(folder, b"Sorting(with 'InsertionSort')", proc, LIMIT):
            proc.kill()
            proc.wait()
            return [label + ": the sort never began"]
        os.kill(proc.pid, signal.SIGINT)
        return left_as_it_was(label, proc, folder, True)


def in_the_log_record(program, threads):
    label = "Ctrl-C in the log record [%s threads]" % threads
    code, words, record = reference(program, threads)
    if code != 0 or not words or not record:
        return ["%s: the uninterrupted run failed (%d)" % (label, code)]
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder, 1)
        watch = Watch(folder)
        try:
            proc = start(program, folder, threads)
            reached = watch.stop_at(proc, "Quorvander.LOG", IN_MODIFY, 1)
        finally:
            watch.close()
        if not reached:
            proc.kill()
            proc.wait()
            return [label + ": the log was never written"]
        os.kill(proc.pid, signal.SIGINT)
        os.kill(proc.pid, signal.SIGCONT)
        # The stop lands after the first write to the log, at a moment the
        # watch cannot pin down: on a busy machine the append may be done and
        # the run at its end, which Wine's Ctrl-C then no longer reaches.
        err, problems = finish(label, proc, (CONTROL_C_EXIT, 0))
        if err is None:
            return problems
        if read(folder, "out") != words:
            problems.append("%s: out is not the run's word list" % label)
        if mask(read(folder, "Quorvander.LOG") or b"") != record:
            problems.append("%s: the log record is not whole" % label)
        if err or temporaries(folder):
            problems.append("%s: standard error says %r, beside out: %s" % (label, err, temporaries(folder)))
        return problems


def main():
    program = os.path.abspath(sys.argv[1])
    problems = []
    for threads in THREADS:
        # Forty copies: the scan goes on long after the file is opened.
        problems += at_event(program, threads, "the scan", "a.txt", IN_OPEN, 1, 40, False)
        problems += at_event(program, threads, "the unsorted write", TEMPORARY, IN_CREATE, 1, 1, True)
        # The first change after the reload's read: the file emptied for the sorted list.
        problems += at_event(program, threads, "the sorted write", TEMPORARY, IN_MODIFY, 1, 1, True,
                             may_end=True, after=IN_ACCESS)
        problems += in_the_sort(program, threads)
        problems += in_the_log_record(program, threads)
    return report(problems, "every Ctrl-C ended the run with STATUS_CONTROL_C_EXIT and left nothing half-made")


if __name__ == "__main__":
    sys.exit(main())
