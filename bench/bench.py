"""Benchmarks of the door as a remote caller sees it. Every figure is set beside a reference
measured the same way in the same run, and the runs of door and reference alternate, so that a
busy machine slows both alike:

  - `cat` of the same file, started without a shell, on the same kind of raw pty and read by the
    same reader (the floor for output);
  - bench_floor, a trivial program that prints a line and answers every key with a line (the
    floor for start-up, key latency, memory and idle cost).

A display is timed only once the caller has received the whole file byte for byte; a door that
shows less fails the benchmark loudly instead of reporting a time. Figures are medians of
several runs with their spread (min-max, or p99 for key latency). The 1 MiB displays are timed
twice: where the scheduler puts door, cat and reader, and with the program (door or cat) on one
core and the reader on another, which takes the scheduler's placement out of the comparison."""

import argparse
import os
import pty
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import tty

# The e2e tests' board helpers (hostsim boards and their settings file).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from board import set_driver  # noqa: E402

PROMPT = b"Command? "
PRESS_ENTER = b"Press (Enter) to continue:"
# Shows the display file without More prompts (a sysop's way to show a long file non-stop).
NONSTOP = b"$NONSTOP$"


class Failed(Exception):
    pass


# --- processes on ptys -----------------------------------------------------------------------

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


def raw_pty():
    master, slave = pty.openpty()
    tty.setraw(slave)  # the door makes its line raw itself; cat gets the same line
    return master, slave


class Spawned:
    """A program with standard input and output on a raw pty (the caller's side is `master`),
    and, for the door, optionally the sysop's console on a second pty that is drained."""

    def __init__(self, argv, cwd=None, console=False, cpu=None, on_socket=False, env_more=None):
        self.sock = None
        pass_fds = ()
        if on_socket:  # the caller on the other end of a socket pair (COMDEV=fd:N for the door)
            self.sock, theirs = socket.socketpair()
            self.master, slave = self.sock.fileno(), theirs.detach()
            pass_fds = (slave,)
        else:
            self.master, slave = raw_pty()
        self.console = None
        env = dict(os.environ)
        env["COMDEV"] = f"fd:{slave}" if on_socket else "stdio"
        env["ZORCONSOLE"] = "none"
        env.update(env_more or {})
        if console:
            self.console, self.console_slave = raw_pty()
            env["ZORCONSOLE"] = os.ttyname(self.console_slave)
            env.setdefault("TERM", "xterm")
        self.t0 = time.perf_counter()
        pin = (lambda: os.sched_setaffinity(0, {cpu})) if cpu is not None else None
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=slave, stdout=slave,
                                     stderr=subprocess.DEVNULL, start_new_session=True,
                                     preexec_fn=pin, pass_fds=pass_fds)
        os.close(slave)
        # The console's slave stays open here: the door opens its console on first use, and a
        # pty master with no slave open reads as an error meanwhile.
        self.data = bytearray()

    def others(self):
        return [self.console] if self.console is not None else []

    def read_until(self, needle, timeout=60):
        data, _, _ = read_line(self.master, lambda d, n: needle in d[-(n + len(needle)):],
                               self.others(), timeout)
        self.data += data
        return data

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        for fd in self.others():
            os.close(fd)
        if self.sock is not None:
            self.sock.close()
        else:
            os.close(self.master)
        if self.console is not None:
            os.close(self.console_slave)


def read_line(master, done, others=(), timeout=120):
    """The one reader of every benchmark: reads the caller's side in pieces of up to 64 KiB
    (draining `others` meanwhile) until done(data, bytes_just_read) or the line closes.
    Returns the data, the time of the first byte and the time `done` became true (None when
    the line closed first)."""
    data = bytearray()
    first = None
    fds = [master] + list(others)
    end = time.monotonic() + timeout
    while True:
        if time.monotonic() > end:
            raise Failed(f"timed out; the caller has {len(data)} bytes, ending {bytes(data[-80:])!r}")
        ready, _, _ = select.select(fds, [], [], 1)
        for fd in ready:
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError:
                chunk = b""
            if fd != master:
                if not chunk:
                    fds.remove(fd)
                continue
            if not chunk:
                return data, first, None
            now = time.perf_counter()
            if first is None:
                first = now
            data += chunk
            if done(data, len(chunk)):
                return data, first, time.perf_counter()


# --- boards and files ------------------------------------------------------------------------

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


def ansi_file(size):
    """About `size` bytes of lines of SGR sequences, code page 437 glyphs and text."""
    colours = [b"\x1b[1;31m", b"\x1b[1;32m", b"\x1b[0;33m", b"\x1b[1;34;40m", b"\x1b[0;36;44m"]
    glyphs = bytes(range(0xB0, 0xE0))
    out, n = bytearray(), 0
    while len(out) < size:
        out += colours[n % len(colours)] + b"%06d " % n + glyphs[n % 16:n % 16 + 24]
        out += b"\x1b[0m the quick brown fox jumps over the lazy dog " + glyphs[:8]
        out += b"\x1b[1;37m" + b"pack my box with five dozen liquor jugs" + b"\r\n"
        n += 1
    return bytes(out), n


# --- the display -----------------------------------------------------------------------------

def until_whole(expected):
    """done() for read_line: the file's last bytes have arrived (or the door's prompt, which
    means it stopped short). Only the newest bytes are searched."""
    tail = expected[-300:]  # two whole lines with their numbers: found only at the end

    def done(data, n):
        window = data[-(n + len(tail)):]
        return tail in window or PROMPT in window
    return done


def check_whole(who, data, expected):
    if expected not in data:
        got = data.find(expected[:200])
        shown = 0
        if got >= 0:
            while shown < len(expected) and got + shown < len(data) and \
                    data[got + shown] == expected[shown]:
                shown += 1
        raise Failed(f"{who}: the caller did not receive the whole file: {shown} of "
                     f"{len(expected)} bytes arrived intact ({len(data)} bytes received)")


def time_cat(path, expected, cpu=None):
    cat = Spawned(["cat", path], cpu=cpu)
    try:
        data, first, done_at = read_line(cat.master, until_whole(expected))
        check_whole("cat", data, expected)
        return done_at - first
    finally:
        cat.stop()


def door_at_press_enter(build, board, console, cpu=None, on_socket=False, env_more=None):
    door = Spawned(door_argv(build, board), cwd=board, console=console, cpu=cpu,
                   on_socket=on_socket, env_more=env_more)
    door.read_until(PRESS_ENTER)
    return door


def door_at_prompt(build, board, on_socket=False, env_more=None):
    door = door_at_press_enter(build, board, False, on_socket=on_socket, env_more=env_more)
    os.write(door.master, b"\r")
    door.read_until(PROMPT)
    return door


def show_display(door, expected):
    """Sends Enter at the door's pause; the menu (the big file) follows. Returns the display
    time (first byte to the file's last byte) once the whole file is checked."""
    os.write(door.master, b"\r")
    data, first, done_at = read_line(door.master, until_whole(expected), door.others(), 600)
    if PROMPT not in data[-200:]:
        # The prompt may have begun in the bytes already read: they count for finding it.
        carried = bytes(data[-len(PROMPT):])
        more, _, _ = read_line(door.master,
                               lambda d, n: PROMPT in (carried + d)[-(n + len(PROMPT)):],
                               door.others(), 600)
        data += more
    check_whole("door", data, expected)
    return done_at - first


def time_door(build, board, expected, console, cpu=None):
    door = door_at_press_enter(build, board, console, cpu)
    try:
        seconds = show_display(door, expected)
        return seconds, status_value(door.proc.pid, "VmHWM")
    finally:
        door.stop()


def perf_available():
    if not shutil.which("perf"):
        return False
    r = subprocess.run(["perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter", "--", "true"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return r.returncode == 0 and b"raw_syscalls" in r.stderr


def syscalls_of_display(build, board, expected, console, work):
    """System calls the door makes for one display, counted by perf on the kernel's
    sys_enter tracepoint (no tracing of each call, so the door runs at its own speed)."""
    door = door_at_press_enter(build, board, console)
    out = os.path.join(work, "perf.txt")
    try:
        perf = subprocess.Popen(["perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter", "-p",
                                 str(door.proc.pid), "-o", out],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)  # perf has attached; the door idles meanwhile (one wake-up a second)
        show_display(door, expected)
        perf.send_signal(signal.SIGINT)
        perf.wait(30)
        with open(out) as f:
            for line in f:
                parts = line.strip().split(",")
                if len(parts) > 2 and parts[2].startswith("raw_syscalls:sys_enter"):
                    return int(parts[0])
        raise Failed("perf gave no count")
    finally:
        door.stop()


def spread(values, scale=1.0, digits=2):
    v = sorted(x * scale for x in values)
    return (f"{statistics.median(v):.{digits}f} (min {v[0]:.{digits}f}, max {v[-1]:.{digits}f}, "
            f"n={len(v)})")


def pinned_cpus():
    """Two cores for a pinned display: the program's and the reader's (None with fewer)."""
    cpus = sorted(os.sched_getaffinity(0))
    return (cpus[-2], cpus[-1]) if len(cpus) >= 2 else None


def bench_display(build, work, size, runs, console, pinned=None):
    """`pinned`: (program's core, reader's core), for door and cat alike; None leaves both
    where the scheduler puts them."""
    data, lines = ansi_file(size)
    path = os.path.join(work, f"file-{size}.ans")
    with open(path, "wb") as f:
        f.write(data)
    board = os.path.join(work, f"big-{size}-{int(console)}{'-pinned' if pinned else ''}")
    make_board(build, board, menu=NONSTOP + data)
    cpu = pinned[0] if pinned else None
    everywhere = os.sched_getaffinity(0)
    if pinned:
        os.sched_setaffinity(0, {pinned[1]})
    cat_s, door_s, ratios, rss = [], [], [], 0
    try:
        for _ in range(runs):
            c = time_cat(path, data, cpu)
            d, peak = time_door(build, board, data, console, cpu)
            cat_s.append(c)
            door_s.append(d)
            ratios.append(c / d)
            rss = max(rss, peak)
    finally:
        os.sched_setaffinity(0, everywhere)
    return dict(lines=lines, size=len(data), cat=cat_s, door=door_s, ratios=ratios, rss=rss,
                board=board, expected=data)


# --- a caller on a socket ---------------------------------------------------------------------

# The door's settings for each kind of socket caller, and the reference beside it: `cat` of the
# bytes the caller gets, or the converter that makes them from the file.
SOCKET_KINDS = (
    ("plain, COMDEV=fd:N", {}, "cat", 0.8),
    ("ZORTELNET=on", {"ZORTELNET": "on"}, "cat", 0.7),
    ("ZORTELNET=on, ZORCHARSET=utf-8", {"ZORTELNET": "on", "ZORCHARSET": "utf-8"}, "converter",
     0.8),
)


def socket_display_file(size):
    """The display of the pty figures with a 255 on every 16th line, which telnet doubles."""
    data, lines = ansi_file(size)
    rows = data.split(b"\r\n")
    for i in range(0, len(rows) - 1, 16):
        rows[i] += b"\xff"
    return b"\r\n".join(rows), lines


def time_socket_reference(argv, expected):
    ref = Spawned(argv, on_socket=True)
    try:
        data, first, done_at = read_line(ref.master, until_whole(expected))
        check_whole(argv[0], data, expected)
        return done_at - first
    finally:
        ref.stop()


def time_socket_door(build, board, expected, env_more):
    door = door_at_press_enter(build, board, False, on_socket=True, env_more=env_more)
    try:
        return show_display(door, expected)
    finally:
        door.stop()


def bench_socket_displays(build, work, runs):
    data, lines = socket_display_file(1 << 20)
    path = os.path.join(work, "socket.ans")
    with open(path, "wb") as f:
        f.write(data)
    board = os.path.join(work, "big-socket")
    make_board(build, board, menu=NONSTOP + data)
    converter = os.path.join(build, "bench_cp437_utf8")
    results = []
    for title, env_more, reference, goal in SOCKET_KINDS:
        if reference == "converter":
            expected = subprocess.run([converter, path], check=True,
                                      stdout=subprocess.PIPE).stdout
            argv = [converter, path]
        else:
            expected = data.replace(b"\xff", b"\xff\xff") if env_more else data
            wire_path = os.path.join(work, f"socket-{len(results)}.bytes")
            with open(wire_path, "wb") as f:
                f.write(expected)
            argv = ["cat", wire_path]
        door_s, ref_s, ratios = [], [], []
        for _ in range(runs):
            r = time_socket_reference(argv, expected)
            d = time_socket_door(build, board, expected, env_more)
            ref_s.append(r)
            door_s.append(d)
            ratios.append(r / d)
        results.append(dict(title=title, reference=reference, goal=goal, door=door_s,
                            ref=ref_s, ratios=ratios, size=len(data), lines=lines))
    return results, data


def paced_read(sock, rate, key, key_at, expected, hold_seconds=None):
    """Reads the caller's side at `rate` bytes a second; once `key_at` bytes of the display
    have come, sends `key`. Returns the display's bytes that arrived after the key: for
    Ctrl-K those until the display stops, for Ctrl-S those in the `hold_seconds` after it."""
    sock.setblocking(False)
    data = bytearray()
    start = time.monotonic()
    sent_at = None
    key_time = None
    while True:
        now = time.monotonic()
        if now - start > 300:
            raise Failed(f"paced reader timed out with {len(data)} bytes")
        if key_time is not None and hold_seconds is not None and now - key_time > hold_seconds:
            break
        allowed = int((now - start) * rate) - len(data)
        if allowed <= 0:
            time.sleep(min(0.05, -allowed / rate + 0.001))
            continue
        select.select([sock], [], [], 0.5)
        try:
            chunk = sock.recv(min(allowed, 4096))
        except BlockingIOError:
            continue
        if not chunk:
            break
        data += chunk
        if sent_at is None and len(data) >= key_at:
            sock.send(key)
            sent_at, key_time = len(data), time.monotonic()
        if hold_seconds is None and sent_at is not None and PROMPT in data[-(len(chunk) + 16):]:
            break
    begin = data.find(expected[:64])
    if begin < 0:
        raise Failed("paced reader: the display did not begin")
    shown = 0  # the display's bytes that arrived intact
    while shown < len(expected) and begin + shown < len(data) and \
            data[begin + shown] == expected[shown]:
        shown += 1
    sent_at = None if sent_at is None else sent_at - begin
    if sent_at is None or shown < sent_at:
        raise Failed(f"paced reader: the display was not intact up to the key ({shown} bytes)")
    return shown - sent_at


def bench_slow_link(build, work, data, rate):
    """Ctrl-K and Ctrl-S at 100 KB into the display on a socket read at `rate` bytes/s, under
    the driver that acts on them."""
    board = os.path.join(work, "big-socket-interrupt")
    make_board(build, board, menu=NONSTOP + data)
    set_driver(board, "INTERRUPT")
    figures = {}
    for name, key, hold in (("Ctrl-K", b"\x0b", None), ("Ctrl-S", b"\x13", 3.0)):
        door = door_at_press_enter(build, board, False, on_socket=True)
        try:
            os.write(door.master, b"\r")
            figures[name] = paced_read(door.sock, rate, key, 100_000, data, hold)
        finally:
            door.stop()
    return figures


# --- start-up, keys, idle --------------------------------------------------------------------

def first_byte(argv, cwd, ready):
    p = Spawned(argv, cwd=cwd)
    try:
        _, first, _ = read_line(p.master, lambda d, n: ready in d, timeout=60)
        return first - p.t0, status_value(p.proc.pid, "VmHWM")
    finally:
        p.stop()


def bench_startup(build, board, floor, rounds):
    door_t, floor_t, door_rss, floor_rss = [], [], 0, 0
    for _ in range(rounds):
        s, r = first_byte(door_argv(build, board), board, PRESS_ENTER)
        door_t.append(s)
        door_rss = max(door_rss, r)
        s, r = first_byte([floor], None, b"ready")
        floor_t.append(s)
        floor_rss = max(floor_rss, r)
    return door_t, floor_t, door_rss, floor_rss


def key_round(p, key, answer_end):
    t0 = time.perf_counter()
    os.write(p.master, key)
    select.select([p.master], [], [], 5)
    seconds = time.perf_counter() - t0
    p.read_until(answer_end)
    return seconds


def percentile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, int(len(v) * q))]


def bench_latency(build, board, floor, rounds, on_socket=False, env_more=None):
    door = door_at_prompt(build, board, on_socket, env_more)
    ref = Spawned([floor], on_socket=on_socket)
    ref.read_until(b"ready\r\n")
    d, f = [], []
    try:
        for _ in range(rounds):
            d.append(key_round(door, b"X", PROMPT))  # a key the menu refuses
            f.append(key_round(ref, b"X", b"allowed\r\n"))
    finally:
        door.stop()
        ref.stop()
    return d, f


def idle_cost(pid, seconds):
    s0, n0 = switches(pid), schedstat_ns(pid)
    time.sleep(seconds)
    s1, n1 = switches(pid), schedstat_ns(pid)
    return (n1 - n0) / 1e9 / seconds * 100.0, (s1 - s0) / seconds


def bench_idle(build, board, floor, seconds):
    door = door_at_prompt(build, board)
    ref = Spawned([floor])
    ref.read_until(b"ready")
    try:
        return idle_cost(door.proc.pid, seconds) + idle_cost(ref.proc.pid, seconds)
    finally:
        door.stop()
        ref.stop()


# --- the report ------------------------------------------------------------------------------

def machine():
    model, cores = "unknown", 0
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name") and model == "unknown":
                model = line.split(":", 1)[1].strip()
            if line.startswith("processor"):
                cores += 1
    load = os.getloadavg()[0]
    return f"{model}, {cores} cores, load average {load:.1f} at the start"


def report_display(title, r, goal):
    lines = r["lines"]
    print(f"{title}: {r['size'] / (1 << 20):.2f} MiB, {lines} lines, whole file checked at the caller")
    print(f"  door  ms      {spread(r['door'], 1000)}")
    print(f"  cat   ms      {spread(r['cat'], 1000)}")
    print(f"  cat/door      {spread(r['ratios'])}   (goal: at least {goal})")


def report_latency(where, rounds, d, f):
    dp, fp = statistics.median(d) * 1000, statistics.median(f) * 1000
    print(f"key to first answer byte, {where}, over {rounds} keys: door p50 {dp:.3f} ms "
          f"(p99 {percentile(d, 0.99) * 1000:.3f}), floor p50 {fp:.3f} ms "
          f"(p99 {percentile(f, 0.99) * 1000:.3f}), ratio {dp / fp:.2f}   (goal: at most 1.5)")


def pty_figures(build, work, board, floor, args):
    headless = bench_display(build, work, 1 << 20, args.runs, console=False)
    report_display("1 MiB display, no console", headless, 0.9)
    mirrored = bench_display(build, work, 1 << 20, args.runs, console=True)
    report_display("1 MiB display, local screen mirrored", mirrored, 0.8)
    pinned = pinned_cpus()
    if pinned:
        where = f"program on core {pinned[0]}, reader on core {pinned[1]}"
        for title, console, goal in (("no console", False, 0.9), ("mirrored", True, 0.8)):
            r = bench_display(build, work, 1 << 20, args.runs, console, pinned)
            report_display(f"1 MiB display, {title}, pinned ({where})", r, goal)

    print("display scaling, no console (microseconds per line, median):")
    for size in (256 << 10, 1 << 20, 4 << 20):
        r = headless if size == 1 << 20 else bench_display(build, work, size, args.runs, False)
        print(f"  {size >> 10:5d} KiB {r['lines']:6d} lines: door "
              f"{statistics.median(r['door']) * 1e6 / r['lines']:6.2f}, cat "
              f"{statistics.median(r['cat']) * 1e6 / r['lines']:6.2f}, cat/door "
              f"{spread(r['ratios'])}")

    if perf_available():
        for title, r, goal, console in (("no console", headless, 0.1, False),
                                        ("mirrored", mirrored, 0.25, True)):
            n = syscalls_of_display(build, r["board"], r["expected"], console, work)
            print(f"system calls per displayed line, {title}: {n / r['lines']:.3f} "
                  f"({n} for {r['lines']} lines)   (goal: at most {goal})")
    else:
        print("system calls per displayed line: not measured (perf cannot count here)")

    report_latency("pty", args.rounds, *bench_latency(build, board, floor, args.rounds))

    door_t, floor_t, d_rss, f_rss = bench_startup(build, board, floor, 4 * args.runs)
    dm, fm = statistics.median(door_t), statistics.median(floor_t)
    print(f"exec to first byte: door ms {spread(door_t, 1000)}")
    print(f"                   floor ms {spread(floor_t, 1000)}, "
          f"ratio of medians {dm / fm:.2f}   (goal: at most 1.3)")
    rss = max(d_rss, headless["rss"], mirrored["rss"])
    print(f"peak resident memory: door {rss} kB (also during the displays), floor {f_rss} kB"
          "   (goal: at most 2.5 MB)")

    d_cpu, d_wake, f_cpu, f_wake = bench_idle(build, board, floor, args.idle_seconds)
    print(f"idle at 'Command? ' for {args.idle_seconds:.0f} s: door {d_cpu:.4f} % of a core, "
          f"{d_wake:.2f} wake-ups/s; floor {f_cpu:.4f} %, {f_wake:.2f} wake-ups/s"
          "   (goal: the once-a-second checks only)")


def socket_figures(build, work, board, floor, args):
    sockets, socket_data = bench_socket_displays(build, work, args.runs)
    for r in sockets:
        print(f"1 MiB display on a socket pair, {r['title']}: {r['lines']} lines, whole file "
              "checked at the caller")
        print(f"  door      ms  {spread(r['door'], 1000)}")
        print(f"  {r['reference']:9} ms  {spread(r['ref'], 1000)}")
        print(f"  {r['reference'] + '/door':12}  {spread(r['ratios'])}   (goal: at least {r['goal']})")

    telnet_utf8 = {"ZORTELNET": "on", "ZORCHARSET": "utf-8"}
    report_latency("telnet UTF-8 socket", args.rounds,
                   *bench_latency(build, board, floor, args.rounds, True, telnet_utf8))

    rate = 20_000
    slow = bench_slow_link(build, work, socket_data, rate)
    print(f"socket pair read at {rate // 1000} KB/s, the key sent at 100 KB into the display: "
          f"{slow['Ctrl-K']} bytes of it arrive after Ctrl-K (goal: at most {rate}), "
          f"{slow['Ctrl-S']} in the 3 s after Ctrl-S")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build-dir", default="build")
    p.add_argument("--idle-seconds", type=float, default=20)
    p.add_argument("--rounds", type=int, default=200, help="keys for the latency figures")
    p.add_argument("--runs", type=int, default=11, help="runs of each display and of start-up")
    p.add_argument("--part", choices=("all", "pty", "socket"), default="all",
                   help="the caller on a pty, on a socket, or both")
    args = p.parse_args()
    build = os.path.abspath(args.build_dir)
    floor = os.path.join(build, "bench_floor")
    work = tempfile.mkdtemp(prefix="kairon-bench-")
    try:
        print(f"Kairon benchmarks, door beside a reference in the same run\nmachine: {machine()}\n")
        board = os.path.join(work, "board")
        make_board(build, board, page_length=0)  # no More prompts between menu rounds
        if args.part in ("all", "pty"):
            pty_figures(build, work, board, floor, args)
        if args.part in ("all", "socket"):
            socket_figures(build, work, board, floor, args)
    except Failed as e:
        print(f"\nBENCHMARK FAILED: {e}", file=sys.stderr)
        sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
