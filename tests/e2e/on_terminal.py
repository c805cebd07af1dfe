#!/usr/bin/env python3
"""Runs a command with a terminal as its standard input, the terminal in raw
mode holding the given bytes already typed, and exits with its status.

    on_terminal.py <hex bytes> <command> [arguments]

A command that is still reading after a few seconds is waiting for input
that will never come: it and everything it started are stopped, and the
status is 124.
"""
import os
import pty
import signal
import subprocess
import sys
import tty

SECONDS = 20


def main():
    typed = bytes.fromhex(sys.argv[1])
    master, slave = pty.openpty()
    tty.setraw(slave)  # no line editing: Ctrl-Z and line feeds arrive as bytes
    os.write(master, typed)
    process = subprocess.Popen(sys.argv[2:], stdin=slave, start_new_session=True)
    # Only the command holds the terminal's input end from here on.
    os.close(slave)
    try:
        status = process.wait(timeout=SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        status = 124
    os.close(master)
    return status


if __name__ == "__main__":
    sys.exit(main())
