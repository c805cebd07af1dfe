#!/usr/bin/env python3
"""End-to-end tests of brelvantor-inspect: the built program on real files in
a temporary folder, every byte of the console, the exit status and the
folder afterwards compared. Cases named "[utf-8] ..." run in the C.UTF-8
locale (POSIX builds only); the rest in the C locale, where the texts are
Shift-JIS, as they always are on Windows.

    run_inspect_e2e.py --program build/brelvantor-inspect [--launcher "wine"] [-k substring]
"""
import argparse
import os
import sys

from e2e_lib import Runner
from inspect_cases import in_utf8, inspect_cases
from inspect_manifest_cases import inspect_manifest_cases


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--code-page", type=int, default=932,
                        help="the ANSI code page the Windows build runs in")
    parser.add_argument("--probe", help="a Windows program that prints its code page")
    parser.add_argument("-k", dest="only", default="", help="run the cases whose name holds this")
    parser.add_argument("-j", dest="jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()
    cases = [case for case in inspect_cases() + inspect_manifest_cases()
             if options.only in case.name]
    runner = Runner(options.program, options.launcher, options.code_page, options.probe)
    if runner.windows:
        # The Windows build speaks Shift-JIS on every code page.
        chosen = [case for case in cases if not in_utf8(case)]
        return 0 if runner.run_all(chosen, options.jobs) else 1
    passed = True
    for locale, utf8 in (("C", False), ("C.UTF-8", True)):
        runner = Runner(options.program, options.launcher)
        runner.environment.update(LC_ALL=locale)
        chosen = [case for case in cases if in_utf8(case) == utf8]
        if chosen:
            print("-- LC_ALL=%s" % locale)
            passed = runner.run_all(chosen, options.jobs) and passed
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
