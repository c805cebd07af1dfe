#!/usr/bin/env python3
"""--atomic's outputs change together. The packer is stopped at each step
of putting its outputs in place (removing the earlier header and
dependency file, naming each staged file, each rename), by SIGKILL and by a
failed call, injected with strace; afterwards no header may stand beside an
image or dependency file it does not describe, a failure must say so with
status 1, and the next run must pack whole and leave no staged file behind.
Then 50 kills at random moments, a good run, and no staged file left; a
member bind-mounted over the image's name, refused before anything is cut;
and a read-only output, refused as a plain run refuses it.

It runs on tmpfs, ext4 and FAT (FAT through FUSE where the kernel has none;
there the staged files have names from the start), each mounted fresh;
without root it runs on tmpfs alone, in /dev/shm, and without strace it is
skipped (status 77).

The Windows build runs under Wine, where no call can be made to fail from
outside: there an output held open by another program, which shares no
right to delete it, makes its removal or replacement fail, at each step
that can meet it.

    atomic_steps.py --program build/brelvantor
    atomic_steps.py --program brelvantor.exe --launcher wine --holder file_holder.exe
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from e2e_lib import (HEADER_WRITE_FAILED, IMAGE_WRITE_FAILED, DEPFILE_NOT_WRITTEN, SKIPPED, pattern,
                     say, scratch_folder, test_status)
from hole_file_systems import Unavailable, mounted, why_not

MIB = 1024 * 1024
OLD = {"out.bin": b"the image of an earlier run", "pack.h": b"// an earlier header\r\n",
       "deps.d": b"out.bin pack.h: list.txt\n"}
RUN = ["--atomic", "--depfile=deps.d", "list.txt", "out.bin", "pack.h"]


def lay_out(folder, member_bytes=3000):
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)
    names = ["a.bin", "b.bin"]
    for i, name in enumerate(names):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(pattern(member_bytes + i, i + 1))
    with open(os.path.join(folder, "list.txt"), "wb") as f:
        f.write(b"".join(n.encode() + b"\r\n" for n in names))
    for name, data in OLD.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def pack(program, folder, wrap=()):
    return subprocess.run(list(wrap) + program + RUN, cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=dict(os.environ, LC_ALL="C"))


def state(folder):
    """Each output's bytes (None where missing), and the staged files left."""
    outputs = {}
    for name in OLD:
        path = os.path.join(folder, name)
        outputs[name] = open(path, "rb").read() if os.path.exists(path) else None
    staged = sorted(n for n in os.listdir(folder) if n.startswith(".brelvantor-"))
    return outputs, staged


def consistent(outputs, new):
    """What a reader or a build tool may find: a header only beside the image
    and dependency file of its own run."""
    header = outputs["pack.h"]
    if header is None:
        return True
    if header == OLD["pack.h"]:
        return outputs["out.bin"] == OLD["out.bin"] and outputs["deps.d"] == OLD["deps.d"]
    return header == new["pack.h"] and all(outputs[n] == new[n] for n in new)


# Each step of putting the outputs in place, by the call that makes it and
# which of those calls it is; then what a failure of that call must print.
# A failed naming of the nameless file makes the staged file named some
# other way, so only the removals and the renames fail the run.
STEPS = [
    ("removing the earlier header", "unlink", 1, say(HEADER_WRITE_FAILED)),
    ("removing the earlier dependency file", "unlink", 2, say(DEPFILE_NOT_WRITTEN, b"deps.d")),
    ("naming the staged image", "linkat", 1, None),
    ("the image's rename", "rename", 1, say(IMAGE_WRITE_FAILED)),
    ("naming the staged dependency file", "linkat", 2, None),
    ("the dependency file's rename", "rename", 2, say(DEPFILE_NOT_WRITTEN, b"deps.d")),
    ("naming the staged header", "linkat", 3, None),
    ("the header's rename", "rename", 3, say(HEADER_WRITE_FAILED)),
]


def injected(call, when, fault):
    # LeakSanitizer can't run under ptrace; the rest of a sanitizer build can.
    return ["strace", "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
            "-e", "trace=" + call, "-e", "inject=%s:%s:when=%d" % (call, fault, when)]


def check_steps(program, folder, where, new, named_from_start, failures):
    for step, call, when, message in STEPS:
        if named_from_start and call == "linkat":
            continue
        for how in ("killed", "failing"):
            if how == "failing" and message is None:
                continue
            lay_out(folder)
            fault = "signal=KILL" if how == "killed" else "error=ENOSPC"
            result = pack(program, folder, injected(call, when, fault))
            outputs, staged = state(folder)
            label = "%s: %s at %s" % (where, how, step)
            if how == "killed" and result.returncode != -signal.SIGKILL and result.returncode != 137:
                failures.append("%s: status %d, not killed" % (label, result.returncode))
            if how == "failing":
                if result.returncode != 1:
                    failures.append("%s: status %d" % (label, result.returncode))
                if not result.stdout.endswith(message):
                    failures.append("%s: console ends %r" % (label, result.stdout[-80:]))
                if staged:
                    failures.append("%s: staged files left %r" % (label, staged))
            if not consistent(outputs, new):
                failures.append("%s: a header beside outputs it does not describe: %r"
                                % (label, {n: (v[:40] if v else v) for n, v in outputs.items()}))
            result = pack(program, folder)
            outputs, staged = state(folder)
            if result.returncode != 0 or outputs != new or staged:
                failures.append("%s: the next run gave status %d, %s, staged %r"
                                % (label, result.returncode,
                                   "outputs whole" if outputs == new else "outputs wrong", staged))


def check_random_kills(program, folder, where, new, failures):
    """Kills at random moments of runs long enough to be caught anywhere."""
    lay_out(folder, member_bytes=4 * MIB)
    started = time.monotonic()
    pack(program, folder)
    length = time.monotonic() - started
    lay_out(folder, member_bytes=4 * MIB)
    rng = random.Random(2027)
    for _ in range(50):
        process = subprocess.Popen(program + RUN, cwd=folder, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C"))
        time.sleep(rng.uniform(0, length * 1.2))
        process.send_signal(signal.SIGKILL)
        process.wait()
        outputs, _ = state(folder)
        big_new = None
        if outputs["pack.h"] is not None and outputs["pack.h"] != OLD["pack.h"]:
            big_new = outputs
        if big_new is not None and (outputs["out.bin"] is None or outputs["deps.d"] is None):
            failures.append("%s: a new header without its image or dependency file" % where)
    result = pack(program, folder)
    _, staged = state(folder)
    if result.returncode != 0 or staged:
        failures.append("%s: after 50 kills and a good run, status %d and staged files %r"
                        % (where, result.returncode, staged))


def check_read_only(program, folder, where, failures):
    """A read-only output is refused under --atomic exactly as without it,
    with the same console and status, and is left as it was. Run as an
    ordinary user, for whom read-only means what it says."""
    as_user = []
    if os.geteuid() == 0:
        as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        os.chmod(folder, 0o777)
    for output in OLD:
        results = []
        for options in (["--depfile=deps.d"], ["--atomic", "--depfile=deps.d"]):
            lay_out(folder)
            if as_user:
                for name in os.listdir(folder):
                    os.chown(os.path.join(folder, name), 65534, 65534)
            os.chmod(os.path.join(folder, output), 0o444)
            result = subprocess.run(as_user + program + options
                                    + ["list.txt", "out.bin", "pack.h"], cwd=folder,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    env=dict(os.environ, LC_ALL="C"))
            outputs, staged = state(folder)
            results.append((result.returncode, result.stdout))
            if outputs[output] != OLD[output]:
                failures.append("%s: read-only %s replaced (%s)" % (where, output, options))
            if staged:
                failures.append("%s: staged files left %r" % (where, staged))
        if results[0] != results[1] or results[1][0] != 1:
            failures.append("%s: read-only %s: plain run %r, --atomic %r"
                            % (where, output, results[0], results[1]))


def check_bind_mount(program, folder, where, failures):
    """A member mounted over an output's name (a bind mount) is that
    output: refused before anything is cut."""
    if os.geteuid() != 0:
        return
    lay_out(folder)
    target = os.path.join(folder, "out.bin")
    if subprocess.run(["mount", "--bind", os.path.join(folder, "a.bin"), target],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("SKIP %s: no bind mount" % where)
        return
    try:
        before = open(os.path.join(folder, "a.bin"), "rb").read()
        result = pack(program, folder)
        after = open(os.path.join(folder, "a.bin"), "rb").read()
    finally:
        subprocess.run(["umount", target])
    outputs, _ = state(folder)
    if result.returncode != 1 or after != before or outputs != OLD:
        failures.append("%s: a member bind-mounted as the image: status %d, member %s, outputs %s"
                        % (where, result.returncode, "kept" if after == before else "changed",
                           "kept" if outputs == OLD else "changed"))


def expected_outputs(program, folder):
    """The outputs of a whole run, to compare the runs after a stop with."""
    lay_out(folder)
    result = pack(program, folder)
    if result.returncode != 0:
        raise SystemExit("a plain --atomic run failed: %r" % result.stdout)
    outputs, _ = state(folder)
    return outputs


# What a held output's removal or replacement leaves, by the output held:
# the message, then the outputs that must stand as they were before the run
# (the others are gone).
HELD = [
    ("pack.h", say(HEADER_WRITE_FAILED), ("out.bin", "pack.h", "deps.d")),
    ("deps.d", say(DEPFILE_NOT_WRITTEN, b"deps.d"), ("out.bin", "deps.d")),
    ("out.bin", say(IMAGE_WRITE_FAILED), ("out.bin",)),
]


def check_held(program, holder, folder, new, failures):
    for held, message, kept in HELD:
        lay_out(folder)
        label = "Windows: %s held open" % held
        holding = subprocess.Popen(holder + [held], cwd=folder, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            if holding.stdout.readline() != b"held\r\n" and holding.returncode is None:
                failures.append("%s: the holder did not hold it" % label)
                continue
            result = pack(program, folder)
        finally:
            holding.stdin.close()
            holding.wait()
        outputs, staged = state(folder)
        console = result.stdout.replace(b"\r\n", b"\n")
        if result.returncode != 1 or not console.endswith(message):
            failures.append("%s: status %d, console ends %r"
                            % (label, result.returncode, console[-80:]))
        expected = {name: OLD[name] if name in kept else None for name in OLD}
        if outputs != expected or staged:
            failures.append("%s: left %r, staged %r" % (
                label, {n: (v[:40] if v else v) for n, v in outputs.items()}, staged))
        result = pack(program, folder)
        outputs, staged = state(folder)
        if result.returncode != 0 or outputs != new or staged:
            failures.append("%s: the next run gave status %d, staged %r"
                            % (label, result.returncode, staged))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--launcher", default="", help="what runs a Windows program (wine)")
    parser.add_argument("--holder", help="the Windows program that holds a file open")
    options = parser.parse_args()
    launcher = options.launcher.split()
    program = launcher + [os.path.abspath(options.program)]
    if options.holder:
        with tempfile.TemporaryDirectory(prefix="brelvantor-atomic-") as folder:
            failures = []
            check_held(program, launcher + [os.path.abspath(options.holder)], folder,
                       expected_outputs(program, folder), failures)
            print("Windows: done")
            return test_status(failures)
    if not shutil.which("strace"):
        print("SKIP: strace is missing (Debian: strace)")
        return SKIPPED
    failures = []
    with scratch_folder("brelvantor-atomic-") as scratch:
        kinds = [("tmpfs", 256 * MIB), ("ext4", 256 * MIB), ("vfat", 256 * MIB)]
        for kind, size in kinds:
            reason = why_not(kind)
            if reason:
                print("SKIP %s: %s" % (kind, reason))
                if kind == "tmpfs" and os.path.isdir("/dev/shm"):
                    with tempfile.TemporaryDirectory(dir="/dev/shm") as folder:
                        run_all(program, folder, "tmpfs (/dev/shm)", False, failures)
                continue
            try:
                with mounted(scratch, kind, size) as folder:
                    work = os.path.join(folder, "work")
                    os.mkdir(work)
                    run_all(program, work, kind, kind == "vfat", failures)
            except Unavailable as e:
                print("SKIP %s: %s" % (kind, e))
    return test_status(failures)


def run_all(program, folder, where, named_from_start, failures):
    new = expected_outputs(program, folder)
    check_steps(program, folder, where, new, named_from_start, failures)
    check_random_kills(program, folder, where, new, failures)
    check_bind_mount(program, folder, where, failures)
    if where != "vfat" and shutil.which("setpriv"):
        check_read_only(program, folder, where, failures)
    print("%s: done" % where)


if __name__ == "__main__":
    sys.exit(main())
