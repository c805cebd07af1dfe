#!/usr/bin/env python3
"""Runs a command with a terminal as its standard input, the terminal in raw
mode holding the given bytes already typed, and exits with its status.

    on_terminal.py <hex bytes> <command> [arguments]
"""
import os
import pty
import subprocess
import sys
import tty


def main():
    typed = bytes.fromhex(sys.argv[1])
    master, slave = pty.openpty()
    tty.setraw(slave)  # no line editing: Ctrl-Z and line feeds arrive as bytes
    os.write(master, typed)
    status = subprocess.run(sys.argv[2:], stdin=slave).returncode
    os.close(slave)
    os.close(master)
    return status


if __name__ == "__main__":
    sys.exit(main())
