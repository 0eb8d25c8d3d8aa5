"""kairon init and kairon check as a sysop uses them: init makes a door directory for every
host (files, modes, the entry naming the directory) and never replaces a file; check says a
good set-up of each drop-file kind and of the PCBoard way would run, names the file and the
reason of each fault, and leaves every file's bytes, times and modes as they were."""

import json
import os
import shutil
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from board import set_setting  # noqa: E402
from harness import mount_read_only, temp_dir  # noqa: E402

BUILD = harness.build_dir()
KAIRON = os.path.join(BUILD, "kairon")
HOSTSIM = os.path.join(BUILD, "hostsim")
NO_READ_BACK = {"enigma", "wwiv", "mystic", "talisman"}
# Each host's scripts beside run.sh, and a text its entry holds.
HOSTS = {
    "synchronet": ([], "jsexec install-xtrn {d}\n"),
    "enigma": ([], "cmd: {d}/run.sh"),
    "wwiv": (["run-telnet.sh"], '"filename": "{d}/run.sh %E"'),
    "mystic": ([], "{d}/run.sh %Pdoor32.sys"),
    "maximus": (["run-door32.sh"], 'arguments = "{d}/run.sh %#/door32.sys"'),
    "talisman": (["talisman.sh"], 'data = "{d}/talisman.sh"'),
    "pcboard": ([], "cd '{d}'"),
}


def run(args, cwd, user=None):
    cmd = [KAIRON] + args
    if user:  # as an unprivileged user: what root may always read or write, it may not
        cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + cmd
    env = dict(os.environ)
    env.pop("COMDEV", None)
    return subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, timeout=60,
                          stdin=subprocess.DEVNULL, env=env)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def board_file(name):
    """A file of a board that hostsim makes, for the bytes init must write the same."""
    board = os.path.join(temp_dir(), "board")
    subprocess.run([HOSTSIM, "make", board], check=True, stdout=subprocess.DEVNULL)
    return read(os.path.join(board, name))


def init(d, host, *more):
    r = run(["init", d, "--host", host, *more], "/")
    assert r.returncode == 0, (host, r.stdout, r.stderr)
    return r.stdout


def test_init_makes_a_door_directory_for_every_host():
    settings, menu, graphics_menu = (board_file(n) for n in ("KAIRON.CFG", "MAIN.M", "MAIN.MG"))
    for host, (scripts, entry) in HOSTS.items():
        d = os.path.join(temp_dir(), "srv", "door")
        more = []
        if host == "maximus":
            maximus = os.path.join(temp_dir(), "max")
            os.makedirs(os.path.join(maximus, "node"))
            more = ["--maximus-dir", maximus]
        out = init(d, host, *more)
        assert entry.format(d=d) in out, (host, out)
        assert "check KAIRON.CFG" in out, (host, out)
        assert read(os.path.join(d, "KAIRON.CFG")) == settings, host
        assert read(os.path.join(d, "MAIN.M")) == menu, host
        assert read(os.path.join(d, "MAIN.MG")) == graphics_menu, host
        assert stat.S_IMODE(os.stat(d).st_mode) & 0o775 == 0o775, host
        if host == "synchronet":
            assert f"cmd = {d}/run.sh %f\n" in read(os.path.join(d, "install-xtrn.ini")).decode()
        for name in ["KAIRON.CFG", "MAIN.M", "MAIN.MG", "HOST.CFG"]:
            assert stat.S_IMODE(os.stat(os.path.join(d, name)).st_mode) == 0o664, (host, name)
        for name in ["run.sh"] + scripts:
            path = os.path.join(d, name)
            assert stat.S_IMODE(os.stat(path).st_mode) == 0o775, (host, name)
            text = read(path).decode()
            assert text.startswith("#!/bin/sh\n") and subprocess.run(["sh", "-n", path]).returncode == 0
            assert "exec " in text, (host, name)
        run_sh = read(os.path.join(d, "run.sh")).decode()
        assert f"cd '{d}' || exit 99" in run_sh and f"exec '{KAIRON}' KAIRON.CFG" in run_sh
        assert "ZORTELNET" not in run_sh, host
        for name in scripts:
            if name != "talisman.sh":
                assert "export ZORTELNET=on" in read(os.path.join(d, name)).decode(), host
        host_cfg = read(os.path.join(d, "HOST.CFG")).decode()
        active = [l for l in host_cfg.splitlines() if l and not l.startswith("#")]
        expected = ["write_back = no"] if host in NO_READ_BACK else []
        if host == "maximus":
            expected = [f"lastus_file = {maximus}/node/{{task}}/lastus.bbs"]
        assert active == expected, (host, active)
        for key in ("board_name", "caller_log", "keyboard_timeout", "write_back", "lastus_file"):
            assert f"#{key} = " in host_cfg, (host, key)
        if host == "wwiv":  # a whole data/chains.json, as WWIV reads it
            start = out.index("\n{\n") + 1
            chains = json.loads(out[start:out.index("\n}\n", start) + 2])
            assert chains["version"] == 1 and chains["chains"][0]["exec_mode"] == "STDIO", chains
            assert f"{d}/run-telnet.sh %E fd:%H" in out, out

        # A second run keeps every file, one the sysop changed too, and says so.
        with open(os.path.join(d, "KAIRON.CFG"), "ab") as f:
            f.write(b"edited\r\n")
        before = {n: read(os.path.join(d, n)) for n in os.listdir(d)}
        again = init(d, host, *more)
        assert {n: read(os.path.join(d, n)) for n in os.listdir(d)} == before, host
        assert again.count("kept ") == len(before) and "made " not in again, (host, again)


def test_init_refuses_unknown_hosts_and_options():
    d = os.path.join(temp_dir(), "door")
    for args in (["init"], ["init", d, "--host", "nosuch"], ["init", d, "--bogus"]):
        r = run(args, "/")
        assert r.returncode == 2 and "Usage:" in r.stderr, (args, r)
    assert not os.path.exists(d)


# --- check --------------------------------------------------------------------------------

def door_and_board(kind=None):
    """A door directory from init and a board from hostsim (a drop file of `kind`, or the
    PCBoard way); the drop file's path, or the board's system directory."""
    d = os.path.join(temp_dir(), "door")
    init(d, "synchronet")
    board = os.path.join(temp_dir(), "board")
    # DORINFO1.DEF takes the place of a DOOR32.SYS board's drop file (hostsim makes none).
    made = ["door32"] if kind == "dorinfo" else (kind or "").split()
    subprocess.run([HOSTSIM, "make", board] + (["--dropfile", *made] if kind else []),
                   check=True,
                   stdout=subprocess.DEVNULL)
    if not kind:
        return d, board, board
    if kind == "doorsys31":  # Maximus: the drop file in its temp node directory, the record
        with open(os.path.join(d, "HOST.CFG"), "a") as f:  # in its node directory
            f.write(f"lastus_file = {board}/node/{{task}}/lastus.bbs\n")
        return d, board, os.path.join(board, "tmp", "node01", "Door.Sys")
    node = os.path.join(board, "NODE")
    if kind == "dorinfo":  # read only: nothing goes back to the host
        drop = os.path.join(node, "DORINFO1.DEF")
        with open(drop, "wb") as f:
            f.write(b"\r\n".join([b"THE ARENA", b"SAM", b"SYSOP", b"COM1", b"38400 BAUD,N,8,1",
                                    b"0", b"MARY", b"JONES", b"SPRINGFIELD", b"1", b"50", b"45",
                                    b"-1"]) + b"\r\n")
        for name in os.listdir(node):
            if name != "DORINFO1.DEF":
                os.remove(os.path.join(node, name))
        return d, board, drop
    if kind == "pcboard144":  # a host's PCBOARD.SYS is given by its directory
        return d, board, node
    drop = [n for n in os.listdir(node) if n.upper() in ("DOOR32.SYS", "DOOR.SYS")]
    return d, board, os.path.join(node, drop[0])


def age_access_times(*dirs):
    """Access times older than the changes: a read would move them even under relatime."""
    for top in dirs:
        for root, _, files in os.walk(top):
            for path in [root] + [os.path.join(root, f) for f in files]:
                st = os.lstat(path)
                os.utime(path, ns=(st.st_mtime_ns - 10**10, st.st_mtime_ns), follow_symlinks=False)


def read_quietly(path):
    """The bytes, without moving the access time (O_NOATIME: the owner, or root)."""
    fd = os.open(path, os.O_RDONLY | os.O_NOATIME)
    try:
        chunks = []
        while chunk := os.read(fd, 1 << 16):
            chunks.append(chunk)
        return b"".join(chunks)
    finally:
        os.close(fd)


def snapshot(*dirs):
    """Every file's bytes, mode and times (directories too: their listing would move them)."""
    out = {}
    for top in dirs:
        for root, _, files in os.walk(top):
            for path in [root] + [os.path.join(root, f) for f in files]:
                st = os.lstat(path)
                data = read_quietly(path) if stat.S_ISREG(st.st_mode) else b""
                out[path] = (data, st.st_mode, st.st_mtime_ns, st.st_atime_ns, st.st_ctime_ns)
    return out


def check(d, target, user=None):
    return run(["check", "KAIRON.CFG", target], d, user)


def test_check_passes_a_good_set_up_of_each_kind_and_changes_nothing():
    # DOOR32.SYS of Synchronet's socket I/O names a socket handle that only the host's start
    # of the door brings: check names it without it.
    cases = [("door32", "DOOR32.SYS", "MODUSER.DAT"),
             ("door32 --socket", "DOOR32.SYS", "MODUSER.DAT"), ("doorsys52", "DOOR.SYS", "DOOR.SYS"),
             ("doorsys31", "Door.Sys", "node/01/lastus.bbs"), ("pcboard144", "a host's PCBOARD.SYS", "PCBOARD.SYS"),
             ("dorinfo", "DORINFO1.DEF", "nothing for the host (it reads nothing back)"),
             (None, "the PCBoard way", "the user file")]
    for kind, mode, written in cases:
        d, board, target = door_and_board(kind)
        age_access_times(d, board)
        before = snapshot(d, board)
        r = check(d, target)
        assert r.returncode == 0, (kind, r.stdout, r.stderr)
        assert r.stdout.endswith("A call would run.\n") and "FAIL" not in r.stdout, r.stdout
        lines = r.stdout.splitlines()
        assert [l.split(":")[0] for l in lines[:-1]] == [
            "ok    settings", "ok    HOST.CFG", "ok    KAIRON.INI", "ok    caller", "ok    display",
            "ok    write-back", "ok    line"], (kind, lines)
        assert f"caller: {mode}" in r.stdout and "MARY JONES" in r.stdout, (kind, r.stdout)
        assert written in r.stdout.split("write-back:")[1], (kind, r.stdout)
        line = {None: "/dev/ttyS0", "door32 --socket": "the socket of DOOR32.SYS line 2"}.get(
            kind, "standard input and output")
        assert line in r.stdout, (kind, r.stdout)
        assert snapshot(d, board) == before, kind


def open_to_everyone(*paths):
    for p in paths:
        while p != "/":
            os.chmod(p, os.stat(p).st_mode | 0o755)
            p = os.path.dirname(p)


def expect_fault(r, item, *texts):
    assert r.returncode == 1, (item, r.stdout, r.stderr)
    fail = [l for l in r.stdout.splitlines() if l.startswith("FAIL")]
    assert fail and fail[0].startswith(f"FAIL  {item}: "), (item, r.stdout)
    for t in texts:
        assert t in fail[0], (item, t, r.stdout)
    assert "what to do: " in r.stdout and r.stdout.endswith("A call would not run: see FAIL above.\n")


def test_check_names_the_file_and_the_reason_of_each_fault():
    # A missing drop file.
    d, board, drop = door_and_board("door32")
    missing = os.path.join(board, "NODE", "nosuch", "DOOR32.SYS")
    expect_fault(check(d, missing), "caller", missing, "cannot be read", "no such directory")

    # A bad settings line: the file, the line and the text.
    d, board, drop = door_and_board("door32")
    set_setting(d, 3, "-----")
    r = check(d, drop)
    expect_fault(r, "settings", 'KAIRON.CFG line 4: "-----" is not a number')
    assert "ok    caller" in r.stdout and "ok    write-back" in r.stdout  # the rest still checked

    # KAIRON.INI: a bad line, and daily limits whose ledger cannot be made.
    d, board, drop = door_and_board("door32")
    with open(os.path.join(d, "KAIRON.INI"), "w") as f:
        f.write("daily_plays = 5\ndaily_win_limit = lots\n")
    expect_fault(check(d, drop), "KAIRON.INI", "KAIRON.INI", "line 2")
    with open(os.path.join(d, "KAIRON.INI"), "w") as f:
        f.write("daily_plays = 5\nledger = nosuch/KAIRON.DB\n")
    expect_fault(check(d, drop), "KAIRON.INI", "nosuch/KAIRON.DB", "no game could start")

    # A missing display file.
    d, board, drop = door_and_board("door32")
    os.remove(os.path.join(d, "MAIN.M"))
    expect_fault(check(d, drop), "display", "MAIN.M: not found in " + d)

    # A user file that is not whole records (the PCBoard way).
    d, board, system_dir = door_and_board()
    users = os.path.join(board, "USERS")
    with open(users, "ab") as f:
        f.write(b"x" * 17)
    expect_fault(check(d, system_dir), "caller", users, "not whole 400-byte records")

    # An unreadable drop file and a node directory the BBS's user cannot write: as an
    # unprivileged user, whom the modes bind.
    if os.geteuid() == 0 and shutil.which("setpriv"):
        d, board, drop = door_and_board("door32")
        open_to_everyone(d, os.path.dirname(drop))
        os.chown(d, 65534, 65534)
        for name in os.listdir(d):
            os.chown(os.path.join(d, name), 65534, 65534)
        os.chmod(drop, 0)
        expect_fault(check(d, drop, user="nobody"), "caller", drop, "Permission denied")
        os.chmod(drop, 0o644)
        os.chmod(os.path.dirname(drop), 0o555)
        expect_fault(check(d, drop, user="nobody"), "write-back",
                     os.path.join(os.path.dirname(drop), "MODUSER.DAT"), "Permission denied")
        assert "$door.err" not in os.listdir(d)
    else:
        print("skip: the unprivileged cases need root and setpriv")

    # A read-only node directory, for root too.
    d, board, drop = door_and_board("door32")
    node = os.path.dirname(drop)
    if not mount_read_only(node):
        print("skip: a read-only bind mount is not allowed here")
        return
    try:
        before = snapshot(d, board)
        r = check(d, drop)
        assert snapshot(d, board) == before
    finally:
        subprocess.run(["umount", node], check=True)
    expect_fault(r, "write-back", os.path.join(node, "MODUSER.DAT"), "Read-only file system")


if __name__ == "__main__":
    harness.run_tests([
        test_init_makes_a_door_directory_for_every_host,
        test_init_refuses_unknown_hosts_and_options,
        test_check_passes_a_good_set_up_of_each_kind_and_changes_nothing,
        test_check_names_the_file_and_the_reason_of_each_fault,
    ])
