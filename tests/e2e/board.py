"""Boards made by hostsim, and the host's files read back: PCBOARD.SYS, user records, the
caller log. For end-to-end tests of the door."""

import os
import struct
import subprocess

from harness import temp_dir

# PCBOARD.SYS fields: name -> (offset, width, kind); kind "t" text, "w" signed 16-bit.
SYS_FIELDS = {
    "display": (0, 2, "t"), "printer": (2, 2, "t"), "page_bell": (4, 2, "t"),
    "alarm": (6, 2, "t"), "sysop_next": (8, 1, "t"), "error_correction": (9, 2, "t"),
    "graphics": (11, 1, "t"), "port_speed": (13, 5, "t"), "connect_speed": (18, 5, "t"),
    "user_number": (23, 2, "w"), "first_name": (25, 15, "t"), "logon_minute": (52, 2, "w"),
    "prior_minutes": (54, 2, "w"), "logon_time": (56, 5, "t"), "time_allowed": (61, 2, "w"),
    "download_limit": (63, 2, "w"), "event_adjustment": (76, 2, "w"), "credit": (78, 2, "w"),
    "language": (80, 4, "t"), "full_name": (84, 25, "t"), "minutes_left": (109, 2, "w"),
}

# User record fields; kind "b" is one byte, "m" an 8-byte MBF real (given as raw bytes).
USER_FIELDS = {
    "name": (0, 25, "t"), "city": (25, 24, "t"), "password": (49, 12, "t"),
    "data_phone": (61, 13, "t"), "home_phone": (74, 13, "t"), "last_date_on": (87, 6, "t"),
    "last_time_on": (93, 5, "t"), "expert": (98, 1, "t"), "security": (107, 1, "b"),
    "times_on": (108, 2, "w"), "page_length": (110, 1, "b"), "uploads": (111, 2, "w"),
    "downloads": (113, 2, "w"), "bytes_today": (115, 8, "m"), "comment1": (123, 30, "t"),
    "comment2": (153, 30, "t"), "minutes_today": (183, 2, "w"), "expiry": (185, 6, "t"),
    "expired_level": (191, 1, "b"), "last_conference": (192, 1, "b"),
    "total_down": (208, 8, "m"), "total_up": (216, 8, "m"), "work_number": (394, 1, "b"),
}

USER_SIZE = 400


def tools(build):
    return os.path.join(build, "hostsim"), os.path.join(build, "kairon")


def make_board(build, *options, name="board"):
    """A fresh board made by `hostsim make`; returns its directory."""
    board = os.path.join(temp_dir(), name)
    subprocess.run([tools(build)[0], "make", board, *options], check=True,
                   stdout=subprocess.DEVNULL)
    return board


def set_setting(board, index, value):
    """Puts `value` on one line of the board's KAIRON.CFG (index 0 is the driver line)."""
    path = os.path.join(board, "KAIRON.CFG")
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[index] = str(value).encode()
    with open(path, "wb") as f:
        f.write(b"\r\n".join(lines))


def set_driver(board, driver):
    """Puts the driver type (BIOS, INTERRUPT, ...) on the first line of the board's settings."""
    set_setting(board, 0, driver)


def fields(record, table):
    out = {}
    for name, (offset, width, kind) in table.items():
        raw = record[offset:offset + width]
        if kind == "t":
            out[name] = raw.decode("cp437")
        elif kind == "w":
            out[name] = struct.unpack("<h", raw)[0]
        elif kind == "b":
            out[name] = raw[0]
        else:
            out[name] = mbf_double(raw)
    return out


def mbf_double(raw):
    """An 8-byte MBF real as a float (the exponent byte last, the sign in byte 6)."""
    if raw[7] == 0:
        return 0.0
    mantissa = int.from_bytes(raw[:7], "little")
    sign = -1.0 if mantissa & (1 << 55) else 1.0
    mantissa |= 1 << 55
    return sign * mantissa * 2.0 ** (raw[7] - 129 - 55)


def read_bytes(board, name):
    with open(os.path.join(board, name), "rb") as f:
        return f.read()


def pcboard_sys(board):
    return read_bytes(board, "PCBOARD.SYS")


def sys_fields(board):
    return fields(pcboard_sys(board), SYS_FIELDS)


def user_record(board, n, user_file="USERS"):
    data = read_bytes(board, user_file)
    return data[(n - 1) * USER_SIZE:n * USER_SIZE]


def user_fields(board, n, user_file="USERS"):
    return fields(user_record(board, n, user_file), USER_FIELDS)


def pcboard_dat(board):
    return read_bytes(board, "PCBOARD.DAT").decode("cp437").split("\r\n")


def caller_log(board, name="CALLER"):
    path = os.path.join(board, name)
    return open(path, "rb").read().decode("cp437") if os.path.exists(path) else ""


def run_scripted(build, board, caller_input=b"", *options, timeout=60, env=None):
    """`hostsim run --remote` with the caller's bytes on standard input (their end hangs up);
    returns (exit code, everything hostsim printed)."""
    full_env = dict(os.environ)
    full_env.pop("ZORCONSOLE", None)
    full_env.pop("COMDEV", None)
    if env:
        full_env.update(env)
    p = subprocess.run([tools(build)[0], "run", board, "--remote", *options],
                       input=caller_input, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout, env=full_env)
    return p.returncode, (p.stdout + p.stderr).decode("utf-8", "replace")
