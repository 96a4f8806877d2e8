"""What the bench scripts share: building the release program and the bench
tools, sizes on the command line, the generated corpora, timed runs."""
import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(ROOT, "build", "release", "Quorvander")
BENCH_BUILD = os.path.join(ROOT, "build", "bench")
TOOLS = os.path.join(BENCH_BUILD, "bench")
CORPUS_DIR = os.path.join(ROOT, "bench", "corpus")
TIME = "/usr/bin/time"


def sh(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def build(jobs, targets):
    """The release program (cmake preset release), then `targets` of the
    bench tools in build/bench."""
    quiet = {"stdout": subprocess.DEVNULL}
    sh(["cmake", "--preset", "release"], cwd=ROOT, **quiet)
    sh(["cmake", "--build", "--preset", "release", "-j", str(jobs), "--target", "Quorvander"],
       cwd=ROOT, **quiet)
    sh(["cmake", "-S", ROOT, "-B", BENCH_BUILD, "-DCMAKE_BUILD_TYPE=Release",
        "-DQUORVANDER_BENCH=ON", "-DQUORVANDER_TESTS=OFF"], **quiet)
    sh(["cmake", "--build", BENCH_BUILD, "-j", str(jobs), "--target"] + list(targets), **quiet)


def parse_size(text):
    """Bytes, or a number with K, M or G; an argparse type."""
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    try:
        if text[-1:].upper() in units:
            size = int(float(text[:-1]) * units[text[-1:].upper()])
        else:
            size = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a size: {text!r} (bytes, or a number with K, M or G)")
    if size <= 0:
        raise argparse.ArgumentTypeError(f"the size must be above 0, not {text!r}")
    return size


def read_info(folder):
    """The key=value lines of a corpus's corpus.info; empty when it has none."""
    info = {}
    try:
        with open(os.path.join(folder, "corpus.info")) as f:
            for line in f:
                k, _, v = line.strip().partition("=")
                info[k] = v
    except OSError:
        pass
    return info


def corpus(request, seed, corpus_root=CORPUS_DIR, tools=TOOLS):
    """(folder, its corpus.info) of the corpus of `request`, (gen-corpus shape,
    bytes, wanted file count or 0), generated unless it is there already."""
    shape, size, files = request
    folder = os.path.join(corpus_root, f"{shape}-{size}-s{seed}" + (f"-f{files}" if files else ""))
    info = read_info(folder)
    if (info.get("shape") != shape or info.get("bytes") != str(size) or info.get("seed") != str(seed)
            or info.get("wanted_files", "0") != str(files)):
        shutil.rmtree(folder, ignore_errors=True)
        print(f"generating the {shape} corpus of {size:,} bytes in {folder} ...", file=sys.stderr)
        sh([os.path.join(tools, "gen-corpus"), "--shape", shape, "--size", str(size),
            "--seed", str(seed), "--out", folder] + (["--files", str(files)] if files else []))
        info = read_info(folder)
    return folder, info


def under_time(argv, rss):
    """argv run by GNU time, which writes its peak resident KiB to the file rss.
    GNU time starts the process: one forked from a script would report the
    script's own resident set as its peak."""
    return [TIME, "-f", "%M", "-o", rss] + argv


def timed(argv, cwd, env=None, stdout=subprocess.PIPE, rss=()):
    """Runs argv in cwd, standard input empty, standard error kept. `rss`
    names the files that GNU time writes the peaks of its processes to.
    Returns (the finished process, seconds, the sum of the peaks in KiB, or
    None without any)."""
    start = time.perf_counter()
    p = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                       stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if not rss:
        return p, seconds, None
    peak = 0
    for path in rss:
        with open(path) as f:
            peak += int(f.read().split()[-1])
    return p, seconds, peak
