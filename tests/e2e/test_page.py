"""The operator page as a remote caller sees it, with either driver: the caller's Ctrl-K ends it
and the menu comes back; a caller who hangs up while it rings ends the run at once, not when
its thirty seconds are over."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board  # noqa: E402
import harness  # noqa: E402

BUILD = harness.build_dir()
KAIRON = os.path.join(BUILD, "kairon")
DRIVERS = ("BIOS", "INTERRUPT")


def paging(driver):
    b = board.make_board(BUILD)
    board.set_driver(b, driver)
    door = harness.Door([KAIRON, os.path.join(b, "KAIRON.CFG"), b], cwd=b)
    door.caller.read_until("Press (Enter) to continue:")
    door.caller.send("\r")
    door.caller.read_until("Command? ")
    door.caller.send("P")
    door.caller.read_until("(Ctrl-K) Aborts.")
    return b, door


def test_ctrl_k_ends_the_page():
    for driver in DRIVERS:
        b, door = paging(driver)
        try:
            mark = len(door.caller.data)
            door.caller.send("\x0b")
            # well before the page's own thirty seconds would be over
            end = time.monotonic() + 15
            while "Command? " not in door.caller.text(mark):
                assert time.monotonic() < end, (driver, door.caller.text(mark))
                door.caller.read(0.2)
            door.caller.send("Q")
            assert door.wait() == 0, driver
        finally:
            door.close()


def test_hanging_up_during_the_page_ends_the_run():
    for driver in DRIVERS:
        b, door = paging(driver)
        try:
            door.hang_up()
            assert door.wait(15) == 0, driver  # the page alone would ring for 30 seconds
            assert "Off Abnormally" in board.caller_log(b), driver
        finally:
            door.close()


if __name__ == "__main__":
    harness.run_tests([test_ctrl_k_ends_the_page, test_hanging_up_during_the_page_ends_the_run])
