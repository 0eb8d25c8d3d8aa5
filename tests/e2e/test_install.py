"""make install into a scratch tree, the installed programs with the build tree out of sight
(a call under the installed hostsim, init and check), the manual pages, make uninstall, and
make deb with lintian."""

import gzip
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import temp_dir  # noqa: E402

BUILD = harness.build_dir()
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PREFIX = "/usr/local"
INSTALLED = {
    "bin/kairon", "bin/kairon-hostsim", "share/kairon/KAIRON.CFG", "share/kairon/MAIN.M",
    "share/kairon/MAIN.MG", "share/kairon/HOST.CFG", "share/kairon/run.sh",
    "share/doc/kairon/README.md", "share/man/man6/kairon.6", "share/man/man6/kairon-hostsim.6",
}


def make(*args):
    r = subprocess.run(["make", "-C", SOURCE, "--no-print-directory", f"BUILD={BUILD}", "JOBS=4",
                        *args], capture_output=True, text=True, timeout=840)
    assert r.returncode == 0, (args, r.stdout[-2000:], r.stderr[-2000:])
    return r.stdout


def files_under(top):
    return {os.path.relpath(os.path.join(d, f), top) for d, _, fs in os.walk(top) for f in fs}


def hidden_build_tree(script, caller_input=b""):
    """Runs `script` in a mount namespace where the source and build trees are an empty
    directory; None where that is not allowed."""
    hide = " ".join(f"mount -t tmpfs none '{d}' &&" for d in sorted({SOURCE, BUILD}, reverse=True))
    r = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                        f"{hide} test ! -e '{BUILD}/kairon' && {script}"],
                       input=caller_input, capture_output=True, timeout=120,
                       env={k: v for k, v in os.environ.items() if k not in ("COMDEV", "ZORCONSOLE")})
    if r.returncode != 0 and b"mount" in r.stderr and b"permission" in r.stderr.lower():
        return None
    return r


def test_install_run_from_the_installed_tree_and_uninstall():
    scratch = temp_dir()
    make("install", f"DESTDIR={scratch}", f"PREFIX={PREFIX}")
    root = scratch + PREFIX
    assert files_under(root) == INSTALLED, files_under(root) ^ INSTALLED
    door = os.path.join(root, "bin", "kairon")
    with open(door, "rb") as f:
        data = f.read()
    assert b".symtab" not in data and b".debug_info" not in data  # stripped

    bin_dir, work = os.path.join(root, "bin"), temp_dir()
    board, door_dir = os.path.join(work, "board"), os.path.join(work, "door")
    caller = b"\r2X\r\rQ"  # the 9-number guess, lost: 60 seconds
    r = hidden_build_tree(f"'{bin_dir}/kairon-hostsim' make '{board}' >/dev/null && "
                          f"'{bin_dir}/kairon-hostsim' run '{board}' --remote", caller)
    if r is None:
        print("skip: no mount namespace here to hide the build tree")
    else:
        out = (r.stdout + r.stderr).decode("utf-8", "replace")
        assert r.returncode == 0, out[-1500:]
        assert "WRONG! You loose 60 seconds!" in out and "exit code: 0" in out, out[-1500:]
        r = hidden_build_tree(
            f"'{bin_dir}/kairon-hostsim' make '{board}2' --dropfile door32 >/dev/null && "
            f"'{bin_dir}/kairon' init '{door_dir}' --host synchronet && cd '{door_dir}' && "
            f"'{bin_dir}/kairon' check KAIRON.CFG '{board}2/NODE/DOOR32.SYS'")
        out = r.stdout.decode()
        assert r.returncode == 0 and out.endswith("A call would run.\n"), (out, r.stderr)
        assert f"cmd = {door_dir}/run.sh %f" in out, out
        assert f"jsexec install-xtrn {door_dir}" in out, out
        with open(os.path.join(door_dir, "run.sh")) as f:
            assert f"exec '{door}' KAIRON.CFG" in f.read()

    man6 = os.path.join(root, "share", "man", "man6")
    pages = [os.path.join(man6, p) for p in ("kairon.6", "kairon-hostsim.6")]
    lint = subprocess.run(["mandoc", "-T", "lint", *pages], capture_output=True, text=True)
    assert lint.returncode == 0 and lint.stdout + lint.stderr == "", lint.stdout + lint.stderr
    shown = subprocess.run(["man", "-l", pages[0]], capture_output=True, text=True,
                           env=dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80"))
    assert shown.returncode == 0 and "kairon init DIR" in shown.stdout, shown

    make("uninstall", f"DESTDIR={scratch}", f"PREFIX={PREFIX}")
    assert files_under(scratch) == set(), files_under(scratch)


def test_deb_has_the_files_install_puts_and_no_lintian_error():
    if not shutil.which("lintian") or not shutil.which("dpkg-deb"):
        print("skip: lintian or dpkg-deb is not installed")
        return
    out = temp_dir()
    make("deb", f"DEB_OUT={out}")
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                          text=True).stdout.strip()
    assert len(debs) == 1 and debs[0].startswith("kairon_") and debs[0].endswith(f"_{arch}.deb")
    deb = os.path.join(out, debs[0])
    listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                             check=True).stdout
    files = {line.split()[-1].lstrip(".") for line in listing.splitlines() if line[0] != "d"}
    expected = {"/usr/" + f + (".gz" if f.startswith("share/man/") else "") for f in INSTALLED}
    expected |= {"/usr/share/doc/kairon/copyright", "/usr/share/doc/kairon/changelog.Debian.gz"}
    assert files == expected, files ^ expected
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True,
                             text=True).stdout
    assert "libc6" in depends, depends
    lint = subprocess.run(["lintian", deb], capture_output=True, text=True)
    errors = [l for l in lint.stdout.splitlines() if l.startswith("E:")]
    assert not errors, lint.stdout


if __name__ == "__main__":
    harness.run_tests([
        test_install_run_from_the_installed_tree_and_uninstall,
        test_deb_has_the_files_install_puts_and_no_lintian_error,
    ])
