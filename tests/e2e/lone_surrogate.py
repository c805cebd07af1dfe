#!/usr/bin/env python3
"""On Windows every argument and BRELVANTOR_DEPFILE is read wide and kept in
UTF-8; one that is no text at all (a lone UTF-16 surrogate) has no UTF-8
form and must be refused before any file is opened, never taken as a '?'.
No shell types one and Wine's start passes none, so a caller of our own
(lone_surrogate_caller.exe) starts each program with one.

    lone_surrogate.py --program brelvantor.exe --inspect brelvantor-inspect.exe
                      --launcher wine --caller lone_surrogate_caller.exe
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_lib import test_status  # noqa: E402

ARGUMENT_NOT_TEXT = "\r\n%d番目の引数（%s）に、文字として読めない部分があります。"
ENVIRONMENT_NOT_TEXT = "\r\n環境変数 %s に、文字として読めない部分があります。"
FILES = {b"list.txt": b"a.bin\r\n", b"a.bin": b"a"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--inspect", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--caller", required=True)
    args = parser.parse_args()
    launcher = shlex.split(args.launcher)
    caller = os.path.abspath(args.caller)
    packer = os.path.abspath(args.program)
    inspect = os.path.abspath(args.inspect)
    cases = [
        ("the packer refuses a list named with a lone surrogate", [],
         [packer, "x{lone}.txt", "out.bin", "pack.h"], ARGUMENT_NOT_TEXT % (1, "xU+D800.txt")),
        ("the packer refuses an option's value with one, by its place", [],
         [packer, "-q", "--depfile=d{lone}.d", "list.txt", "out.bin", "pack.h"],
         ARGUMENT_NOT_TEXT % (2, "--depfile=dU+D800.d")),
        ("the packer refuses BRELVANTOR_DEPFILE holding one", ["--env", "BRELVANTOR_DEPFILE"],
         [packer, "list.txt", "out.bin", "pack.h"], ENVIRONMENT_NOT_TEXT % "BRELVANTOR_DEPFILE"),
        ("the inspector refuses a header named with one", [],
         [inspect, "list", "p{lone}.h"], ARGUMENT_NOT_TEXT % (2, "pU+D800.h")),
    ]
    failures = []
    for what, caller_options, command, expected in cases:
        with tempfile.TemporaryDirectory(prefix="brelvantor-lone-") as root:
            for name, content in FILES.items():
                with open(os.path.join(root.encode(), name), "wb") as f:
                    f.write(content)
            run = subprocess.run(launcher + [caller] + caller_options + command, cwd=root,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
            problems = []
            if run.returncode != 1:
                problems.append("status %d, expected 1" % run.returncode)
            if run.stdout != expected.encode("cp932"):
                problems.append("console %r, expected %r" % (run.stdout, expected.encode("cp932")))
            left = sorted(set(os.listdir(root.encode())) - set(FILES))
            if left:
                problems.append("files made: %r" % left)
            if problems:
                failures.append("%s: %s" % (what, "; ".join(problems)))
            else:
                print("ok   %s" % what)
    return test_status(failures)


if __name__ == "__main__":
    sys.exit(main())
