#!/usr/bin/env python3
"""Files changed under the packer while it runs, after the kernel has copied
a member into the image and before the member's hashes are read: the
manifest must vouch for the image's bytes, never for bytes the image does
not hold.

strace holds a call back for a while, which opens that moment wide, and
the test changes the files inside it:
- the member rewritten while every positional read of it is held (-P
  restricts that to the member's own file): a packer that hashes a copied
  member from the image reads nothing of the member then;
- the image moved away and another file put under its name, and the member
  rewritten, while the kernel's copy is held: the run still hashes what it
  wrote, or copies the member itself and hashes that.
Skipped without strace, and the first where the kernel copied nothing (not
Linux, or a file system that takes no copy_file_range): its moment never
comes.

    manifest_member_changed.py --program build/test/brelvantor
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_lib import SKIPPED, pattern, test_status  # noqa: E402

# Far past the size from which the kernel copies a member.
MEMBER_BYTES = 8 * 1024 * 1024
FIRST = pattern(MEMBER_BYTES, 3)


def held_run(strace, program, folder, held, meddle):
    """Packs big.bin, which holds FIRST, into out.bin with a manifest while
    strace holds back what `held` names (its options, given the member's
    path), calls `meddle` once the image holds the member's bytes, and
    returns the status, the console and strace's trace."""
    member = os.path.join(folder, "big.bin")
    with open(member, "wb") as f:
        f.write(FIRST)
    with open(os.path.join(folder, "list.txt"), "wb") as f:
        f.write(b"big.bin\n")
    image = os.path.join(folder, "out.bin")
    trace = os.path.join(folder, "trace.txt")
    run = subprocess.Popen(
        # LeakSanitizer can't work under ptrace.
        [strace, "-f", "-qq", "-o", trace, "-E", "ASAN_OPTIONS=detect_leaks=0"] + held(member)
        + [program, "-q", "--manifest=m.json", "list.txt", "out.bin", "out.h"],
        cwd=folder, env={"LC_ALL": "C", "PATH": os.environ.get("PATH", "")},
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # Once the image holds the member's bytes, its copy is done.
    deadline = time.monotonic() + 60
    while run.poll() is None and time.monotonic() < deadline:
        if os.path.exists(image) and os.path.getsize(image) >= MEMBER_BYTES:
            break
        time.sleep(0.005)
    meddle(folder)
    out, _ = run.communicate(timeout=120)
    with open(trace, "rb") as f:
        traced = f.read()
    return run.returncode, out, traced


def rewrite_member(folder):
    with open(os.path.join(folder, "big.bin"), "r+b") as f:
        f.write(pattern(MEMBER_BYTES, 4))


def move_image_and_rewrite_member(folder):
    os.rename(os.path.join(folder, "out.bin"), os.path.join(folder, "moved.bin"))
    with open(os.path.join(folder, "out.bin"), "wb") as f:
        f.write(b"another file")
    rewrite_member(folder)


def check_manifest(folder, image_name, failures):
    """The manifest's hashes against the image's bytes and the member's
    first bytes, which the image holds."""
    with open(os.path.join(folder, image_name), "rb") as f:
        packed = f.read()
    with open(os.path.join(folder, "m.json"), "rb") as f:
        manifest = json.loads(f.read().decode("utf-8"))
    if manifest["image_sha256"] != hashlib.sha256(packed).hexdigest():
        failures.append("the manifest's image hash is not the image's")
    if manifest["members"][0]["sha256"] != hashlib.sha256(packed[:MEMBER_BYTES]).hexdigest():
        failures.append("the manifest's member hash is not of the bytes packed")
    return packed


def member_rewritten(strace, program, failures):
    """True where the case could be made to happen."""
    with tempfile.TemporaryDirectory(prefix="brelvantor-changed-") as folder:
        status, out, traced = held_run(
            strace, program, folder,
            lambda member: ["-P", member, "-e", "trace=pread64,copy_file_range",
                            "-e", "inject=pread64:delay_enter=3000000"], rewrite_member)
        copied = any(b"copy_file_range(" in line for line in traced.splitlines()
                     if line.rstrip().endswith(b"= %d" % MEMBER_BYTES))
        if status != 0:
            failures.append("member rewritten: status %d: %r" % (status, out))
            return True
        if not copied:
            print("SKIP the kernel copied nothing here")
            return False
        before = len(failures)
        packed = check_manifest(folder, "out.bin", failures)
        if packed[:MEMBER_BYTES] != FIRST:
            # The rewrite came before the copy: nothing is shown.
            del failures[before:]
            print("SKIP the member was rewritten before its copy")
            return False
        if len(failures) == before:
            print("ok   a member rewritten after its copy: the manifest vouches for the image")
        return True


def image_moved(strace, program, failures):
    with tempfile.TemporaryDirectory(prefix="brelvantor-moved-") as folder:
        status, out, _ = held_run(
            strace, program, folder,
            lambda member: ["-e", "trace=copy_file_range",
                            "-e", "inject=copy_file_range:delay_exit=2000000"],
            move_image_and_rewrite_member)
        if status != 0:
            failures.append("image moved: status %d: %r" % (status, out))
            return
        before = len(failures)
        check_manifest(folder, "moved.bin", failures)
        if len(failures) == before:
            print("ok   the image moved away during the run: the manifest vouches for it")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    strace = shutil.which("strace")
    if strace is None or not sys.platform.startswith("linux"):
        print("SKIP strace is not here")
        return SKIPPED
    program = os.path.abspath(args.program)
    failures = []
    member_rewritten(strace, program, failures)
    image_moved(strace, program, failures)
    return test_status(failures)


if __name__ == "__main__":
    sys.exit(main())
