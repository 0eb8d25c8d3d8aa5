"""A caller who never reads: the door's output fills the line and stays there. Every run must
end by itself at the keyboard time-out (or at the end of the caller's time, when that comes
first), with the host's files written back, on a socket with
small buffers (COMDEV=fd:N) and on a pty whose master is never read (COMDEV=stdio).

The runs go at the same time, so the test takes one keyboard time-out (a minute) in all."""

import os
import pty
import socket
import subprocess
import time

from board import caller_log, make_board, pcboard_sys, set_driver, user_record
from harness import build_dir, run_tests

BUILD = build_dir()
ENDS_WITHIN_S = 180  # a minute's time-out and the drains after it; a held node never ends
BIG_FILE_LINES = 2000  # more than a pty or socket buffers: the display cannot all go out


def unread_board(driver, big_file, *options):
    """A board with the given driver type and a display file (the logoff screen, or the menu)
    far larger than the line can hold; by default a one-minute keyboard time-out."""
    board = make_board(BUILD, "--graphics", "Y", "--keyboard-timeout", "1", *options)
    set_driver(board, driver)
    with open(os.path.join(board, big_file), "w", newline="") as f:
        for i in range(BIG_FILE_LINES):
            f.write(f"Line {i} of a display that the caller never reads\r\n")
    return board


def small_socket_pair():
    ours, theirs = socket.socketpair()
    for s in (ours, theirs):
        s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1024)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
    return ours, theirs


class UnreadCall:
    """The door started on a board with a caller line that nobody reads."""

    def __init__(self, kind, driver, big_file="LOGOFF", *options):
        self.name = f"{kind}, {driver}, {big_file} {' '.join(options)}"
        self.board = unread_board(driver, big_file, *options)
        self.user_before = user_record(self.board, 2)
        self.errors = open(os.path.join(self.board, "stderr.out"), "wb")
        env = dict(os.environ, ZORCONSOLE="none")
        argv = [os.path.join(BUILD, "kairon"), os.path.join(self.board, "KAIRON.CFG"), self.board]
        if kind == "socket":
            self.kept, given = small_socket_pair()
            env["COMDEV"] = f"fd:{given.fileno()}"
            self.proc = subprocess.Popen(argv, cwd=self.board, env=env, pass_fds=[given.fileno()],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=self.errors, start_new_session=True)
            given.close()
        else:
            master, slave = pty.openpty()
            self.kept = master
            env["COMDEV"] = "stdio"
            self.proc = subprocess.Popen(argv, cwd=self.board, env=env, stdin=slave, stdout=slave,
                                         stderr=self.errors, start_new_session=True)
            os.close(slave)
        self.errors.close()
        self.started = time.monotonic()

    def finish(self):
        """Waits for the end (never reading the line); the exit code, or None when the door
        was still holding the node."""
        left = self.started + ENDS_WITHIN_S - time.monotonic()
        try:
            return self.proc.wait(timeout=max(left, 1))
        except subprocess.TimeoutExpired:
            return None
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            if isinstance(self.kept, int):
                os.close(self.kept)
            else:
                self.kept.close()


def test_a_caller_who_never_reads_is_ended_by_the_keyboard_time_out_or_the_time_limit():
    keyboard = [UnreadCall(kind, driver)
                for kind, driver in [("socket", "BIOS"), ("socket", "INTERRUPT"),
                                     ("socket", "PCBTRAP"), ("socket", "BIOS"),
                                     ("pty", "BIOS"), ("pty", "INTERRUPT")]]
    # The menu stops half-way with ten minutes of keyboard time-out but one minute to go.
    time_limit = [UnreadCall("socket", driver, "MAIN.MG", "--keyboard-timeout", "10",
                             "--time-allowed", "1", "--page-length", "0")
                  for driver in ("BIOS", "INTERRUPT")]
    problems = []
    for call, ending in [(c, "Keyboard Time Expired!") for c in keyboard] + \
                        [(c, "Time Limit Exceeded!") for c in time_limit]:
        code = call.finish()
        if code is None:
            problems.append(f"{call.name}: still running after {ENDS_WITHIN_S} s")
            continue
        log = caller_log(call.board)
        sys_bytes = pcboard_sys(call.board)
        if code != 0:
            with open(os.path.join(call.board, "stderr.out"), "rb") as f:
                problems.append(f"{call.name}: exit code {code}, {f.read()[-300:]!r}")
        if ending not in log or "Off Abnormally" not in log:
            problems.append(f"{call.name}: caller log {log[-300:]!r}")
        if len(sys_bytes) != 128 or sys_bytes[9:] != b" " * 119:
            problems.append(f"{call.name}: PCBOARD.SYS not logged off")
        if user_record(call.board, 2) == call.user_before:
            problems.append(f"{call.name}: user record not written back")
        if os.path.exists(os.path.join(call.board, "$door.err")):
            problems.append(f"{call.name}: $door.err written")
    assert not problems, problems


if __name__ == "__main__":
    run_tests([test_a_caller_who_never_reads_is_ended_by_the_keyboard_time_out_or_the_time_limit])
