#!/usr/bin/env python3
"""parallel_ssh_test.py QUORVANDER MERGE: the README's recipe of GNU
parallel over ssh (`parallel -S 8/host1,8/host2 --workdir . ...`), run as
it stands there, its two hosts two sshd daemons started here on loopback
addresses (127.0.0.2 and 127.0.0.3, a port of their own) with a host key
and a user key made for the test. host1 and host2 are names of an ssh
configuration of the test's own, and the programs come from PATH, on the
hosts too, as they would once installed.

First a listed file is missing: the recipe must fail and leave no merged
list. Then, with the file in place, its merged list must be, byte for byte,
the word list of one run over the whole list, and each host must have
taken logins. The daemons are stopped by their pid files whatever happens."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from engines import (ROOT, free_ports, make_corpus, one_run, report, skip_unless, stop_daemon,
                     write_list)

SSHD, PARALLEL = "/usr/sbin/sshd", "/usr/bin/parallel"
HOSTS = {"host1": "127.0.0.2", "host2": "127.0.0.3"}

SSHD_CONFIG = """\
ListenAddress {address}:{port}
HostKey {t}/host_key
PidFile {t}/sshd-{name}.pid
AuthorizedKeysFile {t}/authorized_keys
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
SetEnv PATH={bin}:/usr/local/bin:/usr/bin:/bin
LogLevel INFO
"""

SSH_CONFIG = """\
Host {name}
  HostName {address}
  Port {port}
  User {user}
  IdentityFile {t}/user_key
  IdentitiesOnly yes
  UserKnownHostsFile {t}/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
"""


def recipe():
    """The README's code block that runs parallel -S."""
    with open(os.path.join(ROOT, "README.md")) as f:
        blocks = re.findall(r"^```\n(.*?)^```$", f.read(), re.M | re.S)
    found = [b for b in blocks if "parallel -S" in b]
    if len(found) != 1:
        raise RuntimeError(f"README.md has {len(found)} code blocks with parallel -S, not one")
    return found[0]


def start_hosts(t, bin_dir):
    """One sshd for each host, and the ssh configuration that reaches them."""
    for key in ("host_key", "user_key"):
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(t, key)],
                       check=True, timeout=30)
    shutil.copy(os.path.join(t, "user_key.pub"), os.path.join(t, "authorized_keys"))
    with open(os.path.join(t, "host_key.pub")) as f:
        host_key = " ".join(f.read().split()[:2])
    port, = free_ports(1)
    user = subprocess.run(["id", "-un"], stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    if os.geteuid() == 0:
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)  # sshd's privilege separation folder
    with open(os.path.join(t, "ssh_config"), "w") as ssh_config, \
            open(os.path.join(t, "known_hosts"), "w") as known:
        for name, address in HOSTS.items():
            fields = dict(name=name, address=address, port=port, t=t, bin=bin_dir, user=user)
            conf = os.path.join(t, f"sshd-{name}.conf")
            with open(conf, "w") as f:
                f.write(SSHD_CONFIG.format(**fields))
            ssh_config.write(SSH_CONFIG.format(**fields))
            known.write(f"[{address}]:{port},[{name}]:{port} {host_key}\n")
            subprocess.run([SSHD, "-f", conf, "-E", os.path.join(t, f"sshd-{name}.log")],
                           check=True, timeout=30)


def run_recipe(work, t, env):
    return subprocess.run(["bash", "-c", recipe()], cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=180)


def check(t, program, merge):
    problems = []
    bin_dir = os.path.join(t, "bin")
    os.makedirs(bin_dir)
    os.symlink(program, os.path.join(bin_dir, "Quorvander"))
    os.symlink(merge, os.path.join(bin_dir, "quorvander-merge-wordlists"))
    files = make_corpus(os.path.join(t, "corpus"))
    work = os.path.join(t, "work")
    os.makedirs(work)
    os.makedirs(os.path.join(t, "home"))
    write_list(os.path.join(work, "corpus.lst"), files)
    whole = one_run(program, os.path.join(work, "corpus.lst"), os.path.join(t, "whole"))
    start_hosts(t, bin_dir)
    env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], HOME=os.path.join(t, "home"),
               PARALLEL_SSH=f"ssh -F {t}/ssh_config")

    os.rename(files[5], files[5] + ".away")
    r = run_recipe(work, t, env)
    merged = os.path.join(work, "words.txt")
    if r.returncode == 0:
        problems.append("the recipe succeeded with a listed file missing")
    if os.path.exists(merged):
        problems.append("a merged list was made although a shard failed")
    os.rename(files[5] + ".away", files[5])
    r = run_recipe(work, t, env)
    if r.returncode != 0:
        problems.append(f"the recipe failed with {r.returncode}: {r.stdout[-2000:]}")
    elif open(merged, "rb").read() != whole:
        problems.append("the merged list is not the word list of one run")
    for name in HOSTS:
        with open(os.path.join(t, f"sshd-{name}.log")) as f:
            if "Accepted publickey" not in f.read():
                problems.append(f"{name} took no login")
    return problems


def main():
    skip_unless([SSHD, PARALLEL, "/usr/bin/ssh", "/usr/bin/ssh-keygen"],
                ["openssh-server", "openssh-client", "parallel"], need_root=False)
    program, merge = (os.path.realpath(p) for p in sys.argv[1:3])
    t = tempfile.mkdtemp(prefix="quorvander-parallel-")
    try:
        problems = check(t, program, merge)
    except (RuntimeError, subprocess.SubprocessError, OSError) as e:
        problems = [str(e)]
    finally:
        for name in HOSTS:
            stop_daemon(os.path.join(t, f"sshd-{name}.pid"), "sshd")
        shutil.rmtree(t, ignore_errors=True)
    return report(problems, "the README's parallel -S recipe over two ssh hosts gives the word list "
                            "of one run, and no merged list when a shard fails")


if __name__ == "__main__":
    sys.exit(main())
