#!/usr/bin/env python3
"""Runs a command with a terminal as its standard output and prints what the
terminal showed, as text: under Wine a terminal is a Windows console, which
Wine draws in the terminal's UTF-8 with escape sequences of its own. Those
are dropped, and every line ends in CR LF, as the tool's own lines do.
Exits with the command's status.

    on_console.py <command> [arguments]
"""
import os
import pty
import re
import subprocess
import sys

SECONDS = 60
ESCAPE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def main():
    master, slave = pty.openpty()
    process = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=slave,
                               start_new_session=True)
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's other side has closed
            break
        if not chunk:
            break
        shown += chunk
    status = process.wait(timeout=SECONDS)
    text = ESCAPE.sub(b"", shown).replace(b"\r", b"").replace(b"\n", b"\r\n")
    sys.stdout.buffer.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main())
