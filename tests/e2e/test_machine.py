"""The door on a machine that misbehaves, on real files: temporaries a killed run left, a
read-only system directory, a file-size limit, a user file that is not a user file. Each
ends in a clear word on standard error and in the error log, and no host file is damaged."""

import os
import resource
import subprocess
import time

from harness import build_dir, mount_read_only, run_tests, temp_dir
from board import make_board, pcboard_sys, run_scripted

BUILD = build_dir()


def door_err(directory):
    path = os.path.join(directory, "$door.err")
    return open(path, "rb").read().decode("cp437") if os.path.exists(path) else ""


def age(path, seconds):
    """Sets the file's times `seconds` into the past."""
    then = time.time() - seconds
    os.utime(path, (then, then))


def test_old_temp_files_are_removed_and_fresh_ones_kept():
    board = make_board(BUILD)
    temps = {
        ".PCBOARD.SYS.k3Xq9Z": (20 * 60, False),  # a killed run's, 20 minutes old
        ".KAIRON.CFG.Ab12Cd": (11 * 60, False),
        ".PCBOARD.SYS.fresh1": (60, True),         # may be another node's write in progress
        ".KAIRON.CFG.Zz99Yy": (0, True),
        ".USERS.old123": (3600, True),             # not a file the door replaces
        ".PCBOARD.SYS.toolong1": (3600, True),     # not a name the door makes
    }
    for name, (seconds, _) in temps.items():
        path = os.path.join(board, name)
        with open(path, "wb") as f:
            f.write(b"partial")
        age(path, seconds)
    code, out = run_scripted(BUILD, board, b"\rQ")
    assert code == 0, out
    for name, (_, kept) in temps.items():
        assert os.path.exists(os.path.join(board, name)) == kept, name


def test_read_only_system_directory_is_refused_before_the_menu():
    board = make_board(BUILD)
    before = pcboard_sys(board)
    if not mount_read_only(board):
        print("skip: a read-only bind mount is not allowed here")
        return
    try:
        started = time.monotonic()
        code, out = run_scripted(BUILD, board, b"\rQ", timeout=60)
        took = time.monotonic() - started
    finally:
        subprocess.run(["umount", board], check=True)
    assert code == 99, out
    assert took < 10, f"{took:.1f} s"  # not the 61 s of retries after the game
    assert "Command? " not in out, out
    assert "Fatal Error!  Returning to system..." in out, out
    # The working directory is the board: no error log there, so standard error has it.
    assert f"[112] Can't open: {board}/PCBOARD.SYS (Read-only file system)" in out, out
    assert "Carrier Lost" not in out, out
    assert pcboard_sys(board) == before


def test_a_file_size_limit_ends_the_call_with_the_error_named():
    board = make_board(BUILD)
    limit = 64 * 1024
    with open(os.path.join(board, "CALLER"), "wb") as f:  # the caller log is at the limit
        f.write((b" " * 62 + b"\r\n") * (limit // 64))
    before = pcboard_sys(board)

    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    p = subprocess.run([os.path.join(BUILD, "hostsim"), "run", board, "--remote"],
                       input=b"\rQ", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=60, preexec_fn=limited,
                       env={k: v for k, v in os.environ.items()
                            if k not in ("COMDEV", "ZORCONSOLE")})
    out = (p.stdout + p.stderr).decode("utf-8", "replace")
    assert p.returncode == 99, out  # not killed by SIGXFSZ
    named = "Runtime error: 101 PC="
    assert named in out and f"on {board}/CALLER (File too large)" in out, out
    assert f"on {board}/CALLER (File too large)" in door_err(board)
    assert pcboard_sys(board) == before


def test_a_user_file_of_the_wrong_length_is_refused_and_untouched():
    board = make_board(BUILD)
    users = os.path.join(board, "USERS")
    with open(users, "ab") as f:
        f.write(b"not a user record")
    content = open(users, "rb").read()
    code, out = run_scripted(BUILD, board, b"\rQ")
    assert code == 99, out
    assert "Command? " not in out, out
    text = f"Not a user file: {users} is {len(content):,} bytes, not whole 400-byte records"
    assert text in out and text in door_err(board), out
    assert open(users, "rb").read() == content


if __name__ == "__main__":
    run_tests([
        test_old_temp_files_are_removed_and_fresh_ones_kept,
        test_read_only_system_directory_is_refused_before_the_menu,
        test_a_file_size_limit_ends_the_call_with_the_error_named,
        test_a_user_file_of_the_wrong_length_is_refused_and_untouched,
    ])
