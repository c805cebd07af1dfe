#!/usr/bin/env python3
"""A member rewritten while the packer runs, after the kernel has copied it
into the image and before its hashes are read: the manifest must vouch for
the image's bytes, never for bytes the image does not hold.

strace holds every positional read of the member back for a while (-P
restricts it to the member's own file), which opens that moment wide; the
test rewrites the member inside it. A packer that hashes a copied member
from the image reads nothing of the member then, and is not held back.
Skipped without strace, and where the kernel copied nothing (not Linux, or
a file system that takes no copy_file_range): the moment never comes.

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
HELD_MICROSECONDS = 3000000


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
    folder = tempfile.mkdtemp(prefix="brelvantor-changed-")
    try:
        member = os.path.join(folder, "big.bin")
        first = pattern(MEMBER_BYTES, 3)
        with open(member, "wb") as f:
            f.write(first)
        with open(os.path.join(folder, "list.txt"), "wb") as f:
            f.write(b"big.bin\n")
        image = os.path.join(folder, "out.bin")
        trace = os.path.join(folder, "trace.txt")
        run = subprocess.Popen(
            # LeakSanitizer can't work under ptrace.
            [strace, "-f", "-qq", "-o", trace, "-E", "ASAN_OPTIONS=detect_leaks=0",
             "-P", member, "-e", "trace=pread64,copy_file_range",
             "-e", "inject=pread64:delay_enter=%d" % HELD_MICROSECONDS, program, "-q",
             "--manifest=m.json", "list.txt", "out.bin", "out.h"],
            cwd=folder, env={"LC_ALL": "C", "PATH": os.environ.get("PATH", "")},
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # Once the image holds the member's bytes, its copy is done.
        deadline = time.monotonic() + 60
        while run.poll() is None and time.monotonic() < deadline:
            if os.path.exists(image) and os.path.getsize(image) >= MEMBER_BYTES:
                break
            time.sleep(0.005)
        with open(member, "r+b") as f:
            f.write(pattern(MEMBER_BYTES, 4))
        out, _ = run.communicate(timeout=120)
        with open(trace, "rb") as f:
            copied = any(b"copy_file_range(" in line
                         for line in f if line.rstrip().endswith(b"= %d" % MEMBER_BYTES))
        if run.returncode != 0:
            failures.append("status %d: %r" % (run.returncode, out))
        elif not copied:
            print("SKIP the kernel copied nothing here")
            return SKIPPED
        else:
            with open(image, "rb") as f:
                packed = f.read()
            with open(os.path.join(folder, "m.json"), "rb") as f:
                manifest = json.loads(f.read().decode("utf-8"))
            if packed[:MEMBER_BYTES] != first:
                # The rewrite came before the copy: nothing is shown.
                print("SKIP the member was rewritten before its copy")
                return SKIPPED
            if manifest["image_sha256"] != hashlib.sha256(packed).hexdigest():
                failures.append("the manifest's image hash is not the image's")
            if manifest["members"][0]["sha256"] != hashlib.sha256(first).hexdigest():
                failures.append("the manifest's member hash is not of the bytes packed")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if not failures:
        print("ok   a member rewritten after its copy: the manifest vouches for the image")
    return test_status(failures)


if __name__ == "__main__":
    sys.exit(main())
