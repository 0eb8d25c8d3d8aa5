"""The ledger and the daily limits of KAIRON.INI on the real door: limits across calls and
nodes, many nodes at once on one ledger, a ledger that fails, the report and the top players."""

import os
import random
import re
import signal
import sqlite3
import subprocess
import threading
import time

from board import make_board, set_setting, sys_fields
from harness import (Door, build_dir, mount_read_only, quit_door, run_tests, send_and_wait,
                     start_on_board, temp_dir, to_menu)

BUILD = build_dir()
KAIRON = os.path.join(BUILD, "kairon")
HOSTSIM = os.path.join(BUILD, "hostsim")


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def credit(board):
    return sys_fields(board)["credit"]


def win_high_low(door):
    """Plays High/Low by halving (always a win at the defaults); returns what it showed, up
    to the menu's next prompt."""
    low, high = 1, 100
    mark = len(door.caller.data)
    send_and_wait(door.caller, "3", "-=> ")
    while True:
        guess = (low + high) // 2
        guessed = len(door.caller.data)
        door.caller.send(f"{guess}\r")
        while True:
            door.caller.read(0.1)
            tail = door.caller.text(guessed)
            if "Press (Enter) to continue:" in tail:
                send_and_wait(door.caller, "\r", "Press (Enter) to continue:")
                send_and_wait(door.caller, "\r", "Command? ")
                return door.caller.text(mark)
            if "-=> " in tail:
                low, high = (guess + 1, high) if "too LOW" in tail else (low, guess - 1)
                break


def lose_guess(door, command="2"):
    """A guess game lost on purpose (a letter is never the number)."""
    send_and_wait(door.caller, command, "What's your guess? ")
    out = send_and_wait(door.caller, "X\r", "Press (Enter) to continue:")
    send_and_wait(door.caller, "\r", "Command? ")
    return out



def ledger_rows(path, sql):
    with sqlite3.connect(path) as db:
        return db.execute(sql).fetchall()


def test_win_limit_holds_across_two_calls_on_two_nodes():
    ledger = os.path.join(temp_dir(), "shared.db")
    boards = [make_board(BUILD, "--multi-node", "1"), make_board(BUILD, "--multi-node", "2")]
    for b in boards:
        write(os.path.join(b, "KAIRON.INI"), f"daily_win_limit = 15\nledger = {ledger}\n")
    door = start_on_board(KAIRON, boards[0])
    try:
        to_menu(door)
        out = win_high_low(door)
        assert "10 Minutes added!" in out and "limit" not in out, out
        quit_door(door)
    finally:
        door.close()
    door = start_on_board(KAIRON, boards[1])
    try:
        to_menu(door)
        out = win_high_low(door)
        assert "Today's win limit of 15 minutes lets only 5 minutes of it count." in out, out
        out = send_and_wait(door.caller, "1", "Command? ")
        assert "You have reached today's win limit of 15 minutes." in out, out
        assert "What's your guess?" not in out
        quit_door(door)  # Q still works
    finally:
        door.close()
    assert [credit(b) for b in boards] == [10, 5]
    assert ledger_rows(ledger, "SELECT node, game, minutes FROM plays ORDER BY id") == [
        ("1", "High/Low", 10), ("2", "High/Low", 5)]
    assert ledger_rows(ledger, "SELECT count(*) FROM calls WHERE ended IS NOT NULL") == [(2,)]


# Each: KAIRON.INI, settings lines changed, the keys of one call with what each must show
# (None: a lost guess game), and the credit handed back.
LIMIT_CASES = [
    ("daily_plays = 2\n", {}, [
        ("4", "(enter)=yes? "), ("N", "Command? "),  # declined: no game started
        None, None,
        ("1", "You have played today's limit of 2 games. Play again tomorrow!"),
    ], -2),
    ("daily_loss_limit = 15\n", {4: 600}, [
        None,
        ("2", "What's your guess? "),
        ("X\r", "Today's loss limit of 15 minutes takes only 5 minutes from you."),
        ("\r", "Command? "),
        ("3", "You have reached today's loss limit of 15 minutes."),
    ], -15),
    ("lottery = off\n", {}, [
        ("4", "The lottery is closed on this board."),
        None,
    ], -1),
]


def test_daily_plays_loss_limit_and_lottery_off():
    for ini, settings, steps, want_credit in LIMIT_CASES:
        board = make_board(BUILD)
        write(os.path.join(board, "KAIRON.INI"), "# the sysop's limits\n" + ini)
        for index, value in settings.items():
            set_setting(board, index, value)
        door = start_on_board(KAIRON, board)
        try:
            to_menu(door)
            for step in steps:
                if step is None:
                    lose_guess(door)
                else:
                    send_and_wait(door.caller, *step)
            quit_door(door)
        finally:
            door.close()
        assert credit(board) == want_credit, (ini, credit(board))


def test_bad_line_in_kairon_ini_stops_the_door():
    for text, what in [
        ("daily_plays = 3\nlottery = maybe\n", "line 2: has an unknown name or a bad value: lottery"),
        ("daily_win_limit = -1\n", "line 1: has an unknown name or a bad value: daily_win_limit"),
        ("; no ledger\nledger = none\ndaily_plays = 1\n", "daily limits need a ledger"),
        ("daily_plays\n", "line 1: is not \"name = value\""),
    ]:
        board = make_board(BUILD)
        write(os.path.join(board, "KAIRON.INI"), text)
        door = start_on_board(KAIRON, board)
        try:
            assert door.wait() == 99
        finally:
            door.close()
        err = door.proc.stderr.read().decode("cp437")
        assert f"{board}/KAIRON.INI {what}" in err or f"{board}/KAIRON.INI: {what}" in err, err
        assert credit(board) == 0


# --- many nodes at once -----------------------------------------------------------------

CALLERS = ["Mary Jones", "MARY JONES", "Pat Regular", "Sam Spade", "sam spade", "Lee Wong"]
NODES = 30


def node_board(board, n, caller):
    """A DOOR32.SYS of node n for a caller, beside the board's shared door directory."""
    node = os.path.join(board, f"NODE{n}")
    os.makedirs(node)
    with open(os.path.join(board, "NODE", "DOOR32.SYS"), "rb") as f:
        lines = f.read().split(b"\n")
    lines[5] = lines[6] = caller.encode()
    lines[10] = str(n).encode()
    with open(os.path.join(node, "DOOR32.SYS"), "wb") as f:
        f.write(b"\n".join(lines))
    return node


def moduser_minutes(node):
    path = os.path.join(node, "MODUSER.DAT")
    if not os.path.exists(path):
        return 0
    return int(open(path).read().split("\n")[8] or 0)


def play_node(board, node, ending, waits, failures):
    try:
        play_one_node(board, node, ending, waits)
    except Exception as e:  # noqa: BLE001 - told with the node by the test
        failures.append((node, ending, repr(e)))


def play_one_node(board, node, ending, waits):
    door = Door([KAIRON, os.path.join(board, "KAIRON.CFG"), os.path.join(node, "DOOR32.SYS")],
                cwd=board)
    try:
        to_menu(door)
        games = random.randint(2, 5)
        for g in range(games):
            started = time.monotonic()
            if ending != "quit" and g == games - 1:
                # Killed in the middle of a game, before or after its result.
                door.caller.send(random.choice(["1", "1X\r", "2X\r"]))
                time.sleep(random.uniform(0, 0.3))
                break
            command = random.choice("12")
            guess = random.choice("0123X")
            send_and_wait(door.caller, command, "What's your guess? ", timeout=30)
            send_and_wait(door.caller, f"{guess}\r", "Press (Enter) to continue:", timeout=30)
            waits.append(time.monotonic() - started)
            send_and_wait(door.caller, "\r", "Command? ", timeout=30)
        if ending == "quit":
            send_and_wait(door.caller, "Q", "returning you to the board", timeout=30)
        elif ending == "hangup":
            door.hang_up()
        elif ending == "sigterm":
            door.proc.send_signal(signal.SIGTERM)
        else:
            door.proc.send_signal(signal.SIGKILL)
        door.wait(60)
    finally:
        door.close()


def test_thirty_nodes_share_one_ledger():
    board = make_board(BUILD, "--dropfile", "door32")
    endings = ["quit"] * 18 + ["hangup"] * 4 + ["sigterm"] * 4 + ["sigkill"] * 4
    random.shuffle(endings)
    nodes = [(node_board(board, n + 1, CALLERS[n % len(CALLERS)]), endings[n])
             for n in range(NODES)]
    waits, failures = [], []
    threads = [threading.Thread(target=play_node, args=(board, node, ending, waits, failures))
               for node, ending in nodes]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    assert not failures, failures
    ledger = os.path.join(board, "KAIRON.DB")
    assert ledger_rows(ledger, "PRAGMA integrity_check") == [("ok",)]
    # Each call's plays in the ledger add up to what its host got back (MODUSER.DAT); a call
    # killed outright hands nothing back, so only its finished plays are in the ledger.
    for n, (node, ending) in enumerate(nodes):
        got = ledger_rows(ledger, "SELECT coalesce(sum(minutes), 0), count(*) FROM plays "
                                  f"WHERE node = '{n + 1}' AND finished = 1")[0]
        assert got[1] >= 1, (node, ending)
        if ending != "sigkill":
            assert got[0] == moduser_minutes(node), (node, ending, got)
    # Callers compared without case: two spellings are one caller.
    keys = {k for (k,) in ledger_rows(ledger, "SELECT DISTINCT caller_key FROM plays")}
    assert keys == {c.upper() for c in CALLERS}, keys
    assert ledger_rows(ledger, "SELECT count(*) FROM calls") == [(NODES,)]
    # A finished game's answer never waited long for the database.
    assert max(waits) < 3.0, max(waits)


# --- a ledger that fails ----------------------------------------------------------------


def ledger_in(board, kind):
    """The ledger of KAIRON.INI made to fail one way; returns (path, clean-up)."""
    folder = os.path.join(board, "led")
    os.makedirs(folder)
    path = os.path.join(folder, "KAIRON.DB")
    if kind == "not a database":
        write(path, "these are the sysop's notes, not a database\n" * 40)
        return path, lambda: None
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("CREATE TABLE notes (x)")
    if kind == "locked":
        db.execute("BEGIN EXCLUSIVE")
        db.execute("INSERT INTO notes VALUES (1)")
        return path, db.close
    db.close()
    if not mount_read_only(folder):
        return None, None
    return path, lambda: subprocess.run(["umount", folder], check=True)


def test_a_failing_ledger_is_told_and_closes_the_games_only_with_limits():
    for kind in ["not a database", "locked", "unwritable"]:
        for limits in [True, False]:
            board = make_board(BUILD)
            path, clean_up = ledger_in(board, kind)
            if path is None:
                print("skip: a read-only bind mount is not allowed here")
                continue
            ini = "ledger = led/KAIRON.DB\n" + ("daily_plays = 5\n" if limits else "")
            write(os.path.join(board, "KAIRON.INI"), ini)
            door = start_on_board(KAIRON, board)
            try:
                to_menu(door)
                started = time.monotonic()
                if limits:
                    out = send_and_wait(door.caller, "2", "Command? ")
                    assert "The daily limits can't be checked just now: no games" in out, out
                else:
                    out = lose_guess(door)
                assert time.monotonic() - started < 6
                quit_door(door)
            finally:
                door.close()
                clean_up()
            err = door.proc.stderr.read().decode("cp437")
            told = "no games while the daily limits can't be checked" if limits else \
                "the plays of this call are not recorded"
            assert f"Ledger {path}: " in err and told in err, (kind, err)
            assert told in open(os.path.join(board, "$door.err"), encoding="cp437").read()
            assert credit(board) == (0 if limits else -1), (kind, limits)


# --- what the sysop and the callers read --------------------------------------------------

def known_ledger(board):
    """A ledger with known rows: the door makes it (one call, no game), the test fills it."""
    door = start_on_board(KAIRON, board)
    try:
        to_menu(door)
        quit_door(door)
    finally:
        door.close()
    today = time.strftime("%Y-%m-%d")
    ago = lambda days: time.strftime("%Y-%m-%d", time.localtime(time.time() - days * 86400))
    rows = [  # day, caller, minutes
        (today, "Mary Jones", 10), (today, "MARY JONES", -3), (today, "Pat Regular", 5),
        (ago(3), "Sam Spade", 40), (ago(10), "Lee Wong", 90), (ago(10), "Mary Jones", 1),
    ]
    with sqlite3.connect(os.path.join(board, "KAIRON.DB")) as db:
        for day, caller, minutes in rows:
            db.execute("INSERT INTO plays (call_id, at, day, node, caller, caller_key, game, "
                       "minutes, finished) VALUES (1, ?1 || ' 12:00:00', ?1, '1', ?2, ?3, "
                       "'High/Low', ?4, 1)", (day, caller, caller.upper(), minutes))
    return today, ago(3), ago(10)


def test_report_and_top_players_from_known_rows():
    board = make_board(BUILD)
    today, three_ago, ten_ago = known_ledger(board)
    cfg = os.path.join(board, "KAIRON.CFG")
    report = subprocess.run([KAIRON, "report", "--days", "7", cfg], capture_output=True,
                            text=True, check=True).stdout.splitlines()
    assert report[0].split() == ["Day", "Caller", "Plays", "Won", "Lost", "Net"]
    assert [r.split() for r in report[1:]] == [
        [three_ago, "Sam", "Spade", "1", "40", "0", "+40"],
        [today, "MARY", "JONES", "2", "10", "3", "+7"],
        [today, "Pat", "Regular", "1", "5", "0", "+5"],
        ["Total", "4", "55", "3", "+52"],
    ], report
    csv = subprocess.run([KAIRON, "report", "--csv", cfg], capture_output=True, text=True,
                         check=True).stdout.splitlines()
    assert csv[0] == "day,caller,plays,won,lost,net"
    assert f"{ten_ago},Lee Wong,1,90,0,90" in csv and csv[-1] == "total,,6,146,3,143", csv
    bad = subprocess.run([KAIRON, "report", "--days", "x", cfg], capture_output=True, text=True)
    assert bad.returncode == 2 and "report [--days N] [--csv] CONFIG_FILE" in bad.stderr, bad.stderr

    door = start_on_board(KAIRON, board)
    try:
        to_menu(door)
        out = send_and_wait(door.caller, "T", "Press (Enter) to continue:")
        week = out[out.index("The last seven days"):out.index("Of all time")]
        ever = out[out.index("Of all time"):]
        ranks = lambda text: re.findall(r"^\s+(\d+)  (.+?)\s+([+-]\d+)\s+(\d+)\s*$", text, re.M)
        assert ranks(week) == [("1", "Sam Spade", "+40", "1"), ("2", "MARY JONES", "+7", "2"),
                               ("3", "Pat Regular", "+5", "1")], week
        assert ranks(ever)[0] == ("1", "Lee Wong", "+90", "1"), ever
        assert ranks(ever)[2] == ("3", "Mary Jones", "+8", "3"), ever
        send_and_wait(door.caller, "\r", "Command? ")
        quit_door(door)
    finally:
        door.close()


if __name__ == "__main__":
    run_tests([
        test_win_limit_holds_across_two_calls_on_two_nodes,
        test_daily_plays_loss_limit_and_lottery_off,
        test_bad_line_in_kairon_ini_stops_the_door,
        test_thirty_nodes_share_one_ledger,
        test_a_failing_ledger_is_told_and_closes_the_games_only_with_limits,
        test_report_and_top_players_from_known_rows,
    ])
