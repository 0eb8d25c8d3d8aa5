"""The sysop's console on a second pty (ZORCONSOLE) during a remote call: the local screen with
its status area, read through pyte, and sysop keys typed at the console as a terminal sends
them. Nothing the caller types acts as a sysop key."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board  # noqa: E402
import harness  # noqa: E402

BUILD = harness.build_dir()
KAIRON = os.path.join(BUILD, "kairon")

UP = "\x1b[A"
F8 = "\x1b[19~"
ALT_X = "\x1bx"


def start(term="xterm"):
    b = board.make_board(BUILD)
    door = harness.Door([KAIRON, os.path.join(b, "KAIRON.CFG"), b], cwd=b, console=True,
                        env={"TERM": term})
    door.caller.read_until("Press (Enter) to continue:")
    door.caller.send("\r")
    door.caller.read_until("Command? ")
    return b, door


def wait_for_rows(p, test, what, timeout=10.0):
    end = time.monotonic() + timeout
    while not test(p.rows()):
        assert time.monotonic() < end, f"no {what} on the console: {p.rows()}"
        p.read(0.2)
    return p.rows()


def wait_for_caller(door, mark, needle, timeout=10.0):
    end = time.monotonic() + timeout
    while needle not in door.caller.text(mark):
        assert time.monotonic() < end, f"no {needle!r}: {door.caller.text(mark)[-300:]!r}"
        door.caller.read(0.2)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def test_the_console_mirrors_the_call_with_the_status_area_below():
    b, door = start()
    try:
        rows = wait_for_rows(door.console, lambda r: "(Home)=Help" in r[24], "status area")
        assert rows[23].startswith(" (") and "MARY JONES - Riverside" in rows[23], rows[23]
        assert "Kairon" in rows[23], rows[23]
        assert any("Command?" in r for r in rows[:23]), rows
        door.console.send(ALT_X)  # the sysop flag shows between the two times
        wait_for_rows(door.console, lambda r: r[23][72] == "X", "sysop flag X")
        door.caller.send("Q")
        assert door.wait() == 0
        assert board.sys_fields(b)["sysop_next"] == "X"
    finally:
        door.close()


def test_up_arrow_at_the_console_adds_five_minutes():
    b, door = start()
    try:
        door.console.send(UP)
        time.sleep(0.5)  # the menu ignores the sysop's key; the caller's next prompt shows it
        mark = len(door.caller.data)
        door.caller.send("X")
        wait_for_caller(door, mark, "65 left")
        door.caller.send("Q")
        assert door.wait() == 0
        assert board.sys_fields(b)["credit"] == 5
    finally:
        door.close()


def test_what_the_caller_types_is_never_a_sysop_key():
    b, door = start()
    try:
        mark = len(door.caller.data)
        door.caller.send(UP + "\x00H" + F8 + "\x00B")  # plain keys to the menu and its prompts
        time.sleep(1.0)
        door.caller.read(0.3)
        assert door.proc.poll() is None  # not disconnected
        again = len(door.caller.data)
        door.caller.send("\r")
        wait_for_caller(door, again, "Command? ")
        assert "65 left" not in door.caller.text(mark)
        door.caller.send("Q")
        assert door.wait() == 0
        assert board.sys_fields(b)["credit"] == 0
        assert "Automatic Disconnect" not in board.caller_log(b)
    finally:
        door.close()


def test_f8_at_the_console_disconnects_and_a_lone_escape_does_not_spin():
    b, door = start()
    try:
        door.console.send("\x1b")  # a lone Escape: held until its short wait is over
        time.sleep(0.3)
        before = cpu_ticks(door.proc.pid)
        time.sleep(1.5)
        door.console.read(0.1)
        assert cpu_ticks(door.proc.pid) - before < 10
        door.console.send(F8)
        assert door.wait() == 0
        assert "Automatic Disconnect Completed!" in board.caller_log(b)
    finally:
        door.close()


def test_a_vanished_console_leaves_the_call_going_headless():
    b, door = start()
    try:
        os.close(door.console.master)  # the sysop's terminal goes away
        door.console = None
        mark = len(door.caller.data)
        door.caller.send("\r")  # the menu goes on for the caller
        wait_for_caller(door, mark, "Command? ")
        door.caller.send("Q")
        assert door.wait() == 0
        assert not os.path.exists(os.path.join(b, "$door.err"))
    finally:
        door.close()


def test_the_local_screen_follows_the_console_window_size():
    b, door = start()
    try:
        wait_for_rows(door.console, lambda r: "(Home)=Help" in r[24], "status area")

        def laid_out(rows):
            def test(r):
                return (len(r) == rows and "MARY JONES - Riverside" in r[rows - 2]
                        and r[rows - 1].startswith(" (")
                        and any("Command?" in line for line in r[:rows - 2]))
            return test

        door.console.resize(20, 60)  # smaller: the status rows and the prompt stay in view
        wait_for_rows(door.console, laid_out(20), "20-row layout")
        door.console.resize(40, 120)  # larger: the 80-column screen at the top left
        rows = wait_for_rows(door.console, laid_out(40), "40-row layout")
        assert "(Home)=Help" in rows[39], rows[39]
        assert all(len(line) <= 80 for line in rows), rows
        door.caller.send("Q")
        assert door.wait() == 0
    finally:
        door.close()


def test_terminfo_padding_never_reaches_the_console():
    b, door = start("vt100")
    try:
        wait_for_rows(door.console, lambda r: "(Home)=Help" in r[24], "status area")
        door.caller.send("Q")
        assert door.wait() == 0
        assert b"$<" not in door.console.data
    finally:
        door.close()


if __name__ == "__main__":
    harness.run_tests([
        test_the_console_mirrors_the_call_with_the_status_area_below,
        test_up_arrow_at_the_console_adds_five_minutes,
        test_what_the_caller_types_is_never_a_sysop_key,
        test_f8_at_the_console_disconnects_and_a_lone_escape_does_not_spin,
        test_a_vanished_console_leaves_the_call_going_headless,
        test_the_local_screen_follows_the_console_window_size,
        test_terminfo_padding_never_reaches_the_console,
    ])
