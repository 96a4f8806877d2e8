"""What the engine tests share: the reasons to skip, a generated corpus and
its word list from one run, free loopback ports, and daemons stopped by
their pid files."""
import os
import random
import signal
import socket
import subprocess
import sys
import time

SKIP = 77  # CTest's SKIP_RETURN_CODE of these tests
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUFFER_SIZE = "2048"

sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
from tool_checks import report  # noqa: E402,F401


def skip_unless(commands, packages, need_root):
    """Exits with SKIP, saying why, when a command is missing or root is
    needed and this is not root."""
    missing = [c for c in commands if not os.access(c, os.X_OK)]
    if missing:
        print(f"SKIP: {' '.join(missing)} missing; as root, scripts/ensure-packages "
              f"{' '.join(packages)} installs them")
        sys.exit(SKIP)
    if need_root and os.geteuid() != 0:
        print("SKIP: the daemons run as root here, and this is not root")
        sys.exit(SKIP)


def make_corpus(folder, files=24, seed=21):
    """Text files in folder/files, words drawn from a vocabulary that the
    files share in part; returns their absolute paths."""
    rng = random.Random(seed)
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    vocabulary = ["".join(rng.choice(letters) for _ in range(rng.randint(1, 14))) for _ in range(6000)]
    os.makedirs(os.path.join(folder, "files"))
    paths = []
    for i in range(files):
        own = ["".join(rng.choice(letters) for _ in range(rng.randint(2, 31))) for _ in range(300)]
        words = rng.choices(vocabulary, k=4000) + own
        rng.shuffle(words)
        text = " ".join(w + rng.choice(",. \n") for w in words) + "\n"
        path = os.path.join(folder, "files", f"f{i:02d}.txt")
        with open(path, "w") as f:
            f.write(text)
        paths.append(path)
    return paths


def write_list(path, files):
    with open(path, "w") as f:
        f.write("".join(p + "\n" for p in files))


def one_run(program, listfile, folder):
    """The word list of one run over the whole list, made in `folder`."""
    os.makedirs(folder)
    subprocess.run([program, listfile, "words.txt", BUFFER_SIZE], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, timeout=60)
    with open(os.path.join(folder, "words.txt"), "rb") as f:
        return f.read()


def free_ports(count, host="127.0.0.1"):
    """Ports that nothing listens on at the moment."""
    sockets, ports = [], []
    for _ in range(count):
        s = socket.socket()
        s.bind((host, 0))
        sockets.append(s)
        ports.append(s.getsockname()[1])
    for s in sockets:
        s.close()
    return ports


def wait_until(condition, limit, what):
    """Polls `condition` until it holds; raises after `limit` seconds."""
    deadline = time.time() + limit
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.25)
    raise TimeoutError(f"{what} within {limit} s")


def running(pid):
    """Whether the process is there and no zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stop_daemon(pid_file, name):
    """Ends the daemon whose pid the file holds, when that process is still
    `name`: SIGTERM, and SIGKILL after ten seconds."""
    try:
        with open(pid_file) as f:
            pid = int(f.read().split()[0])
        with open(f"/proc/{pid}/comm") as f:
            if f.read().strip() != name:
                return
    except (OSError, ValueError, IndexError):
        return
    os.kill(pid, signal.SIGTERM)
    deadline = time.time() + 10
    while running(pid) and time.time() < deadline:
        time.sleep(0.1)
    if running(pid):
        os.kill(pid, signal.SIGKILL)

