"""A caller who never reads, on real lines: a socket with small buffers (COMDEV=fd:N) and a pty
whose master is never read (COMDEV=stdio). The door's output fills the line and stays there;
the door must wait without using the processor and, when the caller hangs up, end by itself
with the host's files written back.

The minute of the keyboard time-out and the time limit on such a line run in-process on the
settable clock (tests/flow/unread_line_test.cpp); this test keeps a short real run."""

import os
import pty
import socket
import subprocess
import time

from board import caller_log, make_board, pcboard_sys, set_driver, user_record
from harness import build_dir, run_tests

BUILD = build_dir()
BIG_FILE_LINES = 2000  # more than a pty or socket buffers: the display cannot all go out
STUCK_S = 1.5  # the door sits on the full line this long before the caller hangs up
ENDS_WITHIN_S = 20
MOST_CPU_S = 0.3  # while it sits there: a door that spins on the full line uses it all


def unread_board(driver):
    """A board with the given driver type and a menu far larger than the line can hold."""
    board = make_board(BUILD, "--graphics", "Y", "--page-length", "0")
    set_driver(board, driver)
    with open(os.path.join(board, "MAIN.MG"), "w", newline="") as f:
        for i in range(BIG_FILE_LINES):
            f.write(f"Line {i} of a display that the caller never reads\r\n")
    return board


def small_socket_pair():
    ours, theirs = socket.socketpair()
    for s in (ours, theirs):
        s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1024)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
    return ours, theirs


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class UnreadCall:
    """The door started on a board with a caller line that nobody reads; the caller presses
    Enter once, so that the menu fills the line."""

    def __init__(self, kind, driver):
        self.name = f"{kind}, {driver}"
        self.board = unread_board(driver)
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
            self.kept.send(b"\r")
        else:
            master, slave = pty.openpty()
            self.kept = master
            env["COMDEV"] = "stdio"
            self.proc = subprocess.Popen(argv, cwd=self.board, env=env, stdin=slave, stdout=slave,
                                         stderr=self.errors, start_new_session=True)
            os.close(slave)
            os.write(master, b"\r")
        self.errors.close()

    def hang_up(self):
        if isinstance(self.kept, int):
            os.close(self.kept)
        else:
            self.kept.close()

    def finish(self):
        """Waits for the end; the exit code, or None when the door was still holding the node."""
        try:
            return self.proc.wait(timeout=ENDS_WITHIN_S)
        except subprocess.TimeoutExpired:
            return None
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()


def test_a_caller_who_never_reads_stalls_the_door_idle_and_his_hang_up_ends_it():
    calls = [UnreadCall(kind, driver)
             for kind, driver in [("socket", "BIOS"), ("socket", "INTERRUPT"),
                                  ("socket", "PCBTRAP"), ("pty", "BIOS"), ("pty", "INTERRUPT")]]
    time.sleep(STUCK_S / 2)  # start-up, and the menu up to the full line
    cpu_before = [cpu_seconds(c.proc.pid) for c in calls]
    time.sleep(STUCK_S)
    problems = []
    for call, before in zip(calls, cpu_before):
        if call.proc.poll() is not None:
            problems.append(f"{call.name}: ended (code {call.proc.returncode}) on a full line")
        elif cpu_seconds(call.proc.pid) - before > MOST_CPU_S:
            problems.append(f"{call.name}: {cpu_seconds(call.proc.pid) - before:.2f} s of CPU "
                            f"in {STUCK_S} s on a full line")
    for call in calls:
        call.hang_up()
    for call in calls:
        code = call.finish()
        if code is None:
            problems.append(f"{call.name}: still running {ENDS_WITHIN_S} s after the hang-up")
            continue
        log = caller_log(call.board)
        sys_bytes = pcboard_sys(call.board)
        if code != 0:
            with open(os.path.join(call.board, "stderr.out"), "rb") as f:
                problems.append(f"{call.name}: exit code {code}, {f.read()[-300:]!r}")
        if "Carrier Lost" not in log or "Off Abnormally" not in log:
            problems.append(f"{call.name}: caller log {log[-300:]!r}")
        if len(sys_bytes) != 128 or sys_bytes[9:] != b" " * 119:
            problems.append(f"{call.name}: PCBOARD.SYS not logged off")
        if user_record(call.board, 2) == call.user_before:
            problems.append(f"{call.name}: user record not written back")
        if os.path.exists(os.path.join(call.board, "$door.err")):
            problems.append(f"{call.name}: $door.err written")
    assert not problems, problems


if __name__ == "__main__":
    run_tests([test_a_caller_who_never_reads_stalls_the_door_idle_and_his_hang_up_ends_it])
