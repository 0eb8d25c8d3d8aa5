"""Runs every fuzz target for a short while on its seed corpus (make fuzz)."""
import argparse
import glob
import os
import subprocess
import sys

p = argparse.ArgumentParser()
p.add_argument("--build-dir", default="build-fuzz")
p.add_argument("--seconds", type=int, default=30)
args = p.parse_args()
here = os.path.dirname(os.path.abspath(__file__))
failed = False
build = os.path.abspath(args.build_dir)
for target in sorted(glob.glob(os.path.join(build, "fuzz", "fuzz_*"))):
    name = os.path.basename(target)[len("fuzz_"):]
    corpus = os.path.join(here, "corpus", name)
    work = os.path.join(build, "fuzz", "corpus-" + name)
    os.makedirs(work, exist_ok=True)
    # Leaks are not checked: the fatal path ends a real run, and here it throws past frees.
    cmd = [target, work, corpus, f"-max_total_time={args.seconds}", "-max_len=4096",
           "-detect_leaks=0", "-rss_limit_mb=4096"]
    print("fuzzing", name, flush=True)
    # The fatal path writes its error log into the current directory: keep it out of the tree.
    if subprocess.run(cmd, cwd=work).returncode != 0:
        failed = True
sys.exit(1 if failed else 0)
