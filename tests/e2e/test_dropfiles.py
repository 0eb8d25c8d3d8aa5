"""The door under today's BBS hosts: a caller from DOOR32.SYS (socket pair, loopback TCP),
DOOR.SYS (52 lines on a pty, 31 lines with LASTUSxx.BBS) and a host's 144-byte PCBOARD.SYS with
USERS.SYS; a game won and a game lost in each, and the host's read-back file holding exactly the
net minutes afterwards. Telnet bytes of a client, a UTF-8 caller, and bad drop files."""

import concurrent.futures
import os
import re
import socket
import struct
import subprocess
import time

import pyte

from board import set_setting
from harness import (Door, Pty, build_dir, mount_read_only, run_tests, send_and_wait, strip_ansi,
                     temp_dir)

BUILD = build_dir()
KAIRON = os.path.join(BUILD, "kairon")
HOSTSIM = os.path.join(BUILD, "hostsim")

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE, NAWS = 1, 3, 24, 31
NET = 4  # the 3-number guess won (+5 minutes), the 9-number guess lost (-60 seconds)
WRONG = "X"  # a letter is never the secret number
def door_dir():
    """The door's own directory: the settings file and the display files (a hostsim board).
    A wrong 3-number guess costs nothing here, so a call can guess until it wins and still end
    with exactly NET minutes."""
    d = os.path.join(temp_dir(), "door")
    subprocess.run([HOSTSIM, "make", d], check=True, stdout=subprocess.DEVNULL)
    set_setting(d, 2, 0)  # the 3-number guess penalty, in seconds
    return d


def node_dir():
    d = os.path.join(temp_dir(), "node")
    os.makedirs(d)
    return d


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lines(items, end="\n"):
    return "".join(f"{x}{end}" for x in items).encode("cp437")


def door32(comm_type, handle, minutes=45, bbs="Synchronet BBS for Linux  Version 3.22a",
           emulation="1", node=3):
    return lines([comm_type, handle, 38400, bbs, 5, "Mary Jones", "Mary", 50, minutes,
                  emulation, node])


def door_sys(count, end="\n", bank=120, port="COM1:", node=3):
    """A DOOR.SYS of 31 or 52 lines (lines 1-52 of the GAP form)."""
    items = [port, 38400, 8, node, 38400, "Y", "Y", "Y", "Y", "Mary Jones", "Springfield, IL",
             "555-123-4567", "555-765-4321", "SECRET", 50, 12, "03/01/26", 2700, 45, "GR", 23,
             "N", "ABC", 0, "12/31/26", 5, "Z", 3, 4, 0, 9999, "01/01/70", "/sbbs/node3/",
             "/sbbs/data/", "The Sysop", "Mary", "00:00", "Y", "N", "Y", 7, bank, "03/01/26",
             "14:05", "13:00", 999, 0, 100, 200, "a comment  ", 0, 17]
    return lines(items[:count], end)


class SocketCaller(Pty):
    """The caller's side of a socket, read through pyte as the ptys are."""

    def __init__(self, sock):
        self.sock = sock
        self.master, self.slave, self.path = sock.fileno(), -1, None
        self.data = b""
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)

    def close(self):
        self.sock.close()




def play_won_and_lost(caller, enter="\r"):
    """To the menu, a 3-number guess won, a 9-number guess lost, then Q back to the host."""
    caller.read_until("Press (Enter) to continue:")
    send_and_wait(caller, enter, "Command? ")
    for _ in range(200):  # the numbers are unknown: guess 0 until it is right
        send_and_wait(caller, "1", "What's your guess? ")
        out = send_and_wait(caller, f"0{enter}", "Press (Enter) to continue:")
        send_and_wait(caller, enter, "Command? ")
        if "You get a 5 minute bonus!" in out:
            break
    else:
        raise AssertionError("no 3-number guess won in 200 rounds")
    send_and_wait(caller, "2", "What's your guess? ")
    out = send_and_wait(caller, f"{WRONG}{enter}", "Press (Enter) to continue:")
    assert "WRONG! You loose 60 seconds!" in out, out
    send_and_wait(caller, enter, "Command? ")
    send_and_wait(caller, "Q", "returning you to the board")


def to_menu_and_back(caller):
    """To the menu, then Q back to the host; returns what came up to the menu."""
    caller.read_until("Press (Enter) to continue:")
    menu = send_and_wait(caller, "\r", "Command? ")
    send_and_wait(caller, "Q", "returning you to the board")
    return menu


def call(d, target, play=play_won_and_lost, **door_args):
    """One whole call of the door on `target` (a drop file or a node directory): `play` plays
    it through the caller, and the door must end with exit code 0. Returns what `play` read."""
    door = Door([KAIRON, os.path.join(d, "KAIRON.CFG"), target], cwd=d, **door_args)
    try:
        out = play(door.caller)
        assert door.wait() == 0
    finally:
        door.close()
    return out


def start_without_caller(args, cwd, env=None, pass_fds=()):
    full = dict(os.environ)
    full.pop("COMDEV", None)
    full["ZORCONSOLE"] = "none"
    full.update(env or {})
    return subprocess.Popen([KAIRON, *args], cwd=cwd, env=full, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            pass_fds=pass_fds, start_new_session=True)


def finish(proc, caller, timeout=30):
    end = time.monotonic() + timeout
    while proc.poll() is None:
        if time.monotonic() > end:
            proc.kill()
            raise AssertionError("the door did not end")
        caller.read(0.05)
    return proc.returncode, proc.stderr.read().decode("utf-8", "replace")


def test_door32_sys_on_a_socket_pair_writes_the_net_minutes_to_moduser_dat():
    d, n = door_dir(), node_dir()
    ours, theirs = socket.socketpair()
    handle = theirs.fileno()
    drop = write(os.path.join(n, "DOOR32.SYS"), door32(2, handle))
    proc = start_without_caller([os.path.join(d, "KAIRON.CFG"), drop], d, pass_fds=(handle,))
    theirs.close()
    caller = SocketCaller(ours)
    try:
        play_won_and_lost(caller)
        code, err = finish(proc, caller)
    finally:
        caller.close()
    assert code == 0, err
    assert read(os.path.join(n, "MODUSER.DAT")) == b"\n" * 8 + b"%d\n" % NET
    assert read(drop) == door32(2, handle)
    log = read(os.path.join(d, "CALLER.LOG")).decode("cp437")
    assert "Kairon v1.50 Entered at" in log and "Kairon v1.50 Closed at" in log


def tcp_listener():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    s.settimeout(20)
    return s


def test_a_comdev_given_wins_over_the_socket_handle_of_door32_sys():
    """WWIV's socket modes leave the caller's own socket open in the door and name it in
    DOOR32.SYS, while the door is to connect to the port it is given: the port wins."""
    d, n = door_dir(), node_dir()
    ours, theirs = socket.socketpair()
    handle = theirs.fileno()
    drop = write(os.path.join(n, "DOOR32.SYS"), door32(2, handle))
    listener = tcp_listener()
    port = listener.getsockname()[1]
    proc = start_without_caller([os.path.join(d, "KAIRON.CFG"), drop], d, pass_fds=(handle,),
                                env={"COMDEV": f"tcp:127.0.0.1:{port}"})
    theirs.close()
    conn, _ = listener.accept()
    listener.close()
    caller = SocketCaller(conn)
    try:
        play_won_and_lost(caller)
        code, err = finish(proc, caller)
    finally:
        caller.close()
    ours.setblocking(False)
    try:
        stray = ours.recv(4096)
    except BlockingIOError:
        stray = b""
    ours.close()
    assert code == 0, err
    assert stray == b"", stray
    assert read(os.path.join(n, "MODUSER.DAT")) == b"\n" * 8 + b"%d\n" % NET


def test_door32_sys_over_loopback_tcp_with_telnet_filters_the_client_bytes():
    d, n = door_dir(), node_dir()
    # A 255 in the menu must reach the telnet client doubled.
    for menu in ("MAIN.M", "MAIN.MG"):
        write(os.path.join(d, menu), b"Menu \xff end\r\n")
    write(os.path.join(n, "door32.sys"), door32(2, -1, bbs="My Board"))
    listener = tcp_listener()
    port = listener.getsockname()[1]
    proc = start_without_caller([os.path.join(d, "KAIRON.CFG"), n], d,
                                env={"COMDEV": f"tcp:127.0.0.1:{port}", "ZORTELNET": "on"})
    conn, _ = listener.accept()
    listener.close()
    caller = SocketCaller(conn)
    try:
        caller.read_until(bytes([IAC, DO, NAWS]))
        opening = caller.data
        assert bytes([IAC, WILL, ECHO]) in opening and bytes([IAC, WILL, SGA]) in opening
        # What a telnet client answers, sends of its own, and its window size (80x30), split
        # across writes.
        caller.send(bytes([IAC, DO, ECHO, IAC, DO, SGA, IAC]))
        caller.send(bytes([WILL, NAWS, IAC, SB, NAWS, 0, 80, 0]))
        caller.send(bytes([30, IAC, SE, IAC, WILL, TTYPE, IAC, DO, 0x27]))
        mark = len(caller.data)
        play_won_and_lost(caller, enter="\r\0")
        code, err = finish(proc, caller)
    finally:
        caller.close()
    assert code == 0, err
    answers = caller.data[mark:]
    assert bytes([IAC, DONT, TTYPE]) in answers and bytes([IAC, WONT, 0x27]) in answers
    for refused in ([IAC, WONT, ECHO], [IAC, WONT, SGA], [IAC, DONT, NAWS]):
        assert bytes(refused) not in answers
    assert b"Menu \xff\xff end" in caller.data
    assert "is not allowed" not in caller.text()
    assert read(os.path.join(n, "moduser.dat")) == b"\n" * 8 + b"%d\n" % NET


def test_door32_sys_with_crlf_lines_from_wwiv_on_a_pty_reads_seconds():
    d, n = door_dir(), node_dir()
    drop = write(os.path.join(n, "door32.sys"),
                 door32(0, 0, minutes=2700, bbs="WWIV 5.9").replace(b"\n", b"\r\n"))
    out = call(d, drop, to_menu_and_back)
    assert "45 left" in out or "44 left" in out, out  # WWIV's 2700 seconds are 45 minutes
    assert read(os.path.join(n, "moduser.dat")) == b"\n" * 8 + b"0\n"


def test_trace_of_a_drop_file_call_is_named_after_the_node():
    d, n = door_dir(), node_dir()
    drop = write(os.path.join(n, "DOOR32.SYS"), door32(0, 0, node=3))
    call(d, drop, to_menu_and_back, env={"ZORDEBUG": "ON", "CAPFILE": ""})
    trace = read(os.path.join(d, "DEBUG3.OUT")).decode("cp437")
    start_line = trace.split("\r\n", 1)[0]  # date, time, speed and the caller
    assert re.fullmatch(r"\d\d-\d\d-\d\d \d\d:\d\d \(38400\) Mary.*", start_line), start_line
    for shown in ("Press (Enter) to continue:", "Command? ", "returning you to the board"):
        assert shown in trace, trace[-300:]
    assert not os.path.exists(os.path.join(d, "$door.err"))


def test_door_sys_52_lines_on_a_pty_rewrites_line_42_only():
    d, n = door_dir(), node_dir()
    original = door_sys(52, end="\r\n", bank=120)
    drop = write(os.path.join(n, "DOOR.SYS"), original)
    call(d, drop)
    after = read(drop).split(b"\r\n")
    before = original.split(b"\r\n")
    assert after[41] == b"%d" % (120 + NET)
    assert after[:41] == before[:41] and after[42:] == before[42:]
    assert not os.path.exists(os.path.join(n, "MODUSER.DAT"))


def test_door_sys_52_lines_the_bank_never_goes_below_zero():
    d, n = door_dir(), node_dir()
    drop = write(os.path.join(n, "DOOR.SYS"), door_sys(52, bank=0))
    door = Door([KAIRON, os.path.join(d, "KAIRON.CFG"), drop], cwd=d)
    try:
        door.caller.read_until("Press (Enter) to continue:")
        send_and_wait(door.caller, "\r", "Command? ")
        send_and_wait(door.caller, "2", "What's your guess? ")
        out = send_and_wait(door.caller, f"{WRONG}\r",
                            "Press (Enter) to continue:")
        assert "WRONG! You loose 60 seconds!" in out, out
        send_and_wait(door.caller, "\r", "Command? ")
        send_and_wait(door.caller, "Q", "returning you to the board")
        assert door.wait() == 0
    finally:
        door.close()
    assert read(drop).split(b"\n")[41] == b"0"


def test_dorinfo_def_found_in_a_directory_names_the_node_and_nothing_goes_back():
    """Synchronet's DORINFO of node 11 (hexadecimal in the name, 12 upper-case lines)."""
    d, n = door_dir(), node_dir()
    original = lines(["THE ARENA", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", 0, "MARY",
                      "JONES", "SPRINGFIELD", 1, 50, 45])
    drop = write(os.path.join(n, "DORINFOB.DEF"), original)
    out = call(d, n, to_menu_and_back, env={"ZORDEBUG": "ON", "CAPFILE": ""})
    assert "45 left" in out or "44 left" in out, out
    assert "MARY JONES" in read(os.path.join(d, "DEBUG11.OUT")).decode("cp437")
    assert os.listdir(n) == ["DORINFOB.DEF"] and read(drop) == original


def lastus(minutes):
    """A Maximus user record of the Linux build (468 bytes), minutes left at offset 110."""
    record = bytearray((i * 7 + 3) & 0xFF for i in range(468))
    struct.pack_into("<H", record, 110, minutes)
    return bytes(record)


def test_door_sys_31_lines_with_lastus_changes_offset_110_in_place():
    d, n = door_dir(), node_dir()
    original = door_sys(31, port="COM7:")
    drop = write(os.path.join(n, "Door.Sys"), original)
    user = write(os.path.join(n, "lastus03.bbs"), lastus(45))
    call(d, n)
    after = read(user)
    assert struct.unpack_from("<H", after, 110)[0] == 45 + NET
    assert after[:110] == lastus(45)[:110] and after[112:] == lastus(45)[112:]
    assert read(drop) == original


def play_lost(caller):
    """To the menu, a 9-number guess lost (-1 minute), then Q back to the host."""
    caller.read_until("Press (Enter) to continue:")
    send_and_wait(caller, "\r", "Command? ")
    send_and_wait(caller, "2", "What's your guess? ")
    out = send_and_wait(caller, f"{WRONG}\r", "Press (Enter) to continue:")
    assert "WRONG! You loose 60 seconds!" in out, out
    send_and_wait(caller, "\r", "Command? ")
    send_and_wait(caller, "Q", "returning you to the board")


def maximus_door32(task=1):
    """door32.sys as Maximus writes it: its system name, the emulation as a word, the task."""
    return lines([2, 0, 38400, "The Arena", 5, "Mary Jones", "Mary Jones", 50, 45, "ANSI", task])


MAXIMUS_DROP_FILES = [("Door.Sys", lambda: door_sys(31, port="COM7:", node=1)),
                      ("door32.sys", maximus_door32)]


def maximus_layout(drop_name, drop_bytes, minutes=45):
    """Maximus's run directory: the drop file in tmp/node01/, the caller's record in
    node/01/lastus.bbs, and the door's HOST.CFG naming the record with {task}."""
    d = door_dir()
    run = os.path.join(temp_dir(), "run")
    os.makedirs(os.path.join(run, "tmp", "node01"))
    os.makedirs(os.path.join(run, "node", "01"))
    drop = write(os.path.join(run, "tmp", "node01", drop_name), drop_bytes)
    record = write(os.path.join(run, "node", "01", "lastus.bbs"), lastus(minutes))
    write(os.path.join(d, "HOST.CFG"), f"lastus_file = {run}/node/{{task}}/lastus.bbs\n".encode())
    return d, drop, record


def test_maximus_layout_a_won_and_a_lost_call_change_offset_110_by_the_net():
    """Each drop file in a layout of its own, the two layouts side by side."""
    def two_calls(drop_name, drop_bytes):
        d, drop, record = maximus_layout(drop_name, drop_bytes())
        for play, net in ((play_won_and_lost, NET), (play_lost, -1)):
            before = read(record)
            call(d, drop, play)
            after = read(record)
            minutes = struct.unpack_from("<H", before, 110)[0]
            assert struct.unpack_from("<H", after, 110)[0] == minutes + net, (drop_name, net)
            assert after[:110] == before[:110] and after[112:] == before[112:], drop_name
        # Maximus reads only its record: nothing else is left in its temp node directory.
        assert os.listdir(os.path.dirname(drop)) == [drop_name], os.listdir(os.path.dirname(drop))
        assert read(drop) == drop_bytes()

    with concurrent.futures.ThreadPoolExecutor(len(MAXIMUS_DROP_FILES)) as pool:
        for done in [pool.submit(two_calls, *files) for files in MAXIMUS_DROP_FILES]:
            done.result()  # raises what failed in that layout


def test_maximus_record_that_host_cfg_names_must_be_there_at_start_and_at_the_end():
    for drop_name, drop_bytes in MAXIMUS_DROP_FILES:
        d, drop, record = maximus_layout(drop_name, drop_bytes())
        os.remove(record)
        proc = start_without_caller([os.path.join(d, "KAIRON.CFG"), drop], d)
        _, err = proc.communicate(timeout=30)
        assert proc.returncode == 99, (drop_name, err)
        assert f"{record}: the user record that HOST.CFG names (lastus_file) is not there" \
            in err.decode(), (drop_name, err)
    # A record that goes away during the call: the minutes cannot go back, and the exit
    # code says so.
    d, drop, record = maximus_layout("Door.Sys", door_sys(31, node=1))
    door = Door([KAIRON, os.path.join(d, "KAIRON.CFG"), drop], cwd=d)
    try:
        door.caller.read_until("Press (Enter) to continue:")
        send_and_wait(door.caller, "\r", "Command? ")
        os.remove(record)
        door.caller.send("Q")
        assert door.wait() == 99
    finally:
        door.close()
    assert f"{record}: cannot be written back" in read(os.path.join(d, "$door.err")).decode()


def test_write_back_no_leaves_no_file_and_skips_the_start_up_check():
    d, n = door_dir(), node_dir()
    write(os.path.join(d, "HOST.CFG"), b"# ENiGMA reads nothing back\nwrite_back = no\n")
    drop = write(os.path.join(n, "door32.sys"), door32(2, -1, bbs="The Arena"))
    call(d, drop)
    assert os.listdir(n) == ["door32.sys"]
    # A record beside DOOR.SYS too short to take the minutes: refused at start-up, unless
    # nothing is to be written back.
    d, n = door_dir(), node_dir()
    original = door_sys(52)
    drop = write(os.path.join(n, "DOOR.SYS"), original)
    record = write(os.path.join(n, "lastus.bbs"), b"short")
    proc = start_without_caller([os.path.join(d, "KAIRON.CFG"), drop], d)
    _, err = proc.communicate(timeout=30)
    assert proc.returncode == 99 and f"{record}: cannot be written back (5 bytes: too short" in err.decode(), err
    write(os.path.join(d, "HOST.CFG"), b"write_back = no\n")
    call(d, drop)
    assert read(drop) == original and read(record) == b"short"
    assert sorted(os.listdir(n)) == ["DOOR.SYS", "lastus.bbs"]


def pcboard_sys_144(minutes=45):
    """Synchronet's PCBOARD.SYS: the classic 128 bytes and its 16-byte tail."""
    s = bytearray(b" " * 128)
    s[0:9] = b"-1 0 0-1 "
    s[9:11] = b"-1"
    s[11:12] = b"Y"
    s[12:13] = b"A"
    s[13:18] = b"38400"
    s[18:23] = b"Telne"
    struct.pack_into("<H", s, 23, 5)
    s[25:40] = b"MARY".ljust(15)
    s[40:52] = b"SECRET".ljust(12)
    struct.pack_into("<hh", s, 52, 845, -20)
    s[56:61] = b"14:05"
    struct.pack_into("<hh", s, 61, 60, 1024)
    s[65:76] = bytes(11)
    struct.pack_into("<hh", s, 76, 0, 0)
    s[80:84] = b"    "
    s[84:109] = b"MARY JONES".ljust(25)
    struct.pack_into("<h", s, 109, minutes)
    s[111] = 3
    s[112:117] = b"00:00"
    s[117:121] = b" 0 0"
    s[121:128] = bytes(4) + b"1 " + bytes(1)
    tail = bytes([1, 0, 0, 0, 0, ord("Y"), ord("N"), 0, 0, 0, 0, 0, 0, 0, 7, 0])
    return bytes(s) + tail


def users_sys():
    header = struct.pack("<HiHHHH15sHHHiB", 1530, 0, 218, 0, 0, 0, b"", 0, 0, 0, 0, 0)
    rec = bytearray(218)
    rec[0:10] = b"MARY JONES"
    rec[26:37] = b"SPRINGFIELD"
    rec[100] = 1
    struct.pack_into("<hHB", rec, 105, 50, 12, 20)
    return header + bytes(rec)


def test_pcboard_sys_144_without_pcboard_dat_keeps_the_tail_and_never_writes_users_sys():
    d, n = door_dir(), node_dir()
    original = pcboard_sys_144()
    sys_path = write(os.path.join(n, "PCBOARD.SYS"), original)
    users = write(os.path.join(n, "USERS.SYS"), users_sys())
    call(d, n)
    after = read(sys_path)
    assert len(after) == 144
    assert struct.unpack_from("<h", after, 78)[0] == NET
    left = struct.unpack_from("<h", after, 109)[0]
    assert 45 + NET - 2 <= left <= 45 + NET, left
    changed = [i for i in range(144) if after[i] != original[i]]
    assert all(i in (78, 79, 109, 110) for i in changed), changed
    assert read(users) == users_sys()


def test_wwiv_pcboard_sys_holds_seconds_and_gets_seconds_back():
    d, n = door_dir(), node_dir()
    s = bytearray(pcboard_sys_144())
    struct.pack_into("<h", s, 61, 45 * 60)
    struct.pack_into("<h", s, 109, 45 * 60)
    s[84:109] = b"MARY JONES" + bytes(15)  # NUL-terminated, as WWIV writes it
    s[128:144] = b"1" + b"12/22/26" + bytes(7)
    sys_path = write(os.path.join(n, "pcboard.sys"), bytes(s))
    call(d, n)
    after = read(sys_path)
    left = struct.unpack_from("<h", after, 109)[0]
    assert (45 + NET - 2) * 60 <= left <= (45 + NET) * 60 and left % 60 == 0, left
    assert after[61:63] == bytes(s[61:63]) and after[128:] == bytes(s[128:])


def test_utf8_caller_sees_box_drawing_and_types_an_accented_letter():
    d, n = door_dir(), node_dir()
    for menu in ("MAIN.M", "MAIN.MG"):
        write(os.path.join(d, menu), b"\xc9\xcd\xcd\xbb Kairon\r\n")
    write(os.path.join(d, "HOST.CFG"), b"# typed characters of every code pass\nallow_all_chars = yes\n")
    drop = write(os.path.join(n, "door32.sys"), door32(0, -1))
    door = Door([KAIRON, os.path.join(d, "KAIRON.CFG"), drop], cwd=d, env={"ZORCHARSET": "utf-8"})
    try:
        door.caller.read_until("Press (Enter) to continue:")
        door.caller.send("\r")
        door.caller.read_until("Command? ")
        door.caller.send("é".encode("utf-8"))
        door.caller.read_until("is not allowed dummy".encode())
        door.caller.send("Q")
        assert door.wait() == 0
    finally:
        door.close()
    text = door.caller.data.decode("utf-8")
    assert "╔══╗ Kairon" in text
    assert "(é) is not allowed dummy!" in strip_ansi(text)
    assert b"\xc9\xcd" not in door.caller.data


def test_local_run_with_a_drop_file_writes_nothing_back():
    d, n = door_dir(), node_dir()
    original = door32(2, 7)
    write(os.path.join(n, "DOOR32.SYS"), original)
    door = Door([KAIRON, os.path.join(d, "KAIRON.CFG"), n, "LOCAL"], cwd=d, console=True,
                caller=False)
    try:
        door.console.read_until("Press (Enter) to continue:")
        door.console.send("\r")
        door.console.read_until("Command?")
        door.console.send("Q")
        assert door.wait() == 0
    finally:
        door.close()
    assert os.listdir(n) == ["DOOR32.SYS"] and read(os.path.join(n, "DOOR32.SYS")) == original


def bad_drop_file_cases():
    """(name, files in the node directory, the path given, what the one-line error says)."""
    three = lines([2, -1, 38400])
    junk = door32(2, -1, minutes="forty")
    no_socket = door32(2, 9)
    return [
        ("nobody listens", {"DOOR32.SYS": door32(2, -1)}, "DOOR32.SYS",
         "The caller's line (tcp:127.0.0.1:PORT) cannot be opened (Connection refused)"),
        ("missing", {}, "DOOR32.SYS", "DOOR32.SYS: cannot be read (no such file)"),
        ("empty", {"DOOR.SYS": b""}, "DOOR.SYS", "DOOR.SYS: is empty"),
        ("three lines", {"DOOR32.SYS": three}, "DOOR32.SYS", "DOOR32.SYS line 4: is missing"),
        ("junk number", {"DOOR32.SYS": junk}, "DOOR32.SYS", "DOOR32.SYS line 9: time left is not a number"),
        ("junk in DOOR.SYS", {"DOOR.SYS": door_sys(52).replace(b"\n50\n", b"\nfifty\n", 1)},
         "DOOR.SYS", "DOOR.SYS line 15: security level is not a number"),
        ("not a socket", {"DOOR32.SYS": no_socket}, "DOOR32.SYS", "DOOR32.SYS line 2: handle 9 is not a socket"),
        ("directory without drop file", {"NOTES.TXT": b"x"}, "",
         "holds no drop file (PCBOARD.SYS, DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)"),
    ]


def test_read_only_node_directory_is_refused_before_the_caller_plays():
    """MODUSER.DAT could not be written at the end: the door says so at once, not after the
    game, naming the file and the system's reason."""
    d, n = door_dir(), node_dir()
    ours, theirs = socket.socketpair()
    handle = theirs.fileno()
    drop = write(os.path.join(n, "DOOR32.SYS"), door32(2, handle))
    if not mount_read_only(n):
        print("skip: a read-only bind mount is not allowed here")
        return
    try:
        proc = start_without_caller([os.path.join(d, "KAIRON.CFG"), drop], d, pass_fds=(handle,))
        theirs.close()
        caller = SocketCaller(ours)
        try:
            code, err = finish(proc, caller)
        finally:
            caller.close()
    finally:
        subprocess.run(["umount", n], check=True)
    assert code == 99, err
    assert f"{n}/MODUSER.DAT: cannot be written back (Read-only file system)" in err, err
    assert "Command? " not in caller.text(0)
    assert sorted(os.listdir(n)) == ["DOOR32.SYS"]


def test_bad_drop_files_end_with_one_clear_line_and_exit_99():
    for name, files, given, message in bad_drop_file_cases():
        d, n = door_dir(), node_dir()
        for f, data in files.items():
            write(os.path.join(n, f), data)
        path = os.path.join(n, given) if given else n
        # A port of our own that is bound but does not listen: the connection is refused.
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        message = message.replace("PORT", str(port))
        env = {"COMDEV": f"tcp:127.0.0.1:{port}"} if name == "nobody listens" else {}
        proc = start_without_caller([os.path.join(d, "KAIRON.CFG"), path], d, env=env)
        proc.communicate(timeout=30)
        closed.close()
        err = read(os.path.join(d, "$door.err")).decode("cp437")
        assert proc.returncode == 99, (name, proc.returncode, err)
        error_lines = [l for l in err.splitlines() if "Error: " in l]
        assert len(error_lines) == 1 and message in error_lines[0], (name, err)
        if name != "nobody listens":
            assert error_lines[0].split("Error: ")[1].startswith(path if given else n), (name, err)
        assert sorted(os.listdir(n)) == sorted(files), (name, os.listdir(n))
        for f, data in files.items():
            assert read(os.path.join(n, f)) == data, name


def test_hostsim_makes_and_runs_every_drop_file_mode_and_reports_the_read_back():
    caller = f"\r2{WRONG}\r\rQ".encode()
    cases = [
        (["door32"], "MODUSER.DAT minute line (9): -1"),
        (["door32", "--socket"], "MODUSER.DAT minute line (9): -1"),
        (["doorsys52"], "DOOR.SYS line 42 (minute bank): 120 -> 119"),
        (["doorsys31"], "lastus.bbs minutes left (offset 110): 60 -> 59"),
        (["maximus32"], "lastus.bbs minutes left (offset 110): 60 -> 59"),
        (["enigma"], "ENiGMA reads nothing back; in the drop directory: door32.sys\n"),
        (["pcboard144"], "PCBOARD.SYS credit field: -1 minutes"),
    ]
    for kind, expected in cases:
        board = os.path.join(temp_dir(), "board")
        subprocess.run([HOSTSIM, "make", board, "--dropfile", *kind], check=True,
                       stdout=subprocess.DEVNULL)
        env = dict(os.environ)
        env.pop("COMDEV", None)
        p = subprocess.run([HOSTSIM, "run", board], input=caller, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=60, env=env)
        out = p.stdout.decode("utf-8", "replace")
        assert p.returncode == 0, (kind, out[-800:])
        assert "WRONG! You loose 60 seconds!" in out, (kind, out[-800:])
        assert expected in out, (kind, out[-800:])
        if kind == ["doorsys52"]:
            assert "DOOR.SYS other lines changed: 0" in out
        if kind in (["doorsys31"], ["maximus32"]):
            assert "lastus.bbs other bytes changed: 0" in out
        if kind == ["pcboard144"]:
            assert "bytes past 128: unchanged" in out and "USERS.SYS: unchanged" in out


if __name__ == "__main__":
    run_tests([
        test_door32_sys_on_a_socket_pair_writes_the_net_minutes_to_moduser_dat,
        test_a_comdev_given_wins_over_the_socket_handle_of_door32_sys,
        test_door32_sys_over_loopback_tcp_with_telnet_filters_the_client_bytes,
        test_door32_sys_with_crlf_lines_from_wwiv_on_a_pty_reads_seconds,
        test_trace_of_a_drop_file_call_is_named_after_the_node,
        test_door_sys_52_lines_on_a_pty_rewrites_line_42_only,
        test_door_sys_52_lines_the_bank_never_goes_below_zero,
        test_dorinfo_def_found_in_a_directory_names_the_node_and_nothing_goes_back,
        test_door_sys_31_lines_with_lastus_changes_offset_110_in_place,
        test_maximus_layout_a_won_and_a_lost_call_change_offset_110_by_the_net,
        test_maximus_record_that_host_cfg_names_must_be_there_at_start_and_at_the_end,
        test_write_back_no_leaves_no_file_and_skips_the_start_up_check,
        test_pcboard_sys_144_without_pcboard_dat_keeps_the_tail_and_never_writes_users_sys,
        test_wwiv_pcboard_sys_holds_seconds_and_gets_seconds_back,
        test_utf8_caller_sees_box_drawing_and_types_an_accented_letter,
        test_bad_drop_files_end_with_one_clear_line_and_exit_99,
        test_read_only_node_directory_is_refused_before_the_caller_plays,
        test_local_run_with_a_drop_file_writes_nothing_back,
        test_hostsim_makes_and_runs_every_drop_file_mode_and_reports_the_read_back,
    ])
