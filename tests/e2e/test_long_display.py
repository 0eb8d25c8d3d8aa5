"""A long display file shown non-stop to a remote caller, and what must still act while it
runs: Ctrl-K from the caller cuts it and Ctrl-S holds it (under the interrupt driver), a sysop
key at the console acts in it, and a caller who hangs up ends it and the call. The caller reads
slowly, so that the display lasts long enough for each to arrive while it runs; every check is
on what arrived, never on timing."""

import os
import select
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board  # noqa: E402
import harness  # noqa: E402

BUILD = harness.build_dir()
KAIRON = os.path.join(BUILD, "kairon")
F8 = "\x1b[19~"
LINES = 20000


def line_text(n):
    return b"\x1b[1;3%dm%06d \xb0\xb1\xb2\xdb the display goes on and on\r\n" % (n % 7 + 1, n)


LAST_LINE = line_text(LINES - 1)


def start(console=False, driver=None):
    b = board.make_board(BUILD)
    if driver:
        board.set_driver(b, driver)
    for name in os.listdir(b):
        if name.upper().startswith("MAIN.M"):
            os.remove(os.path.join(b, name))
    with open(os.path.join(b, "MAIN.M"), "wb") as f:
        f.write(b"$NONSTOP$" + b"".join(line_text(n) for n in range(LINES)))
    door = harness.Door([KAIRON, os.path.join(b, "KAIRON.CFG"), b], cwd=b, console=console,
                        env={"TERM": "xterm"})
    door.caller.read_until("Press (Enter) to continue:")
    door.caller.send("\r")
    read_slowly(door, lambda d: line_text(100) in d)  # the display has begun
    return b, door


def read_slowly(door, until, timeout=60.0):
    """Reads the caller's side a little at a time (draining the console) until until(data)
    or the line closes; returns True when until() was met."""
    end = time.monotonic() + timeout
    while not until(door.caller.data):
        assert time.monotonic() < end, f"timed out; got {door.caller.data[-200:]!r}"
        fds = [door.caller.master] + ([door.console.master] if door.console else [])
        ready, _, _ = select.select(fds, [], [], 0.5)
        for fd in ready:
            try:
                chunk = os.read(fd, 2048)
            except OSError:
                chunk = b""
            if fd == door.caller.master:
                if not chunk:
                    return False
                door.caller.data += chunk
        time.sleep(0.002)
    return True


def test_ctrl_k_cuts_a_long_display():
    b, door = start(driver="INTERRUPT")  # the driver that acts on Ctrl-S and Ctrl-K
    try:
        door.caller.send(b"\x0b")
        read_slowly(door, lambda d: b"Command? " in d[-300:])
        assert LAST_LINE not in door.caller.data
        assert b"^K" in door.caller.data
        door.caller.send("Q")
        assert door.wait() == 0
    finally:
        door.close()


def test_ctrl_s_holds_a_long_display_and_every_line_arrives_once():
    b, door = start(driver="INTERRUPT")
    try:
        door.caller.send(b"\x13")
        door.caller.read(1.0)  # what was on its way before the hold
        before = len(door.caller.data)
        door.caller.read(1.0)
        assert len(door.caller.data) == before, "output went on while held"
        assert LAST_LINE not in door.caller.data
        door.caller.send(" ")  # resumes, and is itself dropped
        read_slowly(door, lambda d: b"Command? " in d[-300:])
        assert b"".join(line_text(n) for n in range(LINES)) in door.caller.data
        door.caller.send("Q")
        assert door.wait() == 0
    finally:
        door.close()


def test_a_sysop_key_acts_during_a_long_display():
    b, door = start(console=True)
    try:
        door.console.send(F8)  # disconnect: logged at once, the call ends after the display
        read_slowly(door, lambda d: "Automatic Disconnect Completed!" in board.caller_log(b))
        assert LAST_LINE not in door.caller.data  # acted on while the display ran
        assert door.wait() == 0
    finally:
        door.close()


def test_a_caller_hanging_up_during_a_long_display_ends_the_call():
    b, door = start()
    try:
        door.hang_up()
        code = door.proc.wait(timeout=30)
        assert code == 0
        assert "Carrier Lost" in board.caller_log(b), board.caller_log(b)
    finally:
        door.close()


if __name__ == "__main__":
    harness.run_tests([
        test_ctrl_k_cuts_a_long_display,
        test_ctrl_s_holds_a_long_display_and_every_line_arrives_once,
        test_a_sysop_key_acts_during_a_long_display,
        test_a_caller_hanging_up_during_a_long_display_ends_the_call,
    ])
