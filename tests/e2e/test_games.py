"""The whole game played as a remote caller on a pty, on boards made by hostsim."""

import concurrent.futures
import os
import re
import struct
import time

from board import make_board, pcboard_sys, set_setting
from harness import Door, build_dir, quit_door, run_tests, send_and_wait, start_on_board, to_menu

BUILD = build_dir()
KAIRON = os.path.join(BUILD, "kairon")
HOSTSIM = os.path.join(BUILD, "hostsim")


def credit(sys_bytes):
    return struct.unpack_from("<h", sys_bytes, 78)[0]


def guess_round(door, command, guess):
    """One round of a number guess; returns the secret number and whether the guess won."""
    send_and_wait(door.caller, command, "What's your guess? ")
    out = send_and_wait(door.caller, f"{guess}\r", "Press (Enter) to continue:")
    send_and_wait(door.caller, "\r", "Command? ")
    if "That's right!" in out:
        return int(guess), True
    m = re.search(r"(?:I was thinking of| of) (\d)\.", out)
    assert m, out
    return int(m.group(1)), False


def test_three_number_guess_right_adds_the_award():
    board = make_board(BUILD)
    set_setting(board, 2, 0)  # no 3-number guess penalty
    before = pcboard_sys(board)
    door = start_on_board(KAIRON, board)
    try:
        to_menu(door)
        out = send_and_wait(door.caller, "1", "What's your guess? ")
        assert "1=3 Number Guess" in out
        assert "I'm thinking of a number from 0 to 3. If you guess the" in out
        send_and_wait(door.caller, "X\r", "Press (Enter) to continue:")  # a letter is always wrong
        send_and_wait(door.caller, "\r", "Command? ")
        for _ in range(100):  # (3/4)^100: never all wrong
            secret, won = guess_round(door, "1", "2")
            if won:
                break
        assert won
        quit_door(door)
    finally:
        door.close()
    after = pcboard_sys(board)
    assert credit(after) == 5
    # Everything but the credit and minutes-left fields comes back as it was.
    changed = [i for i in range(128) if before[i] != after[i]]
    assert all(i in (78, 79, 109, 110) for i in changed), changed


def test_nine_number_guess_wrong_takes_the_penalty():
    board = make_board(BUILD)
    door = start_on_board(KAIRON, board)
    try:
        to_menu(door)
        send_and_wait(door.caller, "2", "What's your guess? ")
        out = send_and_wait(door.caller, "X\r", "Press (Enter) to continue:")
        assert "WRONG! You loose 60 seconds! HAHAH.. Anyway I was thinking" in out
        assert re.search(r" of \d\.", out), out
        send_and_wait(door.caller, "\r", "Command? ")
        quit_door(door)
    finally:
        door.close()
    assert credit(pcboard_sys(board)) == -1


def test_two_calls_at_once_draw_different_numbers():
    """Two doors started in the same second on identical boards: their secrets differ, and
    twenty 30-second penalties take ten minutes."""
    boards = [make_board(BUILD), make_board(BUILD)]
    doors = [start_on_board(KAIRON, b) for b in boards]

    def play(door):
        to_menu(door)
        drawn = [guess_round(door, "1", "X") for _ in range(20)]
        quit_door(door)
        assert not any(won for _, won in drawn)
        return [secret for secret, _ in drawn]

    try:
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            secrets = list(pool.map(play, doors))
    finally:
        for door in doors:
            door.close()
    assert secrets[0] != secrets[1], secrets
    assert all(0 <= n <= 3 for n in secrets[0] + secrets[1])
    for board in boards:
        assert credit(pcboard_sys(board)) == -10


def test_unwritable_settings_file_keeps_the_callers_win():
    board = make_board(BUILD)
    set_setting(board, 2, 0)  # no 3-number guess penalty
    cfg = os.path.join(board, "KAIRON.CFG")
    os.chmod(cfg, 0o444)
    settings_before = open(cfg, "rb").read()
    door = start_on_board(KAIRON, board)
    try:
        to_menu(door)
        for _ in range(100):
            secret, won = guess_round(door, "1", "1")
            if won:
                break
        assert won
        send_and_wait(door.caller, "Q", "returning you to the board")
        assert door.wait() == 99
    finally:
        door.close()
    assert credit(pcboard_sys(board)) == 5  # the win reached the host
    assert open(cfg, "rb").read() == settings_before
    err = open(os.path.join(board, "$door.err"), "rb").read().decode("cp437")
    assert f"Can't rewrite the settings file {cfg}: access denied" in err, err
    log = open(os.path.join(board, "CALLER"), "rb").read().decode("cp437")
    assert "Can't rewrite" in log and "KAIRON.CFG: access denied" in log, log
    assert "Closed at" in log


def test_settings_named_none_play_on_the_defaults():
    board = make_board(BUILD)
    door = Door([KAIRON, "NONE", board], cwd=board)
    try:
        to_menu(door)
        out = send_and_wait(door.caller, "1", "What's your guess? ")
        assert "you will be given an extra 5 minutes online" in out
        assert "your time will be reduced by 30 seconds." in out
        send_and_wait(door.caller, "X\r", "Press (Enter) to continue:")
        send_and_wait(door.caller, "\r", "Command? ")
        quit_door(door)
    finally:
        door.close()
    assert not any(name.upper() == "NONE" for name in os.listdir(board))
    assert not os.path.exists(os.path.join(board, "$door.err"))


def play_high_low(door, top=100):
    """Plays one game of High/Low by halving; returns the number of guesses."""
    low, high, guesses = 1, top, 0
    send_and_wait(door.caller, "3", "-=> ")
    while True:
        guess = (low + high) // 2
        guesses += 1
        mark = len(door.caller.data)
        door.caller.send(f"{guess}\r")
        while True:
            door.caller.read(0.2)
            tail = door.caller.text(mark)
            if "too LOW" in tail and "-=> " in tail:
                low = guess + 1
                break
            if "too HIGH" in tail and "-=> " in tail:
                high = guess - 1
                break
            if "Press (Enter) to continue:" in tail:
                return guesses, tail


def test_high_low_fifth_choice_is_refused_and_counted():
    board = make_board(BUILD)
    door = start_on_board(KAIRON, board)
    try:
        to_menu(door)
        for game in range(4):
            guesses, tail = play_high_low(door)
            if "You did it!!" in tail:
                send_and_wait(door.caller, "\r", "Press (Enter) to continue:")
            send_and_wait(door.caller, "\r", "Command? ")
        out = send_and_wait(door.caller, "3", "Command? ")
        assert "Sorry, but you have already played the maximum games of High-Low!" in out
        assert "Please play again tomorrow!" in out
        quit_door(door)
    finally:
        door.close()
    with open(os.path.join(board, "KAIRON.CFG"), "rb") as f:
        lines = f.read().split(b"\r\n")
    assert lines[13] == b"5"


def test_lottery_charges_the_ticket_and_pays_the_prize():
    board = make_board(BUILD)
    door = start_on_board(KAIRON, board)
    try:
        to_menu(door)
        send_and_wait(door.caller, "4", "(enter)=yes? ")
        send_and_wait(door.caller, "y", "Lucky Numbers: ")
        send_and_wait(door.caller, "12345\r", "Lucky Numbers: ")  # five characters: asked again
        out = send_and_wait(door.caller, "123456\r", "Press (Enter) to continue:")
        if "JackPot!" in out:
            prize = 30
        else:
            m = re.search(r"You Guessed (\d) numbers\. You win (\d+) minutes\.", out)
            assert m, out
            prize = int(m.group(2))
            assert "The lucky numbers were: " in out
        send_and_wait(door.caller, "\r", "Command? ")
        quit_door(door)
    finally:
        door.close()
    assert credit(pcboard_sys(board)) == prize - 5


def test_goodbye_logs_the_caller_off():
    board = make_board(BUILD)
    before = pcboard_sys(board)
    door = start_on_board(KAIRON, board)
    try:
        to_menu(door)
        door.caller.send("G")
        assert door.wait() == 0
    finally:
        door.close()
    after = pcboard_sys(board)
    assert after[:9] == before[:9]
    assert after[9:] == b" " * 119
    log = open(os.path.join(board, "CALLER"), "rb").read().decode("cp437")
    assert "Minutes Used: " in log
    assert "Off Automatically" in log
    assert "*" * 62 in log


def test_event_refusal():
    now = time.localtime()
    if now.tm_hour == 23 and now.tm_min >= 58:
        # An event a minute ahead would fall on the next day: start the call after midnight.
        time.sleep((60 - now.tm_min) * 60 - now.tm_sec + 5)
    soon = time.localtime(time.time() + 60)
    board = make_board(BUILD, "--event", f"{soon.tm_hour:02d}:{soon.tm_min:02d}", "--event-margin", "0")
    cfg = os.path.join(board, "KAIRON.CFG")
    settings_before = open(cfg, "rb").read()
    door = start_on_board(KAIRON, board)
    try:
        door.caller.read_until("Sorry, but an upcoming event must run!")
        assert door.wait() == 0
    finally:
        door.close()
    assert open(cfg, "rb").read() == settings_before  # neither read nor written


def help_block(board):
    """The help block that ends a board's settings file as the game itself wrote it (hostsim
    writes a new board's file with the game's own writer): everything after the empty line
    that follows the values."""
    written = open(os.path.join(board, "KAIRON.CFG"), "rb").read()
    return written.split(b"\r\n\r\n", 1)[1]


def expected_settings(driver, reals, highlow_max, plays, help_text):
    def real(v):
        if v == 0:
            return " 0.0000000000E+00"
        sign = "-" if v < 0 else " "
        return sign + f"{abs(v):.10E}"
    out = driver + "\r\n"
    out += "".join(real(v) + "\r\n" for v in reals)
    out += f"{highlow_max}\r\n{plays}\r\n\r\n"
    return out.encode("cp437") + help_text


def test_settings_file_rewritten_byte_for_byte():
    board = make_board(BUILD)
    cfg = os.path.join(board, "KAIRON.CFG")
    help_text = help_block(board)
    # The help tells the sysop what each of the 14 lines holds.
    described = re.findall(rb"^line (\d+) = ", help_text, re.IGNORECASE | re.MULTILINE)
    assert [int(n) for n in described] == list(range(1, 15)), help_text
    with open(cfg, "wb") as f:
        f.write(b"bios  (lower case stays)\r\n5 minutes\r\n\r\n30\r\n5\r\n60\r\n0\r\n0\r\n0\r\n0\r\n"
                b"10\r\n-60\r\n6.5\r\n100\r\n9\r\n")
    door = start_on_board(KAIRON, board)
    try:
        to_menu(door)
        quit_door(door)
    finally:
        door.close()
    want = expected_settings("bios  (lower case stays)",
                             [5, 30, 5, 60, 0, 0, 0, 0, 10, -60, 6.5], 100, 0, help_text)
    assert open(cfg, "rb").read() == want


def test_carrier_loss_at_the_menu_logs_off():
    board = make_board(BUILD)
    door = start_on_board(KAIRON, board)
    try:
        to_menu(door)
        door.hang_up()
        assert door.wait() == 0
    finally:
        door.close()
    assert pcboard_sys(board)[9:] == b" " * 119
    log = open(os.path.join(board, "CALLER"), "rb").read().decode("cp437")
    assert "Carrier Lost ..." in log
    assert "Off Abnormally" in log


if __name__ == "__main__":
    run_tests([
        test_three_number_guess_right_adds_the_award,
        test_nine_number_guess_wrong_takes_the_penalty,
        test_two_calls_at_once_draw_different_numbers,
        test_unwritable_settings_file_keeps_the_callers_win,
        test_settings_named_none_play_on_the_defaults,
        test_high_low_fifth_choice_is_refused_and_counted,
        test_lottery_charges_the_ticket_and_pays_the_prize,
        test_goodbye_logs_the_caller_off,
        test_event_refusal,
        test_settings_file_rewritten_byte_for_byte,
        test_carrier_loss_at_the_menu_logs_off,
    ])
