"""The output path and the caller's line end to end: a program that writes through put_raw runs
with the caller on a pty (COMDEV=stdio); the caller's bytes are read raw and through pyte."""

import os
import select
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BUILD = harness.build_dir()
PROBE = os.path.join(BUILD, "tests", "line_probe")
ESC = b"\x1b"

BANNER = (ESC + b"[2J" + ESC + b"[H" + ESC + b"[1;31mRed" + ESC + b"[0;1;44m on blue\r\n"
          + ESC + b"[1;32mKey? ")


def probe(args, env=None):
    return harness.Door([PROBE] + args, harness.temp_dir(), env=env)


def read_raw_until(door, needle, timeout=10.0):
    """Reads in small pieces, so that nothing beyond the needle is taken from the line."""
    end = time.monotonic() + timeout
    while needle not in door.caller.data:
        left = end - time.monotonic()
        assert left > 0, f"timed out waiting for {needle!r}; got {door.caller.data[-200:]!r}"
        r, _, _ = select.select([door.caller.master], [], [], left)
        if r:
            chunk = os.read(door.caller.master, 16)
            door.caller.data += chunk
            door.caller.stream.feed(chunk)


def test_colours_reach_the_caller_and_the_trace():
    for driver in ("interrupt", "bios"):
        cwd = harness.temp_dir()
        trace = os.path.join(cwd, "trace.out")
        door = harness.Door([PROBE, driver], cwd, env={"ZORDEBUG": "on", "CAPFILE": trace})
        try:
            door.caller.read_until(b"Key? ")
            door.caller.send("k")
            assert door.wait(10) == 0
            data = door.caller.data
            assert data == BANNER + b"Got k\r\n" + ESC + b"[0m", (driver, data)
            with open(trace, "rb") as f:
                assert f.read() == data, driver
            rows = door.caller.rows()
            assert rows[0] == "Red on blue" and rows[1] == "Key? Got k", rows[:2]
            red, blue = door.caller.screen.buffer[0][0], door.caller.screen.buffer[0][4]
            assert red.fg == "red" and red.bold, red
            assert blue.bg == "blue" and blue.bold, blue
        finally:
            door.close()


def test_no_trace_without_debug():
    cwd = harness.temp_dir()
    trace = os.path.join(cwd, "trace.out")
    door = harness.Door([PROBE], cwd, env={"ZORDEBUG": "off", "CAPFILE": trace})
    try:
        door.caller.read_until(b"Key? ")
        door.caller.send("k")
        assert door.wait(10) == 0
        assert not os.path.exists(trace)
    finally:
        door.close()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def held_display(lines):
    """A long display that the caller holds with Ctrl-S once it has begun; the held program
    blocks without using the processor."""
    door = probe(["interrupt", str(lines)])
    door.caller.read_until(b"Key? ")
    door.caller.send("k")
    read_raw_until(door, b"Got k\r\n")
    time.sleep(0.5)  # the line fills up and the program waits for room
    door.caller.send(b"\x13")
    door.caller.read(1.0)  # what was on its way before the hold
    before = len(door.caller.data)
    cpu = cpu_seconds(door.proc.pid)
    door.caller.read(1.0)
    assert len(door.caller.data) == before, "output went on while held"
    assert cpu_seconds(door.proc.pid) - cpu < 0.1, "held output spins"
    assert b"Line %d " % (lines - 1) not in door.caller.data
    return door


def test_ctrl_s_holds_output_until_the_next_key():
    door = held_display(5000)
    try:
        door.caller.send("x")  # resumes, and is itself dropped
        assert door.wait(20) == 0
        assert b"Line 4999 of the probe's long display\r\n" in door.caller.data
    finally:
        door.close()


def test_caller_hanging_up_during_held_output_ends_the_run():
    door = held_display(5000)
    try:
        start = time.monotonic()
        door.hang_up()
        code = door.proc.wait(timeout=15)
        assert code == 0
        assert time.monotonic() - start < 5
    finally:
        door.caller.master = -1  # closed by hang_up
        door.close()


if __name__ == "__main__":
    harness.run_tests([
        test_colours_reach_the_caller_and_the_trace,
        test_no_trace_without_debug,
        test_ctrl_s_holds_output_until_the_next_key,
        test_caller_hanging_up_during_held_output_ends_the_run,
    ])
