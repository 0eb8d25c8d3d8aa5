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
for target in sorted(glob.glob(os.path.join(args.build_dir, "fuzz", "fuzz_*"))):
    name = os.path.basename(target)[len("fuzz_"):]
    corpus = os.path.join(here, "corpus", name)
    work = os.path.join(args.build_dir, "fuzz", "corpus-" + name)
    os.makedirs(work, exist_ok=True)
    cmd = [target, work, corpus, f"-max_total_time={args.seconds}", "-max_len=4096"]
    print("fuzzing", name, flush=True)
    if subprocess.run(cmd).returncode != 0:
        failed = True
sys.exit(1 if failed else 0)
