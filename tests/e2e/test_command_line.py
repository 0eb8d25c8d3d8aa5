"""The program's own command line: --help, -h and --version answer on standard output with
exit code 0 and write no file; wrong parameters of the door keep the fatal path and put the
usage on standard error."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BUILD = harness.build_dir()
KAIRON = os.path.join(BUILD, "kairon")


def run(args, cwd):
    return subprocess.run([KAIRON] + args, cwd=cwd, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=30,
                          env=dict(os.environ, ZORCONSOLE="none"))


def test_help_and_version_write_nothing():
    for args in (["--help"], ["-h"], ["--version"]):
        cwd = harness.temp_dir()
        r = run(args, cwd)
        assert r.returncode == 0, (args, r)
        assert r.stderr == "", (args, r.stderr)
        assert os.listdir(cwd) == [], (args, os.listdir(cwd))
        if args == ["--version"]:
            first = r.stdout.splitlines()[0]
            assert first.startswith("kairon ") and first.split()[1][0].isdigit(), r.stdout
            assert "build: " in r.stdout, r.stdout
        else:
            # Every form and every subcommand, under the name the program was started as.
            for form in ("CONFIG_FILE SYSTEM_DIR [LOCAL]", "CONFIG_FILE DROP_FILE [LOCAL]",
                         " init DIR", " check CONFIG_FILE", "--version"):
                assert f"{KAIRON}" in r.stdout and form in r.stdout, (form, r.stdout)


def test_wrong_parameters_keep_the_fatal_path():
    cwd = harness.temp_dir()
    r = run(["only.cfg"], cwd)
    assert r.returncode == 99, r
    assert f"Usage:   {KAIRON} CONFIG_FILE SYSTEM_DIR [LOCAL]" in r.stderr, r.stderr
    assert "Invalid command parameters" in r.stderr, r.stderr
    with open(os.path.join(cwd, "$door.err"), "rb") as f:
        log = f.read()
    assert b"Invalid command parameters" in log and b"$NODE$" not in log, log


def test_a_subcommand_word_only_as_the_first_word():
    """A settings file named like a subcommand further on keeps the door's meaning."""
    cwd = harness.temp_dir()
    r = run(["init"], cwd)
    assert r.returncode == 2 and "Usage:" in r.stderr and os.listdir(cwd) == [], r
    r = run(["cfg", "check"], cwd)
    assert r.returncode == 99, r  # the door's form: "check" is the drop file here


if __name__ == "__main__":
    harness.run_tests([
        test_help_and_version_write_nothing,
        test_wrong_parameters_keep_the_fatal_path,
        test_a_subcommand_word_only_as_the_first_word,
    ])
