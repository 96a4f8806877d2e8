"""bench/compare --merge: quorvander-merge-wordlists against LC_ALL=C sort -m -u
on the same shards, generated word lists (bench/gen-wordlists) as a corpus's
shards give them: 64 of 50 MiB by default (--merge-shards, --merge-size),
and the same count of a tenth of that size, to show that the merge's peak
memory does not grow with its inputs.

Every command runs once untimed first, and the word lists of the merge and
of both sorts must be the same bytes; then the timed runs are interleaved,
each round in its own shuffled order. Peak memory is GNU time's largest
resident set of the run."""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

from benchlib import ROOT, TIME, build, parse_size, read_info, sh, timed, under_time

MERGE = os.path.join(ROOT, "build", "release", "quorvander-merge-wordlists")


def add_arguments(ap):
    ap.add_argument("--merge", action="store_true",
                    help="time quorvander-merge-wordlists against sort -m -u on generated shards instead")
    ap.add_argument("--merge-shards", type=int, default=64, help="with --merge: the shard count (default 64)")
    ap.add_argument("--merge-size", type=parse_size, default="50M",
                    help="with --merge: bytes of each shard (default 50M)")


def shards(corpus_root, tools, count, size, seed, jobs):
    """The paths of `count` generated word lists of about `size` bytes."""
    folder = os.path.join(corpus_root, f"wordlists-{count}x{size}-s{seed}")
    info = read_info(folder)
    if info.get("shards") != str(count) or info.get("bytes") != str(size):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        print(f"generating {count} word lists of {size:,} bytes in {folder} ...", file=sys.stderr)
        sh([os.path.join(tools, "gen-wordlists"), "--shards", str(count), "--bytes", str(size),
            "--seed", str(seed), "--jobs", str(jobs), "--out", folder])
        with open(os.path.join(folder, "corpus.info"), "w") as f:
            f.write(f"shards={count}\nbytes={size}\n")
    return [os.path.join(folder, f"shard.{i}.txt") for i in range(count)]


def rows(merge, big, small):
    """(name, argv, output file or None: the merged list goes to stdout)."""
    sort = ["env", "LC_ALL=C", "sort", "-m", "-u"]
    n = len(big)
    return [
        (f"quorvander-merge-wordlists, {n} shards", [merge, "merged.txt"] + big, None),
        (f"LC_ALL=C sort -m -u, {n} shards", sort + big, "merged.txt"),
        (f"LC_ALL=C sort -m -u --batch-size={n}, {n} shards", sort + [f"--batch-size={n}"] + big,
         "merged.txt"),
        (f"cat of the {n} shards to /dev/null", ["cat"] + big, os.devnull),
        (f"quorvander-merge-wordlists, {n} shards of a tenth the size", [merge, "merged.txt"] + small,
         None),
    ]


def run_row(argv, stdout, cwd):
    """(seconds, peak KiB, the merged list's path) of one run."""
    rss = os.path.join(cwd, "rss")
    merged = os.path.join(cwd, "merged.txt")
    if os.path.exists(merged):
        os.remove(merged)
    out_path = os.devnull if stdout is None else os.path.join(cwd, stdout)
    with open(out_path, "wb") as out:
        p, seconds, peak = timed(under_time(argv, rss), cwd, None, out, [rss])
    if p.returncode != 0:
        sys.exit(f"compare: {' '.join(argv[:6])} ... failed with {p.returncode}: {p.stderr.decode()}")
    return seconds, peak, merged


def compare_merge(args, tools):
    if not args.no_build:
        build(args.jobs, ["gen-wordlists"])
        sh(["cmake", "--build", "--preset", "release", "-j", str(args.jobs), "--target",
            "quorvander-merge-wordlists"], cwd=ROOT, stdout=subprocess.DEVNULL)
    if not os.access(TIME, os.X_OK):
        sys.exit("compare: GNU time is needed (apt-get install time)")
    count, size = args.merge_shards, args.merge_size
    big = shards(args.corpus_dir, tools, count, size, args.seed, args.jobs)
    small = shards(args.corpus_dir, tools, count, max(1, size // 10), args.seed, args.jobs)
    sh(["cat"] + big + small, stdout=subprocess.DEVNULL)  # into the page cache
    table = rows(MERGE, big, small)
    times = {name: [] for name, _, _ in table}
    peaks = dict.fromkeys(times, 0)
    workdir = tempfile.mkdtemp(prefix="quorvander-merge-bench-")
    try:
        reference = None
        for name, argv, stdout in table[:3]:
            _, _, merged = run_row(argv, stdout, workdir)
            with open(merged, "rb") as f:
                data = f.read()
            if reference is None:
                reference, words = data, data.count(b"\n")
            elif data != reference:
                sys.exit(f"compare: {name} gives another word list than {table[0][0]}")
        for round_no in range(1, args.runs + 1):
            order = list(table)
            random.Random(round_no).shuffle(order)
            for name, argv, stdout in order:
                seconds, peak, _ = run_row(argv, stdout, workdir)
                times[name].append(seconds)
                peaks[name] = max(peaks[name], peak)
                print(f"  merge round {round_no}: {name}: {seconds:.3f} s, {peak / 1024:.1f} MiB",
                      file=sys.stderr)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    report(table, times, peaks, count, size, sum(map(os.path.getsize, big)), words, args)


def report(table, times, peaks, count, size, total, words, args):
    first = table[0][0]
    base = statistics.median(times[first])
    print(f"{count} word lists of about {size / (1 << 20):.3g} MiB each ({total / (1 << 30):.2f} GiB in all, "
          f"{words:,} distinct words merged; bench/gen-wordlists, seed {args.seed}), in the page cache. "
          f"Medians of {args.runs} runs, interleaved; seconds are the median (fastest–slowest); "
          f"peak MiB is the largest resident set of a run.\n")
    print(f"| Run | time ÷ {first} | seconds | peak MiB |")
    print("|---|---|---|---|")
    for name, _, _ in table:
        t = times[name]
        print(f"| {name} | {statistics.median(t) / base:.2f} | {statistics.median(t):.3f} "
              f"({min(t):.3f}–{max(t):.3f}) | {peaks[name] / 1024:.1f} |")
    print()
    ratio = statistics.median(times[table[1][0]]) / base
    print(f"Target: sort -m -u ÷ quorvander-merge-wordlists {ratio:.2f} (≥ 3) "
          f"{'met' if ratio >= 3 else 'not met'}; peak memory on shards of {size / (1 << 20):.3g} MiB "
          f"{peaks[first] / 1024:.1f} MiB, on shards a tenth the size {peaks[table[4][0]] / 1024:.1f} MiB.")
