"""Runs the fuzz targets of an instrumented build on their seed corpora (make fuzz).

Several targets run at once, each at low priority for the given time. Everything a run makes
stays in the build directory: per target a scratch corpus (new inputs; kept between runs),
its crash files and its log. At the end a table gives each target's coverage (cov, ft) and
executions from libFuzzer's final stats; the exit code is 1 when any target found a crash,
leak or time-out (its crash file is named).
"""
import argparse
import concurrent.futures
import glob
import os
import re
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--build-dir", default="build-fuzz")
    p.add_argument("--seconds", type=int, default=30, help="fuzzing time per target")
    p.add_argument("--jobs", type=int, default=8, help="targets fuzzed at once")
    p.add_argument("--rss-limit-mb", type=int, default=2048)
    p.add_argument("--max-len", type=int, default=8192, help="largest input made")
    p.add_argument("targets", nargs="*", help="target names (default: all), e.g. pcboard_dat")
    return p.parse_args()


def find_targets(build, wanted):
    found = {os.path.basename(t)[len("fuzz_"):]: t
             for t in glob.glob(os.path.join(build, "fuzz", "fuzz_*")) if os.access(t, os.X_OK)}
    unknown = [t for t in wanted if t not in found]
    if unknown:
        sys.exit(f"no such fuzz target: {', '.join(unknown)} (built: {', '.join(sorted(found))})")
    return {name: found[name] for name in sorted(wanted or found)}


def stats_of(log_text):
    """cov, ft, execs and exec/s from libFuzzer's last status line and final stats."""
    stats = {}
    for m in re.finditer(r"^#(\d+)\s+\w+\s+cov: (\d+) ft: (\d+)", log_text, re.M):
        stats.update(runs=int(m.group(1)), cov=int(m.group(2)), ft=int(m.group(3)))
    for key, name in (("execs", "number_of_executed_units"), ("rate", "average_exec_per_sec"),
                      ("rss", "peak_rss_mb"), ("new", "new_units_added")):
        m = re.search(rf"^stat::{name}:\s+(\d+)", log_text, re.M)
        if m:
            stats[key] = int(m.group(1))
    m = re.search(r"Test unit written to (\S+)", log_text)
    if m:
        stats["artifact"] = m.group(1)
    m = re.search(r"^==\d+==\s*ERROR: (.*)$|^SUMMARY: (.*)$", log_text, re.M)
    if m:
        stats["error"] = m.group(1) or m.group(2)
    return stats


def fuzz(name, target, args, work_root):
    seeds = os.path.join(here, "corpus", name)
    corpus = os.path.join(work_root, "corpus-" + name)
    artifacts = os.path.join(work_root, "artifacts-" + name)
    log = os.path.join(work_root, name + ".log")
    os.makedirs(corpus, exist_ok=True)
    os.makedirs(artifacts, exist_ok=True)
    # New inputs go to the first directory, the scratch corpus; the seeds are only read.
    cmd = ["nice", "-n", "10", target, corpus, seeds,
           f"-max_total_time={args.seconds}", f"-rss_limit_mb={args.rss_limit_mb}",
           f"-max_len={args.max_len}", "-timeout=30", "-print_final_stats=1",
           f"-artifact_prefix={artifacts}/"]
    with open(log, "w") as out:
        code = subprocess.run(cmd, cwd=work_root, stdout=out, stderr=subprocess.STDOUT).returncode
    with open(log, errors="replace") as f:
        stats = stats_of(f.read())
    stats.update(code=code, log=log)
    return name, stats


def report(results, seconds):
    print(f"\n{'target':16} {'cov':>6} {'ft':>7} {'execs':>11} {'exec/s':>8} {'new':>5} "
          f"{'rss MB':>6}  result   ({seconds} s each)")
    failed = False
    for name, s in sorted(results.items()):
        ok = s["code"] == 0
        failed |= not ok
        result = "ok" if ok else f"FAILED (exit {s['code']})"
        print(f"{name:16} {s.get('cov', '-'):>6} {s.get('ft', '-'):>7} "
              f"{s.get('execs', s.get('runs', '-')):>11} {s.get('rate', '-'):>8} "
              f"{s.get('new', '-'):>5} {s.get('rss', '-'):>6}  {result}")
        if not ok:
            print(f"    {s.get('error', 'see the log')}\n    input: {s.get('artifact', '-')}"
                  f"\n    log: {s['log']}")
    return failed


def main():
    args = parse_args()
    build = os.path.abspath(args.build_dir)
    targets = find_targets(build, args.targets)
    if not targets:
        sys.exit(f"no fuzz targets in {build}/fuzz: build with -DZOR_FUZZ=ON (make fuzz)")
    work_root = os.path.join(build, "fuzz", "runs")
    os.makedirs(work_root, exist_ok=True)
    print(f"fuzzing {len(targets)} targets, {args.jobs} at a time, {args.seconds} s each; "
          f"logs in {work_root}", flush=True)
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        running = [pool.submit(fuzz, n, t, args, work_root) for n, t in targets.items()]
        for done in concurrent.futures.as_completed(running):
            name, stats = done.result()
            results[name] = stats
            print(f"  {name}: {'ok' if stats['code'] == 0 else 'FAILED'}", flush=True)
    sys.exit(1 if report(results, args.seconds) else 0)


if __name__ == "__main__":
    main()
