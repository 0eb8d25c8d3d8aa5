"""Runs the real door binaries on ptys, as a BBS host would, and reads the caller's screen
through an independent terminal emulator (pyte)."""

import argparse
import atexit
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

import pyte

ANSI = re.compile(r"\x1b\[[0-9;?=]*[A-Za-z]")


def strip_ansi(text):
    return ANSI.sub("", text)


def _arguments():
    p = argparse.ArgumentParser()
    p.add_argument("--build-dir", required=True)
    p.add_argument("--only", help="run only the test function of this name")
    args, _ = p.parse_known_args()
    return args


def build_dir():
    return os.path.abspath(_arguments().build_dir)


class Pty:
    """One pty pair; the test holds the master, the program gets the slave."""

    def __init__(self, rows=25, cols=80):
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)
        self.data = b""
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)

    def read(self, timeout=0.2):
        """Reads what is there now (waiting up to timeout for the first byte)."""
        got = b""
        if self.master < 0:
            return got
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                break
            r, _, _ = select.select([self.master], [], [], left)
            if not r:
                break
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
            end = time.monotonic() + 0.05  # keep reading while bytes flow
        self.data += got
        self.stream.feed(got)
        return got

    def read_until(self, needle, timeout=10.0):
        """Reads until needle (bytes) has arrived; returns everything read so far."""
        if isinstance(needle, str):
            needle = needle.encode("cp437")
        end = time.monotonic() + timeout
        while needle not in self.data:
            if time.monotonic() > end:
                raise AssertionError(f"timed out waiting for {needle!r}; got {self.data[-400:]!r}")
            self.read(0.2)
        return self.data

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        os.write(self.master, data)

    def resize(self, rows, cols):
        """The terminal's window takes a new size (the program on the slave is told by it)."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.screen.resize(rows, cols)

    def rows(self):
        return [line.rstrip() for line in self.screen.display]

    def text(self, start=0):
        """What arrived since byte `start`, as text without escape sequences."""
        return strip_ansi(self.data[start:].decode("cp437"))

    def close(self):
        for fd in (self.master, self.slave):
            if fd < 0:
                continue
            try:
                os.close(fd)
            except OSError:
                pass


class Door:
    """The door (or any program) with the caller on a pty (COMDEV=stdio) and, optionally,
    the sysop's console on a second pty (ZORCONSOLE)."""

    def __init__(self, argv, cwd, env=None, console=False, caller=True):
        self.caller = Pty() if caller else None
        self.console = Pty() if console else None
        full_env = dict(os.environ)
        full_env.setdefault("COMDEV", "stdio")
        full_env["ZORCONSOLE"] = self.console.path if console else "none"
        if env:
            full_env.update(env)
        stdio = self.caller.slave if caller else subprocess.DEVNULL
        self.proc = subprocess.Popen(argv, cwd=cwd, env=full_env, stdin=stdio, stdout=stdio,
                                     stderr=subprocess.PIPE, start_new_session=True)
        # Closed once: a second close could hit a descriptor another thread opened since.
        for p in (self.caller, self.console):
            if p:
                os.close(p.slave)
                p.slave = -1

    def wait(self, timeout=30.0):
        """Waits for the exit, draining both ptys so the program never blocks on output."""
        end = time.monotonic() + timeout
        while self.proc.poll() is None:
            if time.monotonic() > end:
                self.proc.kill()
                raise AssertionError("program did not end")
            for p in (self.caller, self.console):
                if p:
                    p.read(0.05)
        for p in (self.caller, self.console):
            if p:
                p.read(0.1)
        return self.proc.returncode

    def hang_up(self):
        """The caller drops the line: the pty master closes."""
        os.close(self.caller.master)
        self.caller.master = -1

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for p in (self.caller, self.console):
            if p:
                p.close()


def send_and_wait(caller, keys, needle, timeout=15):
    """Sends keys to the door and reads until the needle shows in what came after; that text."""
    mark = len(caller.data)
    caller.send(keys)
    end = time.monotonic() + timeout
    while needle not in caller.text(mark):
        if time.monotonic() > end:
            raise AssertionError(f"no {needle!r} after {keys!r}: {caller.text(mark)[-400:]!r}")
        caller.read(0.1)
    return caller.text(mark)


def start_on_board(kairon, board, env=None):
    """The door for a PCBoard-way board made by hostsim, its caller on a pty."""
    return Door([kairon, os.path.join(board, "KAIRON.CFG"), board], cwd=board, env=env)


def to_menu(door):
    """From the opening notice to the menu's first "Command? "."""
    door.caller.read_until("Press (Enter) to continue:")
    door.caller.send("\r")
    door.caller.read_until("Command? ")


def quit_door(door):
    """Q at the menu's "Command? ": back to the board, and the door ends with 0; what came."""
    out = send_and_wait(door.caller, "Q", "returning you to the board")
    assert door.wait() == 0
    return out


def mount_read_only(directory):
    """Makes `directory` a read-only bind mount of itself; False where mounting is refused
    (the caller unmounts it with umount)."""
    if subprocess.run(["mount", "--bind", directory, directory], capture_output=True).returncode:
        return False
    if subprocess.run(["mount", "-o", "remount,bind,ro", directory], capture_output=True).returncode:
        subprocess.run(["umount", directory], capture_output=True)
        return False
    return True


_made_dirs = []


def temp_dir():
    """A scratch directory, removed when the test program ends (kept with KEEP_E2E=1)."""
    d = tempfile.mkdtemp(prefix="kairon-e2e-")
    _made_dirs.append(d)
    return d


def _remove_made_dirs():
    if os.environ.get("KEEP_E2E"):
        return
    for d in _made_dirs:
        shutil.rmtree(d, ignore_errors=True)


atexit.register(_remove_made_dirs)


def run_tests(tests):
    """Runs the given test functions (with --only NAME, that one alone: the build runs each
    as a test of its own, side by side); prints a line each; exits non-zero on any failure."""
    only = _arguments().only
    if only:
        tests = [t for t in tests if t.__name__ == only]
        if not tests:
            print(f"FAIL no test function {only}")
            sys.exit(1)
    failed = 0
    for t in tests:
        try:
            t()
            print(f"ok   {t.__name__}")
        except Exception as e:  # noqa: BLE001 - report every failure, keep going
            failed += 1
            print(f"FAIL {t.__name__}: {e}")
            import traceback
            traceback.print_exc()
    sys.exit(1 if failed else 0)
