#!/usr/bin/env python3
"""interrupt_wine_test.py QUORVANDER.EXE: Ctrl-C, which Wine hands to the
Windows program when its process gets SIGINT, at each moment of a run, on
one thread and on eight. Every one ends the run with STATUS_CONTROL_C_EXIT,
whose low byte (58) is the status seen here, never with 0, and leaves
nothing half-made:

  the start (the program's file just opened by the loader), the scan, the
      unsorted and the sorted write: OutFile is the older list it was, no
      temporary file is beside it and the log has no record; once the
      temporary file exists, standard error says OutFile is left as it
      was, and before it, nothing;
  the rename and the log record being appended, where a Ctrl-C waits
      until the work is done: the run has put its word list in place, the
      log has no record or the whole one, the same bytes as an
      uninterrupted run's, and nothing is said.

The sorted write is short: a Ctrl-C that comes after it may find the run
ended, with 0 and its whole list in place, which that row also takes.

The moments are found, not timed: the program is stopped (SIGSTOP) at the
file event that begins the moment, seen by an inotify watch on its folder
(the program's file opened; the listed file opened; the temporary file
created, or changed first after the reload read it, which is its emptying
for the sorted list; out renamed to; the log written), and gets Ctrl-C as
it goes on; the sort is found by its heading on the console
(sort method A over 100,000 distinct words takes seconds), and gets a
Ctrl-C, or a Ctrl-Break, which ends the run the same way. Where the stop
comes after the run's last write (the log record already whole), the
moment was missed and the run is tried again.
"""
import collections
import ctypes
import itertools
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from run_case import mask  # noqa: E402
from tool_checks import report, wait_for_console  # noqa: E402

IN_ACCESS, IN_MODIFY, IN_OPEN, IN_MOVED_TO, IN_CREATE = 0x1, 0x2, 0x20, 0x80, 0x100
LIMIT = 60  # seconds: a run that has not reached its moment by then fails the test
TRIES = 12  # runs in which a late moment may be missed before the test fails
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


def tall_chain():
    """4,500 distinct words that all fall in one bucket, in ascending order:
    a tree that is one path, whose drawing makes a log record of 10 MB, so
    that its append takes long enough for a Ctrl-C to come within it."""
    letters = "abcdefghijklmnopqrstuvwxyz"
    rng = random.Random(0)

    def half(start):
        w = "".join(rng.choice(letters) for _ in range(7))
        x, s = 0, 0
        for i, c in enumerate(w):
            x ^= ord(c)
            s += (start + i) * ord(c)
        return w, x & 31, s % 251
    # 15 letters: the first, then two halves of 7 whose hash sums cancel, so
    # that every word has the hash of its first letter alone.
    lefts, rights = collections.defaultdict(list), collections.defaultdict(list)
    for _ in range(20000):
        w, x, s = half(2)
        lefts[(x, s)].append(w)
        w, x, s = half(9)
        rights[(x, s)].append(w)
    words = {"w" + l + r for (x, s), ls in lefts.items() for l in ls
             for r in rights.get((x, (-s) % 251), ())}
    return " ".join(sorted(words)[:4500]) + "\n"


def tall_corpus(folder, text):
    with open(os.path.join(folder, "a.txt"), "w") as f:
        f.write(text)
    with open(os.path.join(folder, "list"), "w") as f:
        f.write("a.txt\n")
    with open(os.path.join(folder, "out"), "wb") as f:
        f.write(OLD_LIST)


def start(program, folder, threads, params=("2048", "A")):
    return subprocess.Popen(["wine", program, "list", "out"] + list(params), cwd=folder,
                            stdout=open(os.path.join(folder, "console"), "wb"), stderr=subprocess.PIPE,
                            env=dict(os.environ, WINEDEBUG="-all", QUORVANDER_THREADS=threads))


class Watch:
    """File events in a folder, from before the program starts."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, folder.encode(),
                                                      IN_ACCESS | IN_MODIFY | IN_OPEN | IN_MOVED_TO | IN_CREATE) < 0:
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


def reference(program, threads, make=lambda folder: corpus(folder, 1), params=("2048", "A")):
    """The word list and the masked log of the same run, uninterrupted."""
    with tempfile.TemporaryDirectory() as folder:
        make(folder)
        proc = start(program, folder, threads, params)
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


def break_in_the_sort(program, threads):
    """Ctrl-Break, sent as the console sends it (console_event.exe, beside
    the program), to a copy of the program whose name no other run has."""
    label = "Ctrl-Break in the sort [%s threads]" % threads
    sender = os.path.join(os.path.dirname(program), "console_event.exe")
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder, 1)
        name = "Quorvander-%s.exe" % os.path.basename(folder)
        copy = os.path.join(folder, name)
        shutil.copyfile(program, copy)
        proc = start(copy, folder, threads)
        if not wait_for_console(folder, b"Sorting(with 'InsertionSort')", proc, LIMIT):
            proc.kill()
            proc.wait()
            return [label + ": the sort never began"]
        sent = subprocess.run(["wine", sender, name, "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=dict(os.environ, WINEDEBUG="-all"), timeout=LIMIT)
        if sent.returncode != 0:
            proc.kill()
            proc.wait()
            return ["%s: not sent (%d): %r" % (label, sent.returncode, sent.stderr)]
        return left_as_it_was(label, proc, folder, True)


def at_the_start(program, threads):
    """Ctrl-C as the loader opens the program's own file, a copy in the folder."""
    label = "Ctrl-C at the start [%s threads]" % threads
    with tempfile.TemporaryDirectory() as folder:
        corpus(folder, 1)
        copy = os.path.join(folder, "Quorvander.exe")
        shutil.copyfile(program, copy)
        watch = Watch(folder)
        try:
            proc = start(copy, folder, threads)
            reached = watch.stop_at(proc, "Quorvander.exe", IN_OPEN, 1)
        finally:
            watch.close()
        if not reached:
            proc.kill()
            proc.wait()
            return [label + ": the program's file was never opened"]
        os.kill(proc.pid, signal.SIGINT)
        os.kill(proc.pid, signal.SIGCONT)
        return left_as_it_was(label, proc, folder, False)


def after_the_list(program, threads, moment, prefix, event, tall):
    """Ctrl-C once the word list is whole: at the rename, which puts it in
    place, or at the log record's first write; the record is the tall
    chain's, whose append is long."""
    label = "Ctrl-C in %s [%s threads]" % (moment, threads)
    make = lambda folder: tall_corpus(folder, tall)  # noqa: E731
    code, words, record = reference(program, threads, make, ("10506",))
    if code != 0 or not words or not record:
        return ["%s: the uninterrupted run failed (%d)" % (label, code)]
    for _ in range(TRIES):
        with tempfile.TemporaryDirectory() as folder:
            make(folder)
            watch = Watch(folder)
            try:
                proc = start(program, folder, threads, ("10506",))
                reached = watch.stop_at(proc, prefix, event, 1)
            finally:
                watch.close()
            if not reached:
                proc.kill()
                proc.wait()
                return ["%s: the program never got there" % label]
            if mask(read(folder, "Quorvander.LOG") or b"") == record:
                os.kill(proc.pid, signal.SIGCONT)  # stopped after its last write: missed
                proc.communicate(timeout=LIMIT)
                continue
            os.kill(proc.pid, signal.SIGINT)
            os.kill(proc.pid, signal.SIGCONT)
            err, problems = finish(label, proc)
            if err is None:
                return problems
            if read(folder, "out") != words:
                problems.append("%s: out is not the run's word list" % label)
            if mask(read(folder, "Quorvander.LOG") or b"") not in (b"", record):
                problems.append("%s: the log record is not whole" % label)
            if err or temporaries(folder):
                problems.append("%s: standard error says %r, beside out: %s" % (label, err, temporaries(folder)))
            return problems
    return ["%s: in %d runs the stop came only after the log record" % (label, TRIES)]


def main():
    program = os.path.abspath(sys.argv[1])
    problems = []
    tall = tall_chain()
    for threads in THREADS:
        problems += at_the_start(program, threads)
        # Forty copies: the scan goes on long after the file is opened.
        problems += at_event(program, threads, "the scan", "a.txt", IN_OPEN, 1, 40, False)
        problems += at_event(program, threads, "the unsorted write", TEMPORARY, IN_CREATE, 1, 1, True)
        # The first change after the reload's read: the file emptied for the sorted list.
        problems += at_event(program, threads, "the sorted write", TEMPORARY, IN_MODIFY, 1, 1, True,
                             may_end=True, after=IN_ACCESS)
        problems += in_the_sort(program, threads)
        problems += break_in_the_sort(program, threads)
        problems += after_the_list(program, threads, "the rename", "out", IN_MOVED_TO, tall)
        problems += after_the_list(program, threads, "the log record", "Quorvander.LOG", IN_MODIFY, tall)
    return report(problems, "every Ctrl-C ended the run with STATUS_CONTROL_C_EXIT and left nothing half-made")


if __name__ == "__main__":
    sys.exit(main())
