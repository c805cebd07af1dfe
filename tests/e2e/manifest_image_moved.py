#!/usr/bin/env python3
"""The image's name taken away while the packer runs, before it reads the
image back, and the member rewritten after the kernel copied it: the run
still hashes what it wrote, or copies the member itself and hashes that,
so that the manifest never vouches for bytes the image does not hold.
strace holds the kernel's copy back for a while (its return is delayed),
which opens that moment wide; the test moves the image away, puts another
file under its name, and rewrites the member inside it.
Skipped without strace.
    manifest_image_moved.py --program build/test/brelvantor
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

MEMBER_BYTES = 8 * 1024 * 1024
HELD_MICROSECONDS = 2000000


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
    folder = tempfile.mkdtemp(prefix="brelvantor-moved-")
    try:
        member = os.path.join(folder, "big.bin")
        first = pattern(MEMBER_BYTES, 3)
        with open(member, "wb") as f:
            f.write(first)
        with open(os.path.join(folder, "list.txt"), "wb") as f:
            f.write(b"big.bin\n")
        image = os.path.join(folder, "out.bin")
        moved = os.path.join(folder, "moved.bin")
        run = subprocess.Popen(
            # LeakSanitizer can't work under ptrace.
            [strace, "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
             "-e", "trace=copy_file_range",
             "-e", "inject=copy_file_range:delay_exit=%d" % HELD_MICROSECONDS, program, "-q",
             "--manifest=m.json", "list.txt", "out.bin", "out.h"],
            cwd=folder, env={"LC_ALL": "C", "PATH": os.environ.get("PATH", "")},
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # Once the image holds the member's bytes, the copy is done and held.
        deadline = time.monotonic() + 60
        while run.poll() is None and time.monotonic() < deadline:
            if os.path.exists(image) and os.path.getsize(image) >= MEMBER_BYTES:
                break
            time.sleep(0.005)
        os.rename(image, moved)
        with open(image, "wb") as f:
            f.write(b"another file")
        with open(member, "r+b") as f:
            f.write(pattern(MEMBER_BYTES, 4))
        out, _ = run.communicate(timeout=120)
        if run.returncode != 0:
            failures.append("status %d: %r" % (run.returncode, out))
        else:
            with open(moved, "rb") as f:
                packed = f.read()
            with open(os.path.join(folder, "m.json"), "rb") as f:
                manifest = json.loads(f.read().decode("utf-8"))
            if manifest["image_sha256"] != hashlib.sha256(packed).hexdigest():
                failures.append("the manifest's image hash is not the image's")
            if manifest["members"][0]["sha256"] != hashlib.sha256(
                    packed[:MEMBER_BYTES]).hexdigest():
                failures.append("the manifest's member hash is not of the bytes packed")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if not failures:
        print("ok   the image moved away during the run: the manifest vouches for it")
    return test_status(failures)


if __name__ == "__main__":
    sys.exit(main())
