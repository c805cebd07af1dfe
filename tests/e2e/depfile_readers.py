#!/usr/bin/env python3
"""The dependency file as the build tools themselves read it: for each name
in a table of awkward ones, the real packer packs from a GNU Make rule and a
Ninja rule that read its dependency file, and then
- a second build does nothing;
- touching any member (or the list) packs again;
- dropping a member from the list and deleting it builds, and packs again;
for every name no spelling of which both tools read back, the packer
writes no dependency file and fails; and a member named as one of Make's
special targets, once deleted, fails every build (Make would take a line
".IGNORE:" for the special target, and pass a failed pack) until it is
back, which packs once.

    depfile_readers.py --packer build/brelvantor
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

# Names the dependency file must carry, as bytes; each is a member in a
# folder, given by -C, whose own name holds blanks (which no listed name
# can) and a '#'.
WRITABLE = [b"plain.bin", b"hash#.bin", b"dollar$.bin", b"$$", b"col:on.bin",
            b"br[1.bin", b"br]1[.bin", b"paren(1).bin", b"t~lde", b"at@,+!{}.bin",
            "表.bin".encode("cp932"), "ソース".encode("cp932")]
REFUSED = [b"R&D.bin", b"per%cent.bin", b"it's", b"star*", b"what?", b'q"uote', b"a<b", b"a>b", b"a^b",
           b"tick`", b"semi;colon", b"pi|pe", b"k=v", b"~home", b"ends:", b"lib(member)",
           b"back\\#hash", "ポ.bin".encode("cp932"),
           # A set of characters to Make's glob: x[1].bin would be x1.bin.
           b"x[1].bin", "ー]".encode("cp932")]
SPECIAL = [b".IGNORE", b".PHONY", b".c.o"]
FOLDER = b"my  dir#1"

MAKEFILE = b"""\
out.bin: list.txt
\t$(PACKER) -q -C 'my  dir#1' --depfile=out.d list.txt out.bin out.h
-include out.d
"""
# Ninja reads a dependency file two ways: once into its own log (deps =
# gcc), or afresh on every build, where every target in it must be an
# output of the rule.
NINJA = b"""\
rule pack
  command = $packer -q -C 'my  dir#1' --depfile=out.d list.txt out.bin out.h
  depfile = out.d
$deps
build out.bin out.h: pack list.txt
"""
NINJA_DEPS = {"ninja": b"  deps = gcc", "ninja (no deps log)": b""}


def build(tool, folder, packer):
    """Runs the build; returns whether the packer ran, or raises with what
    the tool said when the build failed."""
    if tool == "make":
        command = ["make", "PACKER=" + packer, "out.bin"]
    else:
        command = ["ninja", "out.bin"]
    before = os.stat(os.path.join(folder, b"out.bin")).st_mtime_ns \
        if os.path.exists(os.path.join(folder, b"out.bin")) else None
    done = subprocess.run(command, cwd=folder, capture_output=True, env=dict(os.environ, LC_ALL="C"))
    if done.returncode != 0:
        raise RuntimeError("%s failed: %r" % (tool, done.stdout[-500:] + done.stderr[-500:]))
    after = os.stat(os.path.join(folder, b"out.bin")).st_mtime_ns
    return before != after


def edit(root, path):
    """Makes `path` newer than the image, whatever the clock's grain: the
    image is set back a while, the member to now."""
    earlier = time.time_ns() - 10_000_000_000
    os.utime(os.path.join(root, b"out.bin"), ns=(earlier, earlier))
    os.utime(os.path.join(root, path))


def write_rule(tool, root, packer, options=b"-C 'my  dir#1' "):
    """The Makefile or build.ninja that packs list.txt with `options`."""
    rule = (MAKEFILE if tool == "make" else
            NINJA.replace(b"$packer", packer.encode()).replace(b"$deps", NINJA_DEPS[tool]))
    with open(os.path.join(root, b"Makefile" if tool == "make" else b"build.ninja"), "wb") as f:
        f.write(rule.replace(b"-C 'my  dir#1' ", options))


def packed_once(tool, root, packer, what):
    """What went wrong with the build after `what`, which must pack, and the
    one after it, which must not; None if nothing."""
    if not build(tool, root, packer):
        return "%s packed nothing" % what
    if build(tool, root, packer):
        return "a build after %s packed again" % what
    return None


def run_tool(tool, packer, name):
    """One name under one tool: the steps of the module docstring."""
    with tempfile.TemporaryDirectory(prefix="brelvantor-readers-") as root:
        root = root.encode()
        os.makedirs(os.path.join(root, FOLDER))
        member = FOLDER + b"/" + name
        keep = FOLDER + b"/keep.bin"
        for path in (member, keep):
            with open(os.path.join(root, path), "wb") as f:
                f.write(path)
        with open(os.path.join(root, b"list.txt"), "wb") as f:
            f.write(b"keep.bin\n" + name + b"\n")
        write_rule(tool, root, packer)
        try:
            problem = packed_once(tool, root, packer, "the first build")
            if problem:
                return [problem]
            for path in (member, keep):
                edit(root, path)
                if not build(tool, root, packer):
                    return ["an edit of %r packed nothing" % path]
            with open(os.path.join(root, b"list.txt"), "wb") as f:
                f.write(b"keep.bin\n")
            os.remove(os.path.join(root, member))
            problem = packed_once(tool, root, packer, "dropping the member")
            if problem:
                return [problem]
        except RuntimeError as error:
            return [str(error)]
    return []


def special_target(tool, packer, name):
    """A member `name` beside the list, packed without -C and with --atomic
    (so that a failed run leaves the image as it was): built, deleted
    (every build fails, the image untouched), put back (one packing)."""
    with tempfile.TemporaryDirectory(prefix="brelvantor-readers-") as root:
        root = root.encode()
        for path in (name, b"keep.bin"):
            with open(os.path.join(root, path), "wb") as f:
                f.write(path)
        with open(os.path.join(root, b"list.txt"), "wb") as f:
            f.write(b"keep.bin\n" + name + b"\n")
        write_rule(tool, root, packer, b"--atomic ")
        image = os.path.join(root, b"out.bin")
        try:
            problem = packed_once(tool, root, packer, "the first build")
            if problem:
                return [problem]
            with open(os.path.join(root, name), "rb") as f:
                kept = f.read()
            os.remove(os.path.join(root, name))
            with open(image, "rb") as f:
                packed_before = f.read()
            for attempt in ("first", "second"):
                try:
                    build(tool, root, packer)
                    return ["the %s build without the member passed" % attempt]
                except RuntimeError:
                    pass
                with open(image, "rb") as f:
                    if f.read() != packed_before:
                        return ["a failed build changed the image"]
            with open(os.path.join(root, name), "wb") as f:
                f.write(kept)
            problem = packed_once(tool, root, packer, "putting the member back")
            if problem:
                return [problem]
        except RuntimeError as error:
            return [str(error)]
    return []


def refused(packer, name):
    with tempfile.TemporaryDirectory(prefix="brelvantor-readers-") as root:
        root = root.encode()
        with open(os.path.join(root, name), "wb") as f:
            f.write(b"x")
        with open(os.path.join(root, b"list.txt"), "wb") as f:
            f.write(name + b"\n")
        done = subprocess.run([packer, "-q", "--depfile=out.d", "list.txt", "out.bin", "out.h"],
                              cwd=root, capture_output=True, env=dict(os.environ, LC_ALL="C"))
        problems = []
        if done.returncode != 1:
            problems.append("status %d" % done.returncode)
        if os.path.exists(os.path.join(root, b"out.d")):
            problems.append("a dependency file was written")
        if name not in done.stdout:
            problems.append("the message does not name it: %r" % done.stdout)
        return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packer", required=True)
    options = parser.parse_args()
    packer = os.path.abspath(options.packer)
    failed = 0
    for tool in ["make"] + list(NINJA_DEPS):
        if shutil.which(tool.split()[0]) is None:
            print("FAIL %s is not installed" % tool)
            return 1
        for name in WRITABLE:
            problems = run_tool(tool, packer, name)
            print("%s %s: %r" % ("FAIL" if problems else "ok  ", tool, name))
            for problem in problems:
                print("  " + problem)
            failed += bool(problems)
        for name in SPECIAL:
            problems = special_target(tool, packer, name)
            print("%s %s, special target: %r" % ("FAIL" if problems else "ok  ", tool, name))
            for problem in problems:
                print("  " + problem)
            failed += bool(problems)
    for name in REFUSED:
        problems = refused(packer, name)
        print("%s refused: %r" % ("FAIL" if problems else "ok  ", name))
        for problem in problems:
            print("  " + problem)
        failed += bool(problems)
    print("%d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
