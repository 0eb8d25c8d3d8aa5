"""Start-up and the fatal path of the real door: usage lines on the sysop's console only, the
error log, exit code 99, run-time errors, and DOS error pauses that block instead of spinning."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from board import caller_log, make_board as make_hostsim_board, run_scripted  # noqa: E402

BUILD = harness.build_dir()
KAIRON = os.path.join(BUILD, "kairon")
PROMPT = "(15 second delay) Press (Enter):"


def screen_text(p):
    return "\n".join(p.rows())


def wait_for_screen(p, text, timeout=20.0):
    end = time.monotonic() + timeout
    while text not in screen_text(p):
        assert time.monotonic() < end, f"timed out waiting for {text!r}: {p.rows()}"
        p.read(0.2)


def error_log(cwd):
    with open(os.path.join(cwd, "$door.err"), "rb") as f:
        data = f.read()
    assert data.endswith(b"\r\n"), data
    return data[:-2].split(b"\r\n")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def end_prompt(door):
    """Waits for the fatal path's prompt on the console and ends it with a key."""
    wait_for_screen(door.console, PROMPT)
    door.console.send("\r")
    return door.wait(10)


def make_board(cwd):
    """The few host files a LOCAL run reads: PCBOARD.DAT naming the user file and the caller
    log, and a user file with the sysop's record."""
    lines = [""] * 120
    lines[0] = "*** PCBoard Version 14.5 DATA FILE ***"
    lines[28] = os.path.join(cwd, "USERS")
    lines[29] = os.path.join(cwd, "CALLER")
    with open(os.path.join(cwd, "PCBOARD.DAT"), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())
    with open(os.path.join(cwd, "USERS"), "wb") as f:
        f.write(b"SYSOP".ljust(400, b" "))


def test_one_parameter_shows_usage_on_the_console_only():
    cwd = harness.temp_dir()
    door = harness.Door([KAIRON, "only.cfg"], cwd, console=True)
    try:
        assert end_prompt(door) == 99
        text = screen_text(door.console)
        # The program as it was started, and both forms.
        assert f"Usage:   {KAIRON} CONFIG_FILE SYSTEM_DIR [LOCAL]" in text, text
        assert f"{KAIRON} CONFIG_FILE DROP_FILE [LOCAL]" in text, text
        assert door.caller.data == b"", door.caller.data
        lines = error_log(cwd)
        assert len(lines) == 2, lines
        assert lines[0].endswith(b" in Zorvane 3.3 of 06-27-90"), lines
        assert b"$NODE$" not in lines[0], lines  # no node before the board is known
        assert lines[1] == b" Error:  Invalid command parameters", lines
    finally:
        door.close()


def test_local_run_without_console_is_refused():
    cwd = harness.temp_dir()
    started = time.monotonic()
    door = harness.Door([KAIRON, "kairon.cfg", cwd, "LOCAL"], cwd, console=False)
    try:
        assert door.wait(30) == 99
        took = time.monotonic() - started
        assert took < 10, f"{took:.1f} s"  # no console: no 15-second prompt to wait out
        lines = error_log(cwd)
        assert len(lines) == 2 and b"LOCAL run without a local console" in lines[1], lines
        assert b"Fatal Error!" not in door.caller.data, door.caller.data
        # The same two lines for the host's log, on standard error.
        assert door.proc.stderr.read() == lines[0] + b"\n" + lines[1] + b"\n"
    finally:
        door.close()


def test_runtime_error_ends_on_the_fatal_path():
    """A LOCAL run whose settings file is missing: run-time error 2 (file not found), naming
    the file and the system's reason. The trace, asked for, got its start line before and is
    closed on the way out."""
    cwd = harness.temp_dir()
    make_board(cwd)
    trace = os.path.join(cwd, "trace.out")
    door = harness.Door([KAIRON, os.path.join(cwd, "missing.cfg"), cwd, "LOCAL"], cwd,
                        console=True, env={"ZORDEBUG": "On", "CAPFILE": trace})
    try:
        assert end_prompt(door) == 99
        lines = error_log(cwd)
        assert len(lines) == 2, lines
        assert re.fullmatch(rb" Runtime error: 2 PC=[0-9A-F]{4}:[0-9A-F]{4} on .*/missing\.cfg"
                            rb" \(No such file or directory\)", lines[1]), lines
        assert "Runtime error: 2 PC=" in screen_text(door.console)
        with open(os.path.join(cwd, "CALLER"), "rb") as f:
            assert b"      Runtime error: 2 PC=" in f.read()
        with open(trace, "rb") as f:
            first = f.read().split(b"\r\n")[0]
        assert re.fullmatch(rb"\d\d-\d\d-\d\d \d\d:\d\d \(Local\) SYSOP", first), first
    finally:
        door.close()


def test_dos_error_pause_blocks():
    """An error log that cannot be opened shows a DOS error line and pauses 3 seconds; the
    pause and the prompt after it use no measurable processor time."""
    cwd = harness.temp_dir()
    os.mkdir(os.path.join(cwd, "$door.err"))
    door = harness.Door([KAIRON, "only.cfg"], cwd, console=True, env={"RETRY_COUNT": "1"})
    try:
        wait_for_screen(door.console, "DOS error [")
        started, ticks = time.monotonic(), cpu_ticks(door.proc.pid)
        wait_for_screen(door.console, PROMPT)
        paused = time.monotonic() - started
        time.sleep(1.0)
        used = cpu_ticks(door.proc.pid) - ticks
        door.console.send("\r")
        assert door.wait(10) == 99
        text = screen_text(door.console)
        assert "on file [$door.err] during [OPEN]" in text, text
        assert text.count("DOS error [") == 1, text
        assert paused >= 2.8, paused
        assert used <= 2, f"{used} ticks of CPU in {paused + 1:.1f} s of waiting"
    finally:
        door.close()


def test_missing_settings_file_in_a_remote_run():
    """The error comes before the caller's line is opened: no false "Carrier Lost ..." and no
    second of waiting for it; the line is opened for the caller's notice; the message names
    the file as tried and why."""
    board = make_hostsim_board(BUILD)
    os.remove(os.path.join(board, "KAIRON.CFG"))
    code, out = run_scripted(BUILD, board, b"\rQ")
    assert code == 99, out
    assert "Error: [10,000] Can't open: KAIRON.CFG = " in out, out
    assert "KAIRON.CFG (No such file or directory)" in out, out
    assert "Fatal Error!  Returning to system..." in out, out
    log = caller_log(board)
    assert "Carrier Lost" not in log and "Can't open: KAIRON.CFG" in log, log


if __name__ == "__main__":
    harness.run_tests([
        test_one_parameter_shows_usage_on_the_console_only,
        test_local_run_without_console_is_refused,
        test_runtime_error_ends_on_the_fatal_path,
        test_dos_error_pause_blocks,
        test_missing_settings_file_in_a_remote_run,
    ])
