"""Benchmarks of the door as a remote caller sees it, each beside a reference measured in the
same run: a trivial program that prints one line and blocks in read (the floor for start-up,
memory and idle cost), and `cat` of the same file into a pty (the floor for output)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import Pty  # noqa: E402

CLK_TCK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def status_value(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def switches(pid):
    return status_value(pid, "voluntary_ctxt_switches") + status_value(
        pid, "nonvoluntary_ctxt_switches")


def schedstat_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


class Spawned:
    """A program with its standard input/output on a pty; optional console pty drained."""

    def __init__(self, argv, cwd=None, env=None, console=False):
        self.tty = Pty()
        self.console = Pty() if console else None
        full = dict(os.environ)
        full["COMDEV"] = "stdio"
        full["ZORCONSOLE"] = self.console.path if console else "none"
        if env:
            full.update(env)
        self.t0 = time.perf_counter()
        self.proc = subprocess.Popen(argv, cwd=cwd, env=full, stdin=self.tty.slave,
                                     stdout=self.tty.slave, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        os.close(self.tty.slave)
        # The console's slave stays open here too: the door opens its console on first use,
        # and a pty master with no slave open reads as an error meanwhile.

    def first_byte_seconds(self):
        import select
        select.select([self.tty.master], [], [], 10)
        return time.perf_counter() - self.t0

    def drain_until(self, needle, timeout=120):
        import select
        data = b""
        end = time.monotonic() + timeout
        fds = [self.tty.master] + ([self.console.master] if self.console else [])
        while needle not in data[-4096:]:
            if time.monotonic() > end:
                raise RuntimeError(f"timed out waiting for {needle!r}")
            r, _, _ = select.select(fds, [], [], 1)
            for fd in r:
                chunk = os.read(fd, 1 << 16)
                if fd == self.tty.master:
                    data += chunk
        return data

    def drain_console(self):
        import select
        if not self.console:
            return
        while select.select([self.console.master], [], [], 0)[0]:
            if not os.read(self.console.master, 1 << 16):
                break

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.tty.close()
        if self.console:
            self.console.close()


def make_board(build, root, page_length=None, menu=None):
    cmd = [os.path.join(build, "hostsim"), "make", root]
    if page_length is not None:
        cmd += ["--page-length", str(page_length)]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    if menu is not None:
        for name in os.listdir(root):
            if name.upper() in ("MAIN.M", "MAIN.MG"):
                os.remove(os.path.join(root, name))
        with open(os.path.join(root, "MAIN.M"), "wb") as f:
            f.write(menu)


def door_argv(build, board):
    return [os.path.join(build, "kairon"), os.path.join(board, "KAIRON.CFG"), board]


def start_door_at_menu(build, board, console=False):
    door = Spawned(door_argv(build, board), cwd=board, console=console)
    door.drain_until(b"Press (Enter) to continue:")
    door.tty.send(b"\r")
    door.drain_until(b"Command? ")
    return door


def idle_cost(pid, seconds):
    c0, s0, n0 = cpu_ticks(pid), switches(pid), schedstat_ns(pid)
    time.sleep(seconds)
    c1, s1, n1 = cpu_ticks(pid), switches(pid), schedstat_ns(pid)
    return (n1 - n0) / 1e9 / seconds * 100.0, (s1 - s0) / seconds, (c1 - c0) / CLK_TCK


def bench_idle(build, board, floor, seconds):
    door = start_door_at_menu(build, board)
    ref = Spawned([floor])
    ref.drain_until(b"ready")
    d_cpu, d_wake, _ = idle_cost(door.proc.pid, seconds)
    f_cpu, f_wake, _ = idle_cost(ref.proc.pid, seconds)
    door.stop()
    ref.stop()
    return d_cpu, d_wake, f_cpu, f_wake


def bench_latency(build, board, rounds):
    import select
    door = start_door_at_menu(build, board)
    samples = []
    for _ in range(rounds):
        t0 = time.perf_counter()
        os.write(door.tty.master, b"X")
        select.select([door.tty.master], [], [], 5)
        samples.append(time.perf_counter() - t0)
        door.drain_until(b"Command? ")
    door.stop()
    samples.sort()
    return statistics.median(samples) * 1000, samples[int(len(samples) * 0.99) - 1] * 1000


def bench_startup(build, board, floor, rounds):
    door_t, floor_t, door_rss, floor_rss = [], [], 0, 0
    for _ in range(rounds):
        d = Spawned(door_argv(build, board), cwd=board)
        door_t.append(d.first_byte_seconds())
        d.drain_until(b"Press (Enter) to continue:")
        door_rss = max(door_rss, status_value(d.proc.pid, "VmHWM"))
        d.stop()
        f = Spawned([floor])
        floor_t.append(f.first_byte_seconds())
        f.drain_until(b"ready")
        floor_rss = max(floor_rss, status_value(f.proc.pid, "VmHWM"))
        f.stop()
    return (statistics.median(door_t) * 1000, statistics.median(floor_t) * 1000, door_rss,
            floor_rss)


def ansi_file(size):
    colours = [b"\x1b[1;31m", b"\x1b[1;32m", b"\x1b[1;33m", b"\x1b[1;34m", b"\x1b[0m"]
    out, n = bytearray(), 0
    while len(out) < size:
        text = f"Line {n:6d}: the quick brown fox jumps over the lazy dog ".encode()
        out += colours[n % len(colours)] + text + b"\r\n"
        n += 1
    return bytes(out), n


def bench_output(build, work, floor_file_size):
    data, lines = ansi_file(floor_file_size)
    board = os.path.join(work, "big")
    make_board(build, board, page_length=0, menu=data)
    # cat of the same file into a pty
    path = os.path.join(work, "big.ans")
    with open(path, "wb") as f:
        f.write(data)
    cat = Spawned(["sh", "-c", f"cat {path}; echo END-OF-CAT; exec cat >/dev/null"])
    t0 = time.perf_counter()
    cat.drain_until(b"END-OF-CAT")
    cat_s = time.perf_counter() - t0
    cat.stop()
    # the door shows it as its menu, mirrored on a local console
    door = Spawned(door_argv(build, board), cwd=board, console=True)
    door.drain_until(b"Press (Enter) to continue:")
    t0 = time.perf_counter()
    door.tty.send(b"\r")
    door.drain_until(b"Command? ", timeout=600)
    door_s = time.perf_counter() - t0
    door.stop()
    return len(data), lines, door_s, cat_s


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build-dir", default="build")
    p.add_argument("--idle-seconds", type=float, default=20)
    p.add_argument("--rounds", type=int, default=200)
    args = p.parse_args()
    build = os.path.abspath(args.build_dir)
    floor = os.path.join(build, "bench_floor")
    work = tempfile.mkdtemp(prefix="kairon-bench-")
    try:
        board = os.path.join(work, "board")
        make_board(build, board, page_length=0)  # no More prompts between menu rounds
        print("Kairon benchmarks (door vs reference in the same run)\n")
        d_cpu, d_wake, f_cpu, f_wake = bench_idle(build, board, floor, args.idle_seconds)
        print(f"idle at 'Command? ' for {args.idle_seconds:.0f} s:")
        print(f"  door  {d_cpu:8.4f} % of a core, {d_wake:6.2f} wake-ups/s")
        print(f"  floor {f_cpu:8.4f} % of a core, {f_wake:6.2f} wake-ups/s"
              "   (goal: at most the once-a-second checks, under 0.01 %)")
        p50, p99 = bench_latency(build, board, args.rounds)
        print(f"key latency over {args.rounds} keys: p50 {p50:.3f} ms, p99 {p99:.3f} ms"
              "   (goal: p50 under 0.2 ms)")
        d_ms, f_ms, d_rss, f_rss = bench_startup(build, board, floor, 20)
        print(f"exec to first byte: door {d_ms:.2f} ms, floor {f_ms:.2f} ms, "
              f"ratio {d_ms / f_ms:.2f}   (goal: within 1.6x)")
        print(f"peak resident memory: door {d_rss} kB, floor {f_rss} kB   (goal: under 2.5 MB)")
        size, lines, door_s, cat_s = bench_output(build, work, 1 << 20)
        print(f"1 MiB ANSI display file, {lines} lines, non-stop, local screen mirrored:")
        print(f"  door {size / door_s / 1e6:7.2f} MB/s ({door_s * 1e6 / lines:.2f} us per line)")
        print(f"  cat  {size / cat_s / 1e6:7.2f} MB/s   ratio {cat_s / door_s:.2f}"
              "   (goal: at least 0.5)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
