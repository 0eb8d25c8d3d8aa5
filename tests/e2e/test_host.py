"""hostsim: the boards it makes, and the door run on them as a host runs it (a scripted
caller on standard input, a caller at a terminal, a LOCAL run)."""

import os
import subprocess

from harness import Door, build_dir, run_tests, temp_dir
from board import caller_log, make_board, pcboard_dat, pcboard_sys, run_scripted, sys_fields, \
    tools, user_fields

BUILD = build_dir()
HOSTSIM, KAIRON = tools(BUILD)


def test_make_writes_a_complete_board():
    board = make_board(BUILD)
    dat = pcboard_dat(board)
    assert len(dat) >= 119
    assert dat[0][20:22] == "14"
    assert dat[28] == os.path.join(board, "USERS")
    assert dat[29] == os.path.join(board, "CALLER")
    assert dat[51] == "COM1"
    assert len(pcboard_sys(board)) == 128
    call = sys_fields(board)
    assert (call["user_number"], call["full_name"].rstrip(), call["first_name"].rstrip()) == \
        (2, "MARY JONES", "MARY")
    assert (call["connect_speed"], call["port_speed"], call["graphics"]) == ("2400 ", "19200", "N")
    assert call["time_allowed"] == call["minutes_left"] == 60
    assert os.path.getsize(os.path.join(board, "USERS")) == 4 * 400
    assert user_fields(board, 1)["name"].rstrip() == "SAM SYSOP"
    assert user_fields(board, 2)["total_down"] == 734003.0  # an MBF double
    settings = open(os.path.join(board, "KAIRON.CFG"), "rb").read().split(b"\r\n")
    assert settings[0] == b"BIOS" and settings[1] == b" 5.0000000000E+00"
    assert settings[12:14] == [b"100", b"0"]
    for name in ("MAIN.M", "MAIN.MG", "LOGOFF", "NODES", "FSEC", "ZORXMORE"):
        assert os.path.getsize(os.path.join(board, name)) > 0, name
    assert b"@X" in open(os.path.join(board, "MAIN.MG"), "rb").read()
    assert os.path.getsize(os.path.join(board, "NODES")) % 53 == 0
    assert caller_log(board) == ""


def test_make_options_reach_the_files():
    board = make_board(BUILD, "--user", "4", "--graphics", "7", "--local-speed",
                       "--time-allowed", "45", "--event", "23:30", "--event-margin", "3",
                       "--keyboard-timeout", "2", "--multi-node", "2", "--printer", "1",
                       "--page-length", "0", "--security", "77")
    dat = pcboard_dat(board)
    assert (dat[88], dat[89], dat[90]) == ("2", "-1", "2")
    assert (dat[111], dat[112], dat[113], dat[118]) == ("-1", "23:30", "3", "1")
    call = sys_fields(board)
    assert (call["user_number"], call["connect_speed"], call["graphics"]) == (4, "Local", "7")
    assert (call["time_allowed"], call["printer"]) == (45, "-1")
    user = user_fields(board, 4)
    assert (user["security"], user["page_length"]) == (77, 0)
    assert os.path.exists(os.path.join(board, "CALLER2"))


def test_make_refuses_an_existing_board_unless_forced():
    board = make_board(BUILD)
    again = subprocess.run([HOSTSIM, "make", board], stderr=subprocess.PIPE)
    assert again.returncode != 0 and b"--force" in again.stderr
    forced = subprocess.run([HOSTSIM, "make", board, "--force", "--user", "3"])
    assert forced.returncode == 0 and sys_fields(board)["user_number"] == 3


def test_scripted_caller_returns_to_the_board():
    board = make_board(BUILD, "--time-allowed", "45")
    before = pcboard_sys(board)
    users_before = open(os.path.join(board, "USERS"), "rb").read()
    settings = os.path.join(board, "KAIRON.CFG")
    settings_before = open(settings, "rb").read()
    code, out = run_scripted(BUILD, board, b"\rQ")
    assert code == 0, out
    assert "Minutes left is -> 45" in out
    assert "Command? " in out and "returning you to the board" in out
    assert "exit code: 0" in out and "PCBOARD.SYS: unchanged" in out
    assert "Kairon v1.50 Entered at" in out  # a new caller-log line
    assert pcboard_sys(board) == before
    assert open(os.path.join(board, "USERS"), "rb").read() == users_before
    assert "Entered at" in caller_log(board) and "Closed at" in caller_log(board)
    assert open(settings, "rb").read() == settings_before  # made in the game's own format


def test_hang_up_logs_the_caller_off_and_the_next_run_logs_on_again():
    board = make_board(BUILD)
    code, out = run_scripted(BUILD, board, b"\r", "--hangup-delay", "300")
    assert code == 0, out
    assert "blanked from offset 9" in out
    assert "Carrier Lost ..." in out and "Off Abnormally" in out
    assert "date last on: " in out  # the door's logoff rewrote the user record
    assert pcboard_sys(board)[9:] == b" " * 119
    code, out = run_scripted(BUILD, board, b"\rG")
    assert code == 0, out
    assert "user 2 (MARY JONES) logs on" in out
    assert "Off Automatically" in caller_log(board)


def test_dos_paths_board_runs_through_the_drive_mapping():
    board = make_board(BUILD, "--dos-paths", "--multi-node", "2")
    dat = pcboard_dat(board)
    assert dat[28] == "C:\\USERS" and dat[29] == "C:\\CALLER"
    code, out = run_scripted(BUILD, board, b"\rG")
    assert code == 0, out
    assert "Off Automatically" in caller_log(board, "CALLER2")
    assert caller_log(board) == ""
    assert user_fields(board, 2)["last_date_on"] != "" and pcboard_sys(board)[9:] == b" " * 119


def test_caller_at_a_terminal_plays_and_hangs_up_with_ctrl_bracket():
    board = make_board(BUILD)
    host = Door([HOSTSIM, "run", board, "--remote"], cwd=temp_dir())
    try:
        host.caller.read_until("Press (Enter) to continue:")
        host.caller.send("\r")
        host.caller.read_until("Command? ")
        assert any("Command?" in row for row in host.caller.rows())
        host.caller.send("\x1d")
        assert host.wait() == 0
        host.caller.read_until("Carrier Lost")
    finally:
        host.close()
    assert pcboard_sys(board)[9:] == b" " * 119


def test_local_run_on_the_terminal():
    board = make_board(BUILD)
    before = pcboard_sys(board)
    host = Door([HOSTSIM, "run", board, "--local"], cwd=temp_dir(),
                env={"ZORCONSOLE": "", "COMDEV": ""})
    try:
        host.caller.read_until("Press (Enter) to continue:")
        host.caller.send("\r")
        host.caller.read_until("Command?")
        host.caller.send("Q")
        assert host.wait() == 0
        host.caller.read_until("PCBOARD.SYS: unchanged (LOCAL run)")
    finally:
        host.close()
    assert pcboard_sys(board) == before
    assert "Entered at" in caller_log(board)


if __name__ == "__main__":
    run_tests([
        test_make_writes_a_complete_board,
        test_make_options_reach_the_files,
        test_make_refuses_an_existing_board_unless_forced,
        test_scripted_caller_returns_to_the_board,
        test_hang_up_logs_the_caller_off_and_the_next_run_logs_on_again,
        test_dos_paths_board_runs_through_the_drive_mapping,
        test_caller_at_a_terminal_plays_and_hangs_up_with_ctrl_bracket,
        test_local_run_on_the_terminal,
    ])
