"""What a caller meets under today's hosts, on the real door: Enter as a filtered host passes it
on (CR LF, CR NUL, split across reads) on a pty and on sockets; the screen of a VT terminal
(pyte) after a clear and while the line editor refuses keys; Ctrl-K at "More:"; the page
length following the pty; code page 437 pictures for a UTF-8 caller; Goodbye where the door
can and cannot hang up. That nothing of the game runs after the keyboard time-out is tested
in-process on the settable clock (tests/flow/keyboard_time_out_test.cpp): the time-out is a
whole minute of real time."""

import concurrent.futures
import os
import socket
import subprocess
import time

from board import make_board, run_scripted, set_driver
from harness import Door, build_dir, run_tests
from test_dropfiles import (KAIRON, SocketCaller, door32, door_dir, door_sys, finish, node_dir,
                            send_and_wait, start_without_caller, write)

BUILD = build_dir()
MENU_LINES = 40


def long_menu(d, lines=MENU_LINES):
    """A menu of numbered lines, longer than any page."""
    body = "".join(f"Menu line {i:02d}\r\n" for i in range(1, lines + 1)).encode()
    for name in ("MAIN.M", "MAIN.MG"):
        write(os.path.join(d, name), body)


class Call:
    """The door on one kind of line: "pty" (DOOR.SYS 52, standard I/O), "socket" (the
    DOOR32.SYS handle), "telnet" (the same with ZORTELNET=on)."""

    def __init__(self, kind, d=None, env=None, rows=25):
        self.d = d or door_dir()
        n = node_dir()
        env = dict(env or {})
        if kind == "pty":
            drop = write(os.path.join(n, "DOOR.SYS"), door_sys(52))
            self.door = Door([KAIRON, os.path.join(self.d, "KAIRON.CFG"), drop], cwd=self.d,
                             env=env)
            self.caller, self.proc = self.door.caller, self.door.proc
            if rows != 25:
                self.caller.resize(rows, 80)
        else:
            if kind == "telnet":
                env["ZORTELNET"] = "on"
            ours, theirs = socket.socketpair()
            drop = write(os.path.join(n, "DOOR32.SYS"), door32(2, theirs.fileno()))
            self.proc = start_without_caller([os.path.join(self.d, "KAIRON.CFG"), drop], self.d,
                                             env=env, pass_fds=(theirs.fileno(),))
            theirs.close()
            self.door, self.caller = None, SocketCaller(ours)

    def finish(self):
        if self.door:
            return self.door.wait(), ""
        return finish(self.proc, self.caller)

    def close(self):
        if self.door:
            self.door.close()
        else:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            self.caller.close()


def send_pieces(caller, pieces):
    for p in pieces:
        caller.send(p)
        time.sleep(0.2)


def quiet_text(caller, mark, seconds=0.6):
    """What came since `mark`, after the line has been quiet a moment."""
    caller.read(seconds)
    return caller.text(mark)


ENTERS = [("CR LF", [b"\r\n"]), ("CR NUL", [b"\r\0"]), ("CR, then LF in another read", [b"\r", b"\n"]),
          ("CR, then NUL in another read", [b"\r", b"\0"])]


def test_enter_as_a_filtered_host_passes_it_on_is_one_enter_on_every_line():
    """Every kind of line with every Enter form, each call on its own door, side by side."""
    def one_call(kind, what, enter):
        problems = []
        call = Call(kind)
        try:
            c = call.caller
            c.read_until("Press (Enter) to continue:")
            mark = len(c.data)
            send_pieces(c, enter)
            c.read_until("Command? ")
            after = quiet_text(c, mark)
            if "not allowed" in after or after.count("Command? ") != 1:
                problems.append(f"{kind}, {what}, at the notice: {after[-200:]!r}")
            mark = len(c.data)
            send_pieces(c, enter)
            after = quiet_text(c, mark)
            if after.count("is not allowed dummy!") != 1 or "(Enter) is not allowed" not in after:
                problems.append(f"{kind}, {what}, at the menu: {after[-200:]!r}")
            send_and_wait(c, "Q", "returning you to the board")
            code, err = call.finish()
            if code != 0:
                problems.append(f"{kind}, {what}: exit code {code} {err}")
        except Exception as e:  # noqa: BLE001 - reported with the others
            problems.append(f"{kind}, {what}: {e!r}")
        finally:
            call.close()
        return problems

    cases = [(kind, what, enter) for kind in ("pty", "socket", "telnet") for what, enter in ENTERS]
    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        problems = [p for found in pool.map(lambda case: one_call(*case), cases) for p in found]
    assert not problems, problems


def test_refused_control_keys_are_shown_printable():
    board = make_board(BUILD, "--page-length", "0")  # no More prompt between the refusals
    door = Door([KAIRON, os.path.join(board, "KAIRON.CFG"), board], cwd=board)
    try:
        c = door.caller
        c.read_until("Press (Enter) to continue:")
        send_and_wait(c, "\r", "Command? ")
        for key, shown in [(b"\x01", "(^A) is not allowed dummy! Try again:"),
                           (b"\n", "(^J) is not allowed dummy! Try again:"),
                           (b"\r", "(Enter) is not allowed dummy! Try again:")]:
            out = send_and_wait(c, key, "Command? ")
            assert shown in out and "\r)" not in out and "\x01" not in out, (key, out)
        send_and_wait(c, "Q", "returning you to the board")
        assert door.wait() == 0
    finally:
        door.close()


def row_of(caller, text):
    """(row, column) where `text` stands on the caller's pyte screen, or None."""
    for y, line in enumerate(caller.rows()):
        x = line.find(text)
        if x >= 0:
            return y, x
    return None


def test_a_vt_screen_is_cleared_from_the_top_and_refused_keys_erase_nothing():
    for driver in ("BIOS", "INTERRUPT"):
        board = make_board(BUILD, "--graphics", "Y")
        set_driver(board, driver)
        door = Door([KAIRON, os.path.join(board, "KAIRON.CFG"), board], cwd=board)
        try:
            c = door.caller
            c.read_until("Press (Enter) to continue:")
            send_and_wait(c, "\r", "Command? ")
            # The menu's title after the clear and the menu's own two line ends, not below
            # the notice.
            assert row_of(c, "Kairon - wager your minutes")[0] == 3, (driver, c.rows())
            send_and_wait(c, "4", "Do you wish to play pick 6")
            assert row_of(c, "Welcome to Kairon Lottery!") == (0, 1), (driver, c.rows())
            prompt = "Please enter your 6 Lucky Numbers: "
            send_and_wait(c, "\r", prompt)
            # One digit too many, and two refused keys: bells, and the line as it was.
            c.send("1234567\x03\x13")
            c.read(0.8)
            assert any(line.endswith(prompt + "123456") for line in c.rows()), (driver, c.rows())
            assert c.data.count(b"\x18") == 0, driver
            send_and_wait(c, "\r", "Press (Enter) to continue:")
            send_and_wait(c, "\r", "Command? ")
            send_and_wait(c, "1", "What's your guess? ")
            c.send("\x03\x13")
            c.read(0.8)
            assert any(line.endswith("What's your guess?") for line in c.rows()), (driver, c.rows())
            send_and_wait(c, "0\r", "Press (Enter) to continue:")
            send_and_wait(c, "\r", "Command? ")
            send_and_wait(c, "Q", "returning you to the board")
            assert door.wait() == 0
        finally:
            door.close()


def test_ctrl_k_at_more_stops_the_display():
    for driver in ("BIOS", "INTERRUPT", "PCBTRAP"):
        board = make_board(BUILD, "--page-length", "10")
        set_driver(board, driver)
        long_menu(board)
        door = Door([KAIRON, os.path.join(board, "KAIRON.CFG"), board], cwd=board)
        try:
            c = door.caller
            c.read_until("Press (Enter) to continue:")
            send_and_wait(c, "\r", "More:")
            c.read(0.3)
            mark = len(c.data)
            c.send("\x0b")
            c.read_until("Command? ")
            after = quiet_text(c, mark)
            assert "^K" not in after and "More:" not in after, (driver, after)
            assert "Menu line 2" not in after, (driver, after)
            send_and_wait(c, "Q", "returning you to the board")
            assert door.wait() == 0
        finally:
            door.close()


def menu_lines_before_more(caller, mark):
    end = time.monotonic() + 10
    while "More:" not in caller.text(mark):
        assert time.monotonic() < end, caller.text(mark)[-300:]
        caller.read(0.2)
    shown = caller.text(mark)
    return shown[:shown.rfind("More:")].count("Menu line")


def test_page_length_follows_the_pty_and_never_exceeds_it():
    """DOOR.SYS says 23 lines a page; the caller's pty has 15 rows, then 10."""
    d = door_dir()
    long_menu(d)
    call = Call("pty", d=d, rows=15)
    try:
        c = call.caller
        c.read_until("Press (Enter) to continue:")
        mark = len(c.data)
        c.send("\r")
        first = menu_lines_before_more(c, mark)
        assert 8 <= first <= 14, ("first", first, c.text()[-600:])
        c.resize(10, 80)
        time.sleep(0.3)
        mark = len(c.data)
        c.send("\r")
        second = menu_lines_before_more(c, mark)
        assert 4 <= second <= 9, ("second", second, c.text(mark)[-600:])
        c.send("N")
        c.send("\r")
        c.read_until("Command? ")
        send_and_wait(c, "Q", "returning you to the board")
        assert call.finish()[0] == 0
    finally:
        call.close()


def test_a_utf8_caller_gets_the_pictures_of_control_codes():
    d = door_dir()
    for name in ("MAIN.M", "MAIN.MG"):
        write(os.path.join(d, name), b"Arrows \x10\x11\x1e\x1f, a bell\x07, a tab\tend\r\n")
    call = Call("socket", d=d, env={"ZORCHARSET": "utf-8"})
    try:
        c = call.caller
        c.read_until("Press (Enter) to continue:")
        send_and_wait(c, "\r", "Command? ")
        send_and_wait(c, "Q", "returning you to the board")
        assert call.finish()[0] == 0
    finally:
        call.close()
    data = c.data
    assert "Arrows \u25ba\u25c4\u25b2\u25bc, a bell\x07, a tab\tend".encode() in data, data[-400:]
    assert not any(b in data for b in (b"\x10", b"\x11", b"\x1e", b"\x1f"))


def test_goodbye_ends_the_call_only_where_the_door_can_hang_up():
    # A socket without telnet is the host's relay (Synchronet's, WWIV's socket modes); one the
    # door speaks telnet on is the caller's own connection.
    for kind, ends_call in [("telnet", True), ("socket", False), ("pty", False)]:
        call = Call(kind)
        try:
            c = call.caller
            c.read_until("Press (Enter) to continue:")
            send_and_wait(c, "\r", "Command? ")
            mark = len(c.data)
            c.send("G")
            code, err = call.finish()
            after = c.text(mark)
        finally:
            call.close()
        assert code == 0, (kind, code, err)
        refused = "Kairon cannot hang up here: log off at the board, please." in after
        assert refused != ends_call, (kind, after)
        log = open(os.path.join(call.d, "CALLER.LOG"), "rb").read().decode("cp437")
        assert ("Automatically" in log) == ends_call, (kind, log[-300:])


def test_a_relay_socket_stays_the_hosts_after_goodbye():
    """The DOOR32.SYS socket of a host that relays the call is a copy of the host's own: the
    door leaves it usable, so the host's next socket door still has its line."""
    d, n = door_dir(), node_dir()
    ours, theirs = socket.socketpair()
    drop = write(os.path.join(n, "DOOR32.SYS"), door32(2, theirs.fileno()))
    proc = start_without_caller([os.path.join(d, "KAIRON.CFG"), drop], d,
                                pass_fds=(theirs.fileno(),))
    caller = SocketCaller(ours)
    try:
        caller.read_until("Press (Enter) to continue:")
        send_and_wait(caller, "\r", "Command? ")
        caller.send("G")
        code, err = finish(proc, caller)
        theirs.sendall(b"still the host's")
        caller.read_until("still the host's")
    finally:
        caller.close()
        theirs.close()
    assert code == 0, err


def test_hostsim_passes_the_enter_on_as_a_filtered_host_does():
    """hostsim's drop-file calls send CR LF (or CR NUL) for the caller's CR: one Enter each."""
    for dropfile, extra in [("door32", ["--socket"]), ("doorsys52", [])]:
        board = make_board(BUILD, "--dropfile", dropfile, *extra)
        for enter in ("crlf", "crnul"):
            code, out = run_scripted(BUILD, board, b"\r\rQ", "--enter", enter)
            assert code == 0, (dropfile, enter, out[-400:])
            assert out.count("is not allowed dummy!") == 1, (dropfile, enter, out[-600:])
            assert "(Enter) is not allowed dummy!" in out, (dropfile, enter, out[-600:])


if __name__ == "__main__":
    run_tests([
        test_enter_as_a_filtered_host_passes_it_on_is_one_enter_on_every_line,
        test_refused_control_keys_are_shown_printable,
        test_a_vt_screen_is_cleared_from_the_top_and_refused_keys_erase_nothing,
        test_ctrl_k_at_more_stops_the_display,
        test_page_length_follows_the_pty_and_never_exceeds_it,
        test_a_utf8_caller_gets_the_pictures_of_control_codes,
        test_goodbye_ends_the_call_only_where_the_door_can_hang_up,
        test_a_relay_socket_stays_the_hosts_after_goodbye,
        test_hostsim_passes_the_enter_on_as_a_filtered_host_does,
    ])
