#!/usr/bin/env python3
"""Checks that the built libraries hold no state that outlives a call: no
variable at file scope and no function static that can be written (in
.bss, .data or thread-local storage). State belongs to the procedure that
owns a run, on its stack or allocated and freed by it. The only exception is
the note of the staged outputs not yet in place, which the exit and the
signals that end a run remove.

Constants are not state: read-only data, and tables of pointers that are
only written while the program is loaded (.data.rel.ro), pass.

    check_no_mutable_globals.py --objdump objdump library.a...
"""
import argparse
import re
import subprocess
import sys

# (object file, symbol) pairs that may hold state, demangled.
ALLOWED = {
    ("output_file_posix.cpp.o", "(anonymous namespace)::unplaced"),
}

WRITABLE = re.compile(r"^\.(bss|data|tbss|tdata)(\..*)?$")
OBJECT = re.compile(r"^(\S+):\s+file format")
# address, flags (fixed width), section, size, name
SYMBOL = re.compile(r"^[0-9a-fA-F]+ (.{7}) (\S+)\s+[0-9a-fA-F]+\s+(.*)$")


def writable_symbols(objdump, library):
    """(object file, symbol, section) of every data object in a writable
    section of `library`."""
    listing = subprocess.run([objdump, "-t", "-C", library], check=True, capture_output=True,
                             text=True).stdout
    found = []
    current = library
    for line in listing.splitlines():
        header = OBJECT.match(line)
        if header:
            current = header.group(1)
            continue
        symbol = SYMBOL.match(line)
        if not symbol:
            continue
        flags, section, name = symbol.groups()
        if section == "*COM*" or (WRITABLE.match(section) and not section.startswith(
                ".data.rel.ro") and "O" in flags):
            found.append((current, name, section))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("libraries", nargs="+")
    options = parser.parse_args()
    problems = []
    for library in options.libraries:
        for object_file, name, section in writable_symbols(options.objdump, library):
            if (object_file, name) not in ALLOWED:
                problems.append("%s: %s: %s (%s)" % (library, object_file, name, section))
    for problem in problems:
        print("writable global: " + problem)
    print("%d libraries checked, %d writable globals found" % (len(options.libraries),
                                                               len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
