"""What the scripted checks of tests/tools share: the end of a check, and
how a program is started under the fault shim."""
import os
import subprocess
import time


def report(problems, ok):
    """Prints each problem, or `ok` when there is none; the exit code."""
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("ok: " + ok)
    return 1 if problems else 0


def sanitized(program):
    """Whether the program is built with AddressSanitizer or ThreadSanitizer."""
    libraries = subprocess.run(["ldd", program], stdout=subprocess.PIPE, text=True).stdout
    return "libasan" in libraries or "libtsan" in libraries


def shim_env(shim, **faults):
    """The environment that preloads the fault shim with these faults."""
    # AddressSanitizer will not start when a preloaded library comes before its runtime.
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return dict({"LD_PRELOAD": shim, "ASAN_OPTIONS": asan}, **faults)


def wait_for_console(folder, text, proc, limit):
    """Whether `text` appears in the folder's file "console", where the
    program's standard output goes, within `limit` seconds of its run."""
    deadline = time.time() + limit
    while time.time() < deadline and proc.poll() is None:
        with open(os.path.join(folder, "console"), "rb") as f:
            if text in f.read():
                return True
        time.sleep(0.01)
    return False


def wait_until_stopped(proc, limit):
    """Whether the program stopped itself (the fault shim's SIGSTOP) within
    `limit` seconds."""
    deadline = time.time() + limit
    while time.time() < deadline and proc.poll() is None:
        try:
            with open("/proc/%d/stat" % proc.pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "T":
                    return True
        except OSError:
            return False
        time.sleep(0.005)
    return False
