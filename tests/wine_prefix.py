#!/usr/bin/env python3
"""Makes the Wine prefix that the Windows tests of one ANSI code page share,
unless it is there already. Wine copies its DLLs into every prefix (0.6 GB
for 32-bit programs alone, 1.3 GB for 64-bit ones too), so the suites of
every build folder share one prefix per code page (BRELVANTOR_WINE_PREFIXES
in tests/CMakeLists.txt) instead of each making its own.

    wine_prefix.py --prefix <folder> --code-page 932 --bits 64

--bits 64 makes a prefix that also runs 64-bit programs, as the Windows
builds of CMake and Ninja are; it needs wine64, and without it the prefix is
made for 32-bit programs (the tests that need 64 bits then say SKIP). The
prefix is set up in the code page's locale. One that a cut-short run left
half made, or one of other bits, is made again; the folder is
the test suite's, never the user's ~/.wine. Wine's menu builder writes its
menus and file associations into the prefix's menus/ folder, here and in
the tests, not into the user's home.
"""
import argparse
import fcntl
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from e2e_lib import CODE_PAGE_LOCALES  # noqa: E402

SKIPPED = 77
# Written last, once Wine has finished with the prefix: without it the
# prefix is taken as half made.
READY = ".brelvantor-prefix-ready"


def loader(bits):
    """The Wine loader that makes a prefix of that many bits, or None."""
    if bits == 32:
        return shutil.which("wine")
    found = shutil.which("wine64")
    # Debian keeps wine64 off PATH.
    if found is None and os.access("/usr/lib/wine/wine64", os.X_OK):
        found = "/usr/lib/wine/wine64"
    return found


def arch(prefix):
    try:
        with open(os.path.join(prefix, "system.reg"), "rb") as f:
            head = f.read(4096)
    except OSError:
        return None
    return 64 if b"#arch=win64" in head else 32 if b"#arch=win32" in head else None


def ready(prefix, bits):
    return os.path.exists(os.path.join(prefix, READY)) and arch(prefix) == bits


def make(prefix, bits, code_page):
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith("LC_")}
    locale = CODE_PAGE_LOCALES[code_page]
    environment.update(WINEPREFIX=prefix, WINEARCH="win%d" % bits, WINEDEBUG="-all",
                       XDG_CONFIG_HOME=os.path.join(prefix, "menus", "config"),
                       XDG_DATA_HOME=os.path.join(prefix, "menus", "data"),
                       LANG=locale, LC_ALL=locale)
    if os.path.lexists(prefix):
        shutil.rmtree(prefix)
    started = subprocess.run([loader(bits), "wineboot", "--init"], env=environment,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    # wineboot returns before the programs it started are done with the
    # registry; the server ends once they are.
    subprocess.run(["wineserver", "-w"], env=environment, timeout=600)
    if started.returncode != 0 or arch(prefix) != bits:
        print("FAIL wineboot did not make a %d-bit prefix in %s (status %d)"
              % (bits, prefix, started.returncode))
        return 1
    with open(os.path.join(prefix, READY), "w") as f:
        f.write("%d-bit, code page %d\n" % (bits, code_page))
    print("-- made a %d-bit Wine prefix for code page %d in %s" % (bits, code_page, prefix))
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--code-page", type=int, required=True, choices=sorted(CODE_PAGE_LOCALES))
    parser.add_argument("--bits", type=int, required=True, choices=(32, 64))
    options = parser.parse_args()
    prefix = os.path.abspath(options.prefix)
    if loader(32) is None or shutil.which("wineserver") is None:
        print("SKIP Wine is not installed")
        return SKIPPED
    bits = options.bits
    if loader(bits) is None:
        print("-- wine64 is not installed: the prefix runs 32-bit programs alone")
        bits = 32
    folder = os.path.dirname(prefix)
    os.makedirs(folder, exist_ok=True)
    # Build folders share the prefixes, and their suites may run at once:
    # one makes a prefix while the others wait for it.
    lock = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if ready(prefix, bits):
            print("-- the %d-bit Wine prefix for code page %d is ready in %s"
                  % (bits, options.code_page, prefix))
            return 0
        return make(prefix, bits, options.code_page)
    finally:
        os.close(lock)

if __name__ == "__main__":
    sys.exit(main())
