"""The caller on a socket the door is handed (COMDEV=fd:N): a hang-up is noticed as fast as on
a pty, at a prompt and while a display is held, on a socket pair and over loopback TCP with
telnet; and a Ctrl-K from a caller who reads slowly cuts a long display after little more of
it, whatever the kernel would buffer."""

import os
import select
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board  # noqa: E402
import harness  # noqa: E402

BUILD = harness.build_dir()
KAIRON = os.path.join(BUILD, "kairon")
PROMPT = b"Command? "


def line_text(n):
    return b"\x1b[1;3%dm%06d \xb0\xb1\xb2\xdb\xff the display goes on and on\r\n" % (n % 7 + 1, n)


def display_board(lines):
    b = board.make_board(BUILD)
    board.set_driver(b, "INTERRUPT")  # the driver that acts on Ctrl-S and Ctrl-K
    for name in os.listdir(b):
        if name.upper().startswith("MAIN.M"):
            os.remove(os.path.join(b, name))
    with open(os.path.join(b, "MAIN.M"), "wb") as f:
        f.write(b"$NONSTOP$" + b"".join(line_text(n) for n in range(lines)))
    return b


def socket_pair():
    ours, theirs = socket.socketpair()
    return ours, theirs


def loopback_tcp(receive_buffer=None):
    """Our end connects to the door's; a small receive buffer of ours keeps what the kernel
    holds on the caller's side (out of the door's reach) small."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    ours = socket.socket()
    if receive_buffer:
        ours.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    ours.connect(listener.getsockname())
    theirs, _ = listener.accept()
    listener.close()
    return ours, theirs


class SocketDoor:
    """The door with the caller on our end of a connected socket."""

    def __init__(self, b, connect, env=None):
        self.sock, theirs = connect()
        full = dict(os.environ, COMDEV=f"fd:{theirs.fileno()}", ZORCONSOLE="none")
        full.update(env or {})
        self.proc = subprocess.Popen([KAIRON, os.path.join(b, "KAIRON.CFG"), b], cwd=b, env=full,
                                     pass_fds=(theirs.fileno(),), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        theirs.close()
        self.data = b""

    def read_until(self, needle, most=65536, timeout=20):
        end = time.monotonic() + timeout
        while needle not in self.data[-(len(needle) + most):]:
            assert time.monotonic() < end, f"no {needle!r}; got {self.data[-200:]!r}"
            r, _, _ = select.select([self.sock], [], [], 0.5)
            if r:
                chunk = self.sock.recv(most)
                assert chunk, f"the line closed before {needle!r}"
                self.data += chunk

    def hang_up_and_time_the_end(self):
        start = time.monotonic()
        self.sock.close()
        self.proc.wait(timeout=15)
        return time.monotonic() - start

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.sock.close()


def ends_soon_after_the_hang_up(start_call):
    """The door ends within 100 ms of the caller's hang-up (the best of three calls, so that a
    busy machine does not decide)."""
    times = []
    for _ in range(3):
        door = start_call()
        try:
            times.append(door.hang_up_and_time_the_end())
            assert door.proc.returncode == 0
        finally:
            door.close()
    assert min(times) < 0.1, times


def test_a_hang_up_at_the_prompt_ends_the_call_at_once():
    def at_prompt(connect, env):
        def start():
            door = SocketDoor(board.make_board(BUILD), connect, env)
            door.read_until(b"Press (Enter) to continue:")
            door.sock.send(b"\r")
            door.read_until(PROMPT)
            return door
        return start

    ends_soon_after_the_hang_up(at_prompt(socket_pair, None))
    ends_soon_after_the_hang_up(at_prompt(loopback_tcp, {"ZORTELNET": "on"}))


def test_a_hang_up_while_a_display_is_held_ends_the_call_at_once():
    def held():
        door = SocketDoor(display_board(20000), loopback_tcp, {"ZORTELNET": "on"})
        door.read_until(b"Press (Enter) to continue:")
        door.sock.send(b"\r")
        door.read_until(line_text(50).replace(b"\xff", b"\xff\xff"), most=4096)
        door.sock.send(b"\x13")
        time.sleep(0.3)
        return door

    ends_soon_after_the_hang_up(held)


def test_ctrl_k_from_a_slow_reader_cuts_the_display_after_little_more_of_it():
    for connect in (socket_pair, lambda: loopback_tcp(8192)):
        ctrl_k_from_a_slow_reader(connect)


def ctrl_k_from_a_slow_reader(connect):
    lines = 20000
    b = display_board(lines)
    door = SocketDoor(b, connect)
    try:
        door.read_until(b"Press (Enter) to continue:")
        door.sock.send(b"\r")
        start = len(door.data)
        while len(door.data) - start < 100_000:  # about 60 KB a second
            chunk = door.sock.recv(4096)
            assert chunk
            door.data += chunk
            time.sleep(0.05)
        at_key = len(door.data)
        door.sock.send(b"\x0b")
        door.read_until(PROMPT)
        shown = door.data[start:]
        assert b"^K" in shown and line_text(lines - 1) not in shown
        after = door.data.find(b"^K", at_key) - at_key
        # The kernel's send buffer alone would hold over 200 KB of it (TCP: megabytes).
        assert after < 64 << 10, after
    finally:
        door.close()


if __name__ == "__main__":
    harness.run_tests([
        test_a_hang_up_at_the_prompt_ends_the_call_at_once,
        test_a_hang_up_while_a_display_is_held_ends_the_call_at_once,
        test_ctrl_k_from_a_slow_reader_cuts_the_display_after_little_more_of_it,
    ])
