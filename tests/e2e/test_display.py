"""The menu's display file shown to a remote caller: macros and colour codes on the screen,
and paging of a file longer than the caller's page."""

import os
import subprocess
import time

from harness import Door, build_dir, run_tests, temp_dir

BUILD = build_dir()
KAIRON = os.path.join(BUILD, "kairon")
HOSTSIM = os.path.join(BUILD, "hostsim")

PAGE_LENGTH = 10
LINES = 30


def make_board():
    board = os.path.join(temp_dir(), "board")
    subprocess.run([HOSTSIM, "make", board, "--graphics", "Y", "--page-length", str(PAGE_LENGTH)],
                   check=True, stdout=subprocess.DEVNULL)
    return board


def write_menu(board):
    """The menu's graphics variant, the file a caller with graphics gets."""
    lines = ["@X1FHello $FIRST$@X07 and $RED$welcome$DEFAULT$"]
    lines += [f"Line {i}" for i in range(2, LINES)]
    lines.append(f"Line {LINES} is the last")
    with open(os.path.join(board, "MAIN.MG"), "wb") as f:
        f.write("\r\n".join(lines).encode("cp437") + b"\r\n")


def first_name(board):
    with open(os.path.join(board, "PCBOARD.SYS"), "rb") as f:
        return f.read()[25:40].decode("cp437").rstrip()


def start(board):
    return Door([KAIRON, os.path.join(board, "KAIRON.CFG"), board], cwd=board)


def send_and_wait(door, keys, needle, timeout=10):
    mark = len(door.caller.data)
    door.caller.send(keys)
    end = time.monotonic() + timeout
    while needle.encode("cp437") not in door.caller.data[mark:]:
        if time.monotonic() > end:
            raise AssertionError(f"no {needle!r} after {keys!r}: {door.caller.data[mark:][-300:]!r}")
        door.caller.read(0.2)
    return door.caller.data[mark:].decode("cp437")


def find_row(door, text):
    for y, row in enumerate(door.caller.rows()):
        x = row.find(text)
        if x >= 0:
            return y, x
    raise AssertionError(f"{text!r} not on the screen: {door.caller.rows()}")


def cell(door, y, x):
    return door.caller.screen.buffer[y][x]


def test_menu_file_shows_macros_colours_and_pages():
    board = make_board()
    write_menu(board)
    name = first_name(board)
    door = start(board)
    try:
        door.caller.read_until("Press (Enter) to continue:")
        out = send_and_wait(door, "\r", "More:")

        # The macro and the colour codes, through an independent terminal emulator.
        y, x = find_row(door, f"Hello {name} and welcome")
        hello = cell(door, y, x)
        assert hello.bold and hello.bg == "blue", hello
        after = cell(door, y, x + len(f"Hello {name}") + 1)
        assert not after.bold and after.bg == "default", after
        w = cell(door, y, x + len(f"Hello {name} and "))
        assert w.fg == "red" and w.bold, w
        assert "$FIRST$" not in out and "@X" not in out

        # "n" stops the file: the menu's prompt follows, the rest of the file never comes.
        out = send_and_wait(door, "n\r", "Command? ")
        assert f"Line {LINES}" not in door.caller.data.decode("cp437")

        # A key that is no command shows the menu again; "ns" runs it to its end.
        send_and_wait(door, "X", "More:")
        out = send_and_wait(door, "ns\r", "Command? ")
        assert f"Line {LINES} is the last" in out
        assert "More:" not in out

        send_and_wait(door, "Q", "returning you to the board")
        assert door.wait() == 0
    finally:
        door.close()


def test_news_answer_at_more_shows_the_news_file():
    """The board's translation file turns the answer "news" into a DISP request; the
    security list lets every caller have NEWS. Nothing follows the file name in the
    translation, so the menu file then goes on as after Enter."""
    board = make_board()
    write_menu(board)
    door = start(board)
    try:
        door.caller.read_until("Press (Enter) to continue:")
        send_and_wait(door, "\r", "More:")
        out = send_and_wait(door, "news\r", "More:")
        assert "Board news: the games are open every night." in out
        assert "Rejected DISP request" not in out
        assert "Line 9" in out
        send_and_wait(door, "n\r", "Command? ")
        send_and_wait(door, "Q", "returning you to the board")
        assert door.wait() == 0
    finally:
        door.close()


def test_long_menu_with_paging_off_runs_to_its_end():
    """Page length 0 switches paging off: a menu of 3,000 lines is shown whole, under both
    drivers of the settings file."""
    lines = 3000
    for driver in ("INTERRUPT", "BIOS"):
        board = os.path.join(temp_dir(), "board")
        subprocess.run([HOSTSIM, "make", board, "--page-length", "0"], check=True,
                       stdout=subprocess.DEVNULL)
        settings_path = os.path.join(board, "KAIRON.CFG")
        with open(settings_path, "rb") as f:
            settings = f.read().split(b"\r\n", 1)[1]
        with open(settings_path, "wb") as f:
            f.write(driver.encode() + b"\r\n" + settings)
        menu = [f"Line {i} of the long menu" for i in range(1, lines)]
        menu.append(f"Line {lines} is the last")
        with open(os.path.join(board, "MAIN.M"), "wb") as f:
            f.write("\r\n".join(menu).encode("cp437") + b"\r\n")
        door = start(board)
        try:
            door.caller.read_until("Press (Enter) to continue:")
            out = send_and_wait(door, "\r", "Command? ", timeout=60)
            assert f"Line {lines} is the last" in out, (driver, out[-300:])
            assert "More:" not in out, driver
            rows = door.caller.rows()
            assert any(f"Line {lines} is the last" in row for row in rows), (driver, rows)
            send_and_wait(door, "Q", "returning you to the board")
            assert door.wait() == 0, driver
        finally:
            door.close()


if __name__ == "__main__":
    run_tests([test_menu_file_shows_macros_colours_and_pages,
               test_news_answer_at_more_shows_the_news_file,
               test_long_menu_with_paging_off_runs_to_its_end])
