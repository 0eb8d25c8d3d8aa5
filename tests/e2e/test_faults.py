"""The door when another process, the file system or a host file misbehaves: a lock held by
another process, a caller's name full of escape sequences, host files that are symbolic links,
a killed run's temporaries beside the host's files, and errors that must come at once, name
the file and the system's reason, and never end in exit code 0."""

import fcntl
import os
import resource
import subprocess
import time

from harness import Door, build_dir, run_tests, temp_dir
from board import make_board
from test_dropfiles import (HOSTSIM, KAIRON, door32, door_dir, door_sys, lastus, node_dir,
                            pcboard_sys_144, read, to_menu_and_back, write)
from test_machine import age, door_err

BUILD = build_dir()
ESCAPES = "Mary \x1b[2J\x1b]0;owned\x07\x1b[31mJones\x08\x08"
SHOWN = "Mary ^[[2J^[]0;owned^G^[[31mJones^H^H"
# Root passes every permission check: without these capabilities a mode of 000 holds for it too.
AS_PLAIN_USER = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search"]


def sanitized():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return "ZOR_SANITIZE:BOOL=ON" in f.read()


def held_lock(path):
    """A write lock on the whole file, held by this process (another process to the door)."""
    fd = os.open(path, os.O_RDWR)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    return fd


def timed_door(argv, cwd, play=None, env=None, timeout=60):
    """Runs the door on a pty; `play` gets the caller's pty. (exit code, seconds, stderr, door)."""
    door = Door(argv, cwd=cwd, env=env)
    started = time.monotonic()
    try:
        if play:
            play(door)
        code = door.wait(timeout)
        took = time.monotonic() - started
        err = door.proc.stderr.read().decode("utf-8", "replace")
    finally:
        door.close()
    return code, took, err, door


def pcboard_door(board):
    return [KAIRON, os.path.join(board, "KAIRON.CFG"), board]


def test_a_locked_settings_file_ends_after_the_tries_and_a_hang_up_ends_the_wait():
    board = make_board(BUILD)
    fd = held_lock(os.path.join(board, "KAIRON.CFG"))
    try:
        code, took, err, _ = timed_door(pcboard_door(board), board, env={"RETRY_COUNT": "2"})
        assert code == 99, err
        assert took < 10, f"{took:.1f} s"  # two tries, one wait between them
        assert "KAIRON.CFG" in err and "(locked by another process)" in err, err

        door = Door(pcboard_door(board), cwd=board)
        try:
            time.sleep(1)  # the door waits for the lock by now
            door.hang_up()
            hung_up = time.monotonic()
            door.wait(30)
            assert time.monotonic() - hung_up < 2, f"{time.monotonic() - hung_up:.1f} s"
        finally:
            door.close()
    finally:
        os.close(fd)


def test_a_locked_caller_log_costs_its_tries_once_and_loses_no_line():
    board = make_board(BUILD)
    log = os.path.join(board, "CALLER")
    write(log, b"old line\r\n\x1a")
    fd = held_lock(log)
    try:
        def play(door):
            to_menu_and_back(door.caller)
        code, took, err, _ = timed_door(pcboard_door(board), board, play,
                                        env={"RETRY_COUNT": "2"})
    finally:
        os.close(fd)
    assert code == 0, err
    assert took < 12, f"{took:.1f} s"
    assert f"{log}: locked by another process" in err, err
    text = read(log).decode("cp437")
    assert text.startswith("old line\r\n\x1a") and "Kairon v1.50 Entered" in text, text
    assert "Kairon v1.50 Closed" in text, text


def test_a_callers_escape_sequences_reach_no_log_and_every_line_names_node_and_caller():
    d, n = door_dir(), node_dir()
    drop = write(os.path.join(n, "DOOR.SYS"),
                 door_sys(52).replace(b"\nMary\n", b"\nMary Jones\n").replace(
                     b"Mary Jones", ESCAPES.encode()))

    def hang_up_at_the_menu(door):
        door.caller.read_until("Press (Enter) to continue:")
        door.caller.send("\r")
        door.caller.read_until("Command? ")
        door.hang_up()
    code, _, err, _ = timed_door([KAIRON, os.path.join(d, "KAIRON.CFG"), drop], d,
                                 hang_up_at_the_menu)
    log = read(os.path.join(d, "CALLER.LOG")).decode("cp437")
    assert not any(c in log for c in "\x1b\x07\x08"), repr(log)
    lines = [l for l in log.split("\r\n") if l and not l.startswith("*****")]
    assert len(lines) >= 4, log  # entered, carrier lost, minutes used, off, closed
    for line in lines:
        assert "(3) " + SHOWN[:-4] in line, line
    off = [l for l in lines if "Off " in l]
    assert len(off) == 1 and len(off[0]) == 62, off  # 62 columns of what is written

    # An error once the caller is known: the error log and standard error show the name too.
    cfg = os.path.join(d, "KAIRON.CFG")
    write(cfg, read(cfg).replace(b"\r\n", b"\r\nnot-a-number\r\n", 1))
    code, _, err, _ = timed_door([KAIRON, cfg, drop], d, lambda door: None)
    assert code == 99, err
    for text in (err, door_err(d)):
        assert SHOWN[:-4] in text and "\x1b" not in text and "\x07" not in text, repr(text)


def test_a_fatal_start_tells_the_caller_and_the_heading_has_no_raw_macro():
    d, n = door_dir(), node_dir()
    drop = write(os.path.join(n, "DOOR.SYS"), door_sys(52).replace(b"\n50\n", b"\nfifty\n", 1))
    seen = {}

    def read_all(door):
        end = time.monotonic() + 10
        while door.proc.poll() is None and time.monotonic() < end:
            door.caller.read(0.1)
        door.caller.read(0.2)
        seen["caller"] = door.caller.text(0)
    code, _, err, _ = timed_door([KAIRON, os.path.join(d, "KAIRON.CFG"), drop], d, read_all)
    assert code == 99, err
    assert "Fatal Error!  Returning to system..." in seen["caller"], seen["caller"]
    heading = door_err(d).split("\r\n")[0]
    assert "$NODE$" not in heading and "()" not in heading and "  " not in heading, heading


def test_host_files_that_are_links_are_never_written_through():
    d = door_dir()
    decoy_bytes = b"the decoy\n" * 60
    cases = [  # (node files, the link's name, what the door is given, error named or None)
        ({"DOOR32.SYS": door32(0, 0)}, "MODUSER.DAT", "DOOR32.SYS", None),
        ({}, "DOOR.SYS", "DOOR.SYS", None),
        ({"PCBOARD.SYS": None}, "PCBOARD.SYS", "", None),
        ({"Door.Sys": door_sys(31, port="COM7:")}, "lastus03.bbs", "", "a symbolic link"),
    ]
    for files, link, given, error in cases:
        n = node_dir()
        scratch = node_dir()
        decoy = write(os.path.join(scratch, "decoy"), decoy_bytes)
        for name, data in files.items():
            write(os.path.join(n, name), data if data is not None else b"")
        if link == "DOOR.SYS":
            write(decoy, door_sys(52))
        if link == "PCBOARD.SYS":
            os.remove(os.path.join(n, "PCBOARD.SYS"))
            write(decoy, pcboard_sys_144())
        if link == "lastus03.bbs":
            write(decoy, lastus(45))
        before = read(decoy)
        os.symlink(decoy, os.path.join(n, link))
        target = os.path.join(n, given) if given else n
        play = (lambda door: None) if error else (lambda door: to_menu_and_back(door.caller))
        code, _, err, _ = timed_door([KAIRON, os.path.join(d, "KAIRON.CFG"), target], d, play)
        assert read(decoy) == before, link
        if error:
            assert code == 99, (link, err)
            assert f"{n}/{link}: cannot be written back ({error}" in err, (link, err)
        else:
            assert code == 0, (link, err)
            assert not os.path.islink(os.path.join(n, link)), link  # the link itself replaced


def test_temporaries_a_killed_run_left_beside_the_host_files_are_removed():
    d = door_dir()
    for drop_name, drop in (("DOOR32.SYS", door32(0, 0)), ("DOOR.SYS", door_sys(52))):
        n = node_dir()
        path = write(os.path.join(n, drop_name), drop)
        temps = {".MODUSER.DAT.k3Xq9Z": 20 * 60, ".DOOR.SYS.Ab12Cd": 11 * 60,
                 ".MODUSER.DAT.fresh1": 60, ".DOOR.SYS.Zz99Yy": 0}
        for name, seconds in temps.items():
            age(write(os.path.join(n, name), b"partial"), seconds)
        code, _, err, _ = timed_door([KAIRON, os.path.join(d, "KAIRON.CFG"), path], d,
                                     lambda door: to_menu_and_back(door.caller))
        assert code == 0, err
        mine = "MODUSER.DAT" if drop_name == "DOOR32.SYS" else "DOOR.SYS"
        for name, seconds in temps.items():
            removed = mine in name and seconds > 10 * 60
            assert os.path.exists(os.path.join(n, name)) != removed, (drop_name, name)


def test_errors_come_at_once_with_the_file_and_the_reason():
    def run_door(argv, cwd, env=None, preexec=None, wrapper=()):
        full = dict(os.environ)
        full.update({"COMDEV": "stdio", "ZORCONSOLE": "none"})
        full.update(env or {})
        started = time.monotonic()
        p = subprocess.run([*wrapper, *argv], cwd=cwd, env=full, input=b"\rQ",
                           capture_output=True, timeout=60, preexec_fn=preexec)
        return p.returncode, time.monotonic() - started, p.stderr.decode("cp437")

    board = make_board(BUILD)
    cfg = os.path.join(board, "KAIRON.CFG")
    os.chmod(cfg, 0)
    code, took, err = run_door(pcboard_door(board), board, wrapper=AS_PLAIN_USER)
    os.chmod(cfg, 0o644)
    assert code == 99 and took < 2, (code, took, err)
    assert f"{cfg} (Permission denied)" in err, err

    menus = [os.path.join(board, name) for name in ("MAIN.M", "MAIN.MG")]
    for menu in menus:
        os.chmod(menu, 0)
    seen = {}

    def to_the_menu(door):
        door.caller.read_until("Press (Enter) to continue:")
        door.caller.send("\r")
        seen["menu"] = door.caller.read_until("Command? ").decode("cp437")
        door.caller.send("Q")
    code, took, err, _ = timed_door(AS_PLAIN_USER + pcboard_door(board), board, to_the_menu)
    for menu in menus:
        os.chmod(menu, 0o644)
    assert code == 0 and f"{board}/MAIN.M: cannot be shown (Permission denied)" in err, err
    assert "Can't show Main.M (Permission denied)" in seen["menu"], seen["menu"]

    # Beside standard input, output and error: one descriptor (no wake pipe for the signals,
    # which once went unreported while the call went on), or two (the pipe, then no drop file).
    d, n = door_dir(), node_dir()
    drop = write(os.path.join(n, "DOOR32.SYS"), door32(0, 0))
    for limit, told in ((4, "The signals' wake pipe cannot be made (Too many open files)"),
                        (5, "DOOR32.SYS: cannot be read (Too many open files)")):
        if sanitized():  # the sanitizers' own start-up needs more descriptors
            break
        code, took, err = run_door([KAIRON, os.path.join(d, "KAIRON.CFG"), drop], d,
                                   preexec=lambda: resource.setrlimit(resource.RLIMIT_NOFILE,
                                                                      (limit, limit)))
        assert code == 99 and took < 2, (limit, code, took, err)
        assert told in err, (limit, err)
        assert not os.path.exists(os.path.join(n, "MODUSER.DAT")), limit

    def small_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (700, 700))
    board = make_board(BUILD)
    code, took, err = run_door(pcboard_door(board), board, preexec=small_files)
    assert code == 99, (code, err)
    assert "File too large" in err and "disk full" not in err, err

    d, n = door_dir(), node_dir()
    long_line = door32(0, 0).replace(b"Mary Jones", b"M" * (1 << 20))
    drop = write(os.path.join(n, "DOOR32.SYS"), long_line)
    code, took, err = run_door([KAIRON, os.path.join(d, "KAIRON.CFG"), drop], d)
    assert code == 99 and "11 lines" not in err and "DOOR32.SYS" in err, err
    assert "larger than" in err, err

    n = node_dir()
    drop = write(os.path.join(n, "Door.Sys"), door_sys(31, port="COM7:"))
    os.mkdir(os.path.join(n, "lastus03.bbs"))
    code, took, err = run_door([KAIRON, os.path.join(d, "KAIRON.CFG"), n], d)
    assert code == 99, (code, err)
    assert f"{n}/lastus03.bbs: cannot be written back (Is a directory)" in err, err

    # A lastus record that ends before its minutes field: refused before the caller plays.
    n = node_dir()
    drop = write(os.path.join(n, "Door.Sys"), door_sys(31, port="COM7:"))
    short = write(os.path.join(n, "lastus03.bbs"), lastus(45)[:111])
    log = os.path.join(d, "CALLER.LOG")
    entered = read(log).count(b"Entered") if os.path.exists(log) else 0
    code, took, err = run_door([KAIRON, os.path.join(d, "KAIRON.CFG"), n], d)
    assert code == 99 and took < 2, (code, took, err)
    assert f"{short}: cannot be written back (111 bytes: too short for the minutes left" in err, err
    assert not os.path.exists(log) or read(log).count(b"Entered") == entered, "the caller played"
    assert read(short) == lastus(45)[:111] and read(drop) == door_sys(31, port="COM7:")


def quiet_door(directory):
    """No caller log and no ledger: under a small file-size limit only the host's files grow."""
    write(os.path.join(directory, "HOST.CFG"), b"caller_log = none\n")
    write(os.path.join(directory, "KAIRON.INI"), b"ledger = none\n")
    return directory


def test_a_write_past_the_file_size_limit_leaves_the_record_as_it_was():
    def call(argv, cwd, limit=None):
        env = dict(os.environ, COMDEV="stdio", ZORCONSOLE="none")
        limited = (lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))) if limit \
            else None
        p = subprocess.run(argv, cwd=cwd, env=env, input=b"\rQ", capture_output=True,
                           timeout=60, preexec_fn=limited)
        return p.returncode, p.stderr.decode("cp437")

    # The PCBoard way: the caller's record (the last of four) is changed in place. The limit
    # falls just past its first changed byte, so a torn write would change exactly one byte.
    boards = [quiet_door(make_board(BUILD, "--user", "4", name=f"board{i}")) for i in (1, 2)]
    before = read(os.path.join(boards[0], "USERS"))
    code, err = call(pcboard_door(boards[0]), boards[0])
    assert code == 0, err
    after = read(os.path.join(boards[0], "USERS"))
    first = next(i for i in range(len(before)) if before[i] != after[i])
    assert first >= 3 * 400, first
    code, err = call(pcboard_door(boards[1]), boards[1], limit=first + 1)
    assert code == 99 and "USERS" in err and "(File too large)" in err, (code, err)
    assert read(os.path.join(boards[1], "USERS")) == before

    # Drop-file mode: MODUSER.DAT is replaced whole (the old one stays), lastus's minutes field
    # is changed in place; the door's own settings are NONE, so it writes nothing else.
    d = quiet_door(door_dir())
    for drop_name, drop, record, old, limit in (
            ("DOOR32.SYS", door32(0, 0), "MODUSER.DAT", b"\n" * 8 + b"-7\n", 5),
            ("Door.Sys", door_sys(31, port="COM7:"), "lastus03.bbs", lastus(45), 111)):
        n = node_dir()
        write(os.path.join(n, drop_name), drop)
        write(os.path.join(n, record), old)
        code, err = call([KAIRON, "NONE", os.path.join(n, drop_name)], d, limit=limit)
        assert code == 99, (record, code, err)
        assert f"{n}/{record}: cannot be written back (File too large)" in err, (record, err)
        assert read(os.path.join(n, record)) == old, record
        assert sorted(os.listdir(n)) == sorted([drop_name, record]), os.listdir(n)


def test_a_read_only_remount_during_a_call_ends_it_at_once_naming_the_files():
    """The board's file system turns read-only while the caller plays (the PCBoard way): the
    quit ends the door at once, with each file and the system's reason, and exit code 99."""
    disk = os.path.join(temp_dir(), "disk")
    os.makedirs(disk)
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs",
                                            disk], capture_output=True).returncode != 0:
        print("skip: no tmpfs can be mounted here")
        return
    try:
        board = os.path.join(disk, "board")
        subprocess.run([HOSTSIM, "make", board], check=True, stdout=subprocess.DEVNULL)
        sys_before = read(os.path.join(board, "PCBOARD.SYS"))
        door = Door(pcboard_door(board), cwd=board)
        try:
            door.caller.read_until("Press (Enter) to continue:")
            door.caller.send("\r")
            door.caller.read_until("Command? ")
            subprocess.run(["mount", "-o", "remount,ro", disk], check=True)
            quit_at = time.monotonic()
            door.caller.send("Q")
            code = door.wait(60)
            took = time.monotonic() - quit_at
            err = door.proc.stderr.read().decode("cp437")
        finally:
            door.close()
        assert code == 99 and took < 2, (code, f"{took:.1f} s", err)
        for told in (f"settings file {board}/KAIRON.CFG: Read-only file system",
                     f"{board}/USERS (Read-only file system)"):
            assert told in err, err
        assert read(os.path.join(board, "PCBOARD.SYS")) == sys_before
    finally:
        subprocess.run(["umount", "-l", disk], check=True)


if __name__ == "__main__":
    run_tests([
        test_a_locked_settings_file_ends_after_the_tries_and_a_hang_up_ends_the_wait,
        test_a_locked_caller_log_costs_its_tries_once_and_loses_no_line,
        test_a_callers_escape_sequences_reach_no_log_and_every_line_names_node_and_caller,
        test_a_fatal_start_tells_the_caller_and_the_heading_has_no_raw_macro,
        test_host_files_that_are_links_are_never_written_through,
        test_temporaries_a_killed_run_left_beside_the_host_files_are_removed,
        test_errors_come_at_once_with_the_file_and_the_reason,
        test_a_write_past_the_file_size_limit_leaves_the_record_as_it_was,
        test_a_read_only_remount_during_a_call_ends_it_at_once_naming_the_files,
    ])
