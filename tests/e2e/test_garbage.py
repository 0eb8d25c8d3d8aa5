"""A caller who sends garbage: every byte value, escape sequences cut short, flow-control and
flush keys, at every prompt the games reach. The door must keep answering and end cleanly."""

import os
import random
import subprocess
import time

from harness import Door, build_dir, run_tests, temp_dir

BUILD = build_dir()


def make_board(*options):
    board = os.path.join(temp_dir(), "board")
    subprocess.run([os.path.join(BUILD, "hostsim"), "make", board, "--graphics", "Y", *options],
                   check=True, stdout=subprocess.DEVNULL)
    return board


# The goodbye and quit keys would end the call on purpose; everything else is fair game.
ENDING_KEYS = set(b"gGqQ")


def garbage(rng, n):
    values = [v for v in range(256) if v not in ENDING_KEYS]
    pieces = [bytes([rng.choice(values)]) for _ in range(n)]
    pieces += [b"\x1b[", b"\x1b[1;3", b"\x13", b"\x11", b"\x0b", b"\xe3", b"\xff", b"\x00",
               b"\r", b"9" * 300, b"$DISP-", b"@X", b"@CLS@"]
    rng.shuffle(pieces)
    return b"".join(pieces)


def test_garbage_at_every_prompt_then_hang_up():
    board = make_board("--page-length", "10")
    door = Door([os.path.join(BUILD, "kairon"), os.path.join(board, "KAIRON.CFG"), board],
                cwd=board)
    rng = random.Random(1990)
    try:
        door.caller.read_until("Press (Enter) to continue:")
        end = time.monotonic() + 6
        while time.monotonic() < end:
            # Steer into the games now and then, then throw bytes at whatever asks.
            door.caller.send(rng.choice([b"1", b"2", b"3", b"4", b"\r", b"p", b"x"]))
            door.caller.send(garbage(rng, 40))
            door.caller.read(0.05)
            assert door.proc.poll() is None, "the door ended while the caller was still there"
        door.hang_up()
        assert door.wait(30) == 0
    finally:
        door.close()
    with open(os.path.join(board, "PCBOARD.SYS"), "rb") as f:
        sys_bytes = f.read()
    assert len(sys_bytes) == 128 and sys_bytes[9:] == b" " * 119  # logged off, file whole
    log = open(os.path.join(board, "CALLER"), "rb").read().decode("cp437")
    assert "Off Abnormally" in log
    assert not os.path.exists(os.path.join(board, "$door.err"))


if __name__ == "__main__":
    run_tests([test_garbage_at_every_prompt_then_hang_up])
