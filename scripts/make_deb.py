#!/usr/bin/python3
"""Turns a `make install PREFIX=/usr DESTDIR=STAGE/root` tree into kairon_VERSION_ARCH.deb:
the manual pages compressed, the copyright and changelog.Debian.gz, DEBIAN/control with the
Depends that dpkg-shlibdeps finds, and the package built by dpkg-deb with files owned by root."""

import argparse
import gzip
import io
import os
import subprocess
import sys

# The Debian revision of this packaging of the upstream version.
REVISION = "1"
DESCRIPTION = """door game for BBS hosts: callers wager their online minutes
 Kairon is a door for bulletin-board hosts (Synchronet, ENiGMA, WWIV, Mystic,
 Maximus, Talisman and the PCBoard way): a caller wagers online minutes on four
 small games of chance, and the door writes the caller's new time back into the
 host's files. kairon init makes a door directory and prints the host's entry;
 kairon check tests a set-up before the first caller."""
COPYRIGHT = """Kairon: a door game for BBS hosts, and Zorvane, its door library.

Copyright 2027 the Kairon authors.

The source tree states no licence terms. Ask the authors before you copy or
redistribute this package.
"""


def gzip_bytes(data):
    """gzip -9n: no name and no time in the header, so the same input gives the same file."""
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=0, filename="") as g:
        g.write(data)
    return out.getvalue()


def compress_in_place(path):
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    with open(path + ".gz", "wb") as f:
        f.write(gzip_bytes(data))
    os.chmod(path + ".gz", 0o644)


def version(build):
    out = subprocess.run([os.path.join(build, "kairon"), "--version"], capture_output=True,
                         text=True, check=True).stdout
    return out.split()[1]


def depends(stage):
    """The shared libraries of the installed programs as package relations (the door itself
    is static: only the stand-in host has any)."""
    os.makedirs(os.path.join(stage, "debian"), exist_ok=True)
    with open(os.path.join(stage, "debian", "control"), "w") as f:
        f.write("Source: kairon\n\nPackage: kairon\nArchitecture: any\n")
    programs = [os.path.join("root", "usr", "bin", p) for p in ("kairon", "kairon-hostsim")]
    out = subprocess.run(["dpkg-shlibdeps", "-O", "--warnings=0", *("-e" + p for p in programs)],
                         cwd=stage, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith("shlibs:Depends="):
            return line.split("=", 1)[1]
    return ""


def installed_size_k(root):
    total = 0
    for d, _, files in os.walk(root):
        for name in files:
            total += (os.lstat(os.path.join(d, name)).st_size + 1023) // 1024
    return total


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--stage", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--maintainer", required=True)
    a = p.parse_args()
    stage, root = a.stage, os.path.join(a.stage, "root")
    ver = version(a.build) + "-" + REVISION
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()
    man6 = os.path.join(root, "usr", "share", "man", "man6")
    for page in os.listdir(man6):
        compress_in_place(os.path.join(man6, page))
    doc = os.path.join(root, "usr", "share", "doc", "kairon")
    with open(os.path.join(doc, "copyright"), "w") as f:
        f.write(COPYRIGHT)
    changelog = (f"kairon ({ver}) unstable; urgency=medium\n\n"
                 f"  * Packaged from the source tree (make deb).\n\n"
                 f" -- {a.maintainer}  Sun, 03 Jan 2027 12:00:00 +0000\n").encode()
    with open(os.path.join(doc, "changelog.Debian.gz"), "wb") as f:
        f.write(gzip_bytes(changelog))
    for d, dirs, files in os.walk(root):
        os.chmod(d, 0o755)
        for name in files:
            path = os.path.join(d, name)
            if name not in ("kairon", "kairon-hostsim", "run.sh"):
                os.chmod(path, 0o644)
    control_dir = os.path.join(root, "DEBIAN")
    os.makedirs(control_dir)
    fields = [("Package", "kairon"), ("Version", ver), ("Architecture", arch),
              ("Maintainer", a.maintainer), ("Installed-Size", str(installed_size_k(root))),
              ("Depends", depends(stage)), ("Section", "misc"), ("Priority", "optional"),
              ("Description", DESCRIPTION)]
    with open(os.path.join(control_dir, "control"), "w") as f:
        for name, value in fields:
            if value:
                f.write(f"{name}: {value}\n")
    deb = os.path.join(a.out, f"kairon_{ver}_{arch}.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, deb], check=True,
                   stdout=subprocess.DEVNULL)
    print(deb)
    return 0


if __name__ == "__main__":
    sys.exit(main())
