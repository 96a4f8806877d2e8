#!/usr/bin/env python3
"""slurm_test.py QUORVANDER MERGE: scripts/quorvander-slurm on a one-node
Slurm cluster started here as a user would start one (Debian's munge and
slurm-wlm: munged, slurmctld and slurmd on localhost, everything of theirs
in a temporary folder, ports of their own), on a corpus of five shards.

The file list begins with a UTF-8 byte-order mark and ends its lines with
CR LF. It names a file that is not there yet, in shard 2: that task fails,
and the merge job must be cancelled without a merged list, while the other
shards complete. Shard 0 alone is then re-submitted, with a words.txt left
in the failed shard's folder: the new merge job, whose tasks succeeded,
must merge nothing, as shard 2 has still not completed. Then the file is put
in place, `--resubmit` finds and re-submits shard 2 alone, with another
BufferSize, and a new merge job; the merged list must be, byte for byte, the
word list of one run over the whole list. The daemons are stopped by their
pid files whatever happens."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from engines import (BUFFER_SIZE, ROOT, SKIP, free_ports, make_corpus, one_run, report,
                     skip_unless, stop_daemon, wait_until)

SCRIPT = os.path.join(ROOT, "scripts", "quorvander-slurm")
MUNGED, SLURMCTLD, SLURMD = "/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd"
SHARDS, FAILING, REPEATED = 5, 2, 0
RESUBMIT_BUFFER_SIZE = "4096"
CPUS = 2

SLURM_CONF = """\
ClusterName=quorvander
SlurmctldHost={host}(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort={ctld_port}
SlurmdPort={d_port}
AuthType=auth/munge
AuthInfo=socket={t}/munge.socket
CredType=cred/munge
StateSaveLocation={t}/state
SlurmdSpoolDir={t}/spool
SlurmctldPidFile={t}/slurmctld.pid
SlurmdPidFile={t}/slurmd.pid
SlurmctldLogFile={t}/slurmctld.log
SlurmdLogFile={t}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
NodeName={host} NodeAddr=127.0.0.1 CPUs={cpus} State=UNKNOWN
PartitionName=test Nodes={host} Default=YES MaxTime=INFINITE State=UP
"""


def run(argv, env, **kw):
    return subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=60, **kw)


def start_cluster(t, env):
    """munged with a key and socket in t, then slurmctld and slurmd; returns
    once the node is idle."""
    os.chmod(t, 0o755)  # munged wants its socket's folder reachable by all
    os.makedirs(os.path.join(t, "state"))
    os.makedirs(os.path.join(t, "spool"))
    key = os.path.join(t, "munge.key")
    with open(key, "wb") as f:
        f.write(os.urandom(1024))
    os.chmod(key, 0o400)
    host = subprocess.run(["hostname", "-s"], stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    ctld_port, d_port = free_ports(2)
    with open(env["SLURM_CONF"], "w") as f:
        f.write(SLURM_CONF.format(host=host, t=t, ctld_port=ctld_port, d_port=d_port,
                                  cpus=os.cpu_count()))
    subprocess.run([MUNGED, f"--key-file={key}", f"--socket={t}/munge.socket",
                    f"--pid-file={t}/munged.pid", f"--log-file={t}/munged.log",
                    f"--seed-file={t}/munged.seed"], check=True, timeout=30)
    subprocess.run([SLURMCTLD, "-f", env["SLURM_CONF"]], check=True, env=env, timeout=30)
    subprocess.run([SLURMD, "-f", env["SLURM_CONF"]], check=True, env=env, timeout=30)
    wait_until(lambda: run(["sinfo", "-h", "-o", "%t"], env).stdout.strip() == "idle", 60,
               "the node is not idle")


def stop_cluster(t, env):
    if os.path.exists(env["SLURM_CONF"]):
        subprocess.run(["scancel", "--user=root"], env=env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for daemon in ("slurmd", "slurmctld", "munged"):
        stop_daemon(os.path.join(t, f"{daemon}.pid"), daemon)


def submit(argv, env):
    """Runs quorvander-slurm; returns its job ids (array, merge)."""
    r = run([SCRIPT] + argv, env)
    if r.returncode != 0:
        raise RuntimeError(f"quorvander-slurm {' '.join(argv)} failed: {r.stderr}")
    ids = dict(re.findall(r"^(array|merge) job: (\d+)$", r.stdout, re.M))
    if set(ids) != {"array", "merge"}:
        raise RuntimeError(f"quorvander-slurm printed no job ids: {r.stdout!r}")
    return ids["array"], ids["merge"]


def wait_for_jobs(ids, env, limit=120):
    wait_until(lambda: run(["squeue", "-h", "-j", ",".join(ids)], env).stdout.strip() == "", limit,
               f"jobs {', '.join(ids)} have not ended")


def job_field(job, field, env):
    text = run(["scontrol", "show", "job", job], env).stdout
    m = re.search(rf"\b{field}=(\S+)", text)
    return m.group(1) if m else None


def check(t, program, merge, env):
    problems = []
    files = make_corpus(os.path.join(t, "corpus"))
    listfile = os.path.join(t, "corpus.lst")
    with open(listfile, "wb") as f:
        f.write(b"\xef\xbb\xbf" + b"".join(p.encode() + b"\r\n" for p in files))
    whole = one_run(program, listfile, os.path.join(t, "whole"))
    missing = files[FAILING]  # line FAILING of the list goes to shard FAILING
    os.rename(missing, missing + ".away")
    start_cluster(t, env)

    shards = os.path.join(t, "shards")
    common = ["--program", program, "--merge", merge, "--cpus", str(CPUS)]
    array, merge_job = submit(common + ["--dir", shards, listfile, str(SHARDS), BUFFER_SIZE], env)
    wait_for_jobs([array, merge_job], env)
    shard = os.path.join(shards, f"shard.{FAILING}")
    if os.path.exists(os.path.join(shards, "words.txt")):
        problems.append("a merged list was made although a shard failed")
    if job_field(merge_job, "JobState", env) != "CANCELLED":
        problems.append(f"the merge job is {job_field(merge_job, 'JobState', env)}, not CANCELLED")
    if os.path.exists(os.path.join(shard, "words.txt")):
        problems.append("the failed shard left a words.txt")
    with open(os.path.join(shard, "console.txt"), "rb") as f:
        if b"Can't open file " + missing.encode() not in f.read():
            problems.append("the failed shard's console.txt does not name the missing file")
    for i in range(SHARDS):
        with open(os.path.join(shards, f"shard.{i}", "status")) as f:
            status = f.read().strip()
        if (status == "0") == (i == FAILING):
            problems.append(f"shard {i} has the status {status}")

    shutil.copy(os.path.join(shards, f"shard.{FAILING + 1}", "words.txt"), os.path.join(shard, "words.txt"))
    array, merge_job = submit(["--resubmit", shards, str(REPEATED)], env)
    wait_for_jobs([array, merge_job], env)
    if os.path.exists(os.path.join(shards, "words.txt")):
        problems.append(f"shard {REPEATED} re-submitted: merged although shard {FAILING} has not completed")
    if job_field(merge_job, "JobState", env) != "FAILED":
        problems.append(f"the merge job after shard {REPEATED} is {job_field(merge_job, 'JobState', env)}, "
                        "not FAILED")

    os.rename(missing + ".away", missing)
    array, merge_job = submit(["--resubmit", "--buffer", RESUBMIT_BUFFER_SIZE, shards], env)
    if job_field(array, "ArrayTaskId", env) != str(FAILING):
        problems.append(f"--resubmit sent tasks {job_field(array, 'ArrayTaskId', env)}, "
                        f"not the failed shard {FAILING}")
    wait_for_jobs([array, merge_job], env)
    for i in range(SHARDS):
        with open(os.path.join(shards, f"shard.{i}", "Quorvander.LOG")) as f:
            used = re.findall(r"^Used value for third parameter in KB: (\d+)$", f.read(), re.M)
        want = {FAILING: [RESUBMIT_BUFFER_SIZE], REPEATED: [BUFFER_SIZE] * 2}.get(i, [BUFFER_SIZE])
        if used != want:
            problems.append(f"shard {i} has complete runs with {used}, not {want}")
    state = job_field(merge_job, "JobState", env)
    try:
        with open(os.path.join(shards, "words.txt"), "rb") as f:
            merged = f.read()
        if merged != whole:
            problems.append("the merged list is not the word list of one run")
    except OSError:
        with open(os.path.join(shards, "merge.out"), errors="replace") as f:
            problems.append(f"no merged list after the re-submission (merge job {state}): {f.read()}")
    if job_field(array, "NumCPUs", env) != str(CPUS):
        problems.append(f"the tasks had {job_field(array, 'NumCPUs', env)} CPUs, not {CPUS}")
    return problems


def main():
    skip_unless([MUNGED, SLURMCTLD, SLURMD, "/usr/bin/sbatch"], ["munge", "slurm-wlm"], need_root=True)
    program, merge = (os.path.realpath(p) for p in sys.argv[1:3])
    t = tempfile.mkdtemp(prefix="quorvander-slurm-")
    env = dict(os.environ, SLURM_CONF=os.path.join(t, "slurm.conf"))
    try:
        problems = check(t, program, merge, env)
    except (RuntimeError, TimeoutError, subprocess.SubprocessError, OSError) as e:
        logs = ""
        for log in ("slurmctld.log", "slurmd.log"):
            path = os.path.join(t, log)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    logs += f"\n--- {log}:\n" + "".join(f.readlines()[-15:])
        problems = [f"{e}{logs}"]
    finally:
        stop_cluster(t, env)
        shutil.rmtree(t, ignore_errors=True)
    return report(problems, f"{SHARDS} shards on Slurm, one failed and re-submitted, merged into "
                            "the word list of one run")


if __name__ == "__main__":
    sys.exit(main())
