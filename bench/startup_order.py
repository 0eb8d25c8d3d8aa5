"""Writes bench/startup.order: the functions the door runs from exec to its first prompt, one
symbol a line, which the door's link (lld) places side by side at the front of its code.

It runs the door as `make bench` does (a hostsim board, the caller on a raw pty, no console)
under callgrind up to "Press (Enter) to continue:", takes every function callgrind saw, and
keeps the names the door's binary defines. Run it again after start-up code changes much (the
link passes over names that are gone, so a stale file only costs start-up time):

    /usr/bin/python3 bench/startup_order.py --build-dir build   # needs valgrind
    make                                                         # relinks the door"""

import argparse
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402

HEADER = """\
# The functions the door runs from exec to its first prompt (made by bench/startup_order.py;
# run it again after start-up code changes much). The door's link puts them side by side.
"""


def functions_run(build, work):
    """The (mangled) names of the functions callgrind saw up to the door's first prompt."""
    board = os.path.join(work, "board")
    bench.make_board(build, board, page_length=0)
    out = os.path.join(work, "callgrind.out")
    master, slave = pty.openpty()
    tty.setraw(slave)
    env = dict(os.environ, COMDEV="stdio", ZORCONSOLE="none")
    proc = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no",
                             "--callgrind-out-file=" + out] + bench.door_argv(build, board),
                            cwd=board, env=env, stdin=slave, stdout=slave,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(slave)
    try:
        data, end = b"", time.monotonic() + 120
        while bench.PRESS_ENTER not in data:
            if time.monotonic() > end:
                raise bench.Failed("the door did not reach its first prompt under callgrind")
            ready, _, _ = select.select([master], [], [], 1)
            if ready:
                data += os.read(master, 1 << 16)
        subprocess.run(["callgrind_control", "--dump", str(proc.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        dumps = []
        while not dumps and time.monotonic() < end:
            time.sleep(0.1)
            dumps = [f for f in os.listdir(work) if f.startswith("callgrind.out.")]
    finally:
        proc.kill()
        proc.wait()
        os.close(master)
    names = set()
    with open(os.path.join(work, dumps[0])) as f:
        for line in f:
            m = re.match(r"c?fn=\(\d+\) (\S+)", line)
            if m:
                names.add(m.group(1).split("'")[0])  # "'2" marks a recursion level
    return names


def defined_functions(binary):
    out = subprocess.run(["nm", "--defined-only", binary], check=True, capture_output=True,
                         text=True).stdout
    return {p[2] for p in (line.split() for line in out.splitlines())
            if len(p) == 3 and p[1] in "tTwWi"}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build-dir", default="build")
    p.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "startup.order"))
    args = p.parse_args()
    build = os.path.abspath(args.build_dir)
    work = tempfile.mkdtemp(prefix="kairon-order-")
    try:
        names = functions_run(build, work) & defined_functions(os.path.join(build, "kairon"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(args.out, "w") as f:
        f.write(HEADER + "".join(n + "\n" for n in sorted(names)))
    print(f"{len(names)} functions written to {args.out}")


if __name__ == "__main__":
    main()
