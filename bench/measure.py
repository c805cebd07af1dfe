#!/usr/bin/env python3
"""Measures Brelvantor against a plain copy and writes the figures as JSON
(docs/performance.json), from which bench/report.py writes the report.

For each file system, data set and base size, hyperfine times the tool and
`xargs cat` of the same members to a file on the same file system, side by
side; the ratio of their medians is the figure that counts. The data sets are
made on tmpfs and, when run as root, also on ext4, on an XFS file system made
with reflink and on a btrfs file system, each in an image file on tmpfs
mounted through a loop device: on XFS and btrfs the kernel can share a
member's blocks with the image instead of copying them. Where the padding
covers whole blocks of the file system the image has holes, so the disk
blocks the image takes are set beside the members' own. GNU time gives the
peak resident memory of the packer and of brelvantor-inspect.

    bench/measure.py [--program build/bench/brelvantor] [--runs 10]
                     [--rounds 3] [--cpu N] [--quick]
                     [--filesystems tmpfs,ext4,xfs,btrfs] [--no-million]
                     [--sets tiny,small,small100k,small1m,large]
    bench/measure.py --manifest-rows [--output FILE]

--manifest-rows measures only the manifest's rows, on tmpfs: the packer with
--manifest beside the same run without it and `openssl dgst -sha256` over
the members, and `check --manifest` beside `openssl dgst -sha256` over the
image, unpinned (the hashes run on the machine's other processors), and the
packer's peak memory with --manifest; it writes them to --output
(build/bench/manifest-rows.json by default), not to the report's figures.
"""
import argparse
import contextlib
import json
import os
import platform
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from settings import (CHECK_MANIFEST_BOUND, FILESYSTEMS, GIB, INSPECT_COMMANDS, LARGE_BASES,
                      LOOP_FS_BYTES, MANIFEST_BASE, MANIFEST_SETS, MB, MEMORY_BASES,
                      MEMORY_MARGIN, MIB, MILLION_MEMORY, ROOT, Results, SETS, SMALL_BASE,
                      TIMED_SETS, TINY_BASES, TINY_BOUND_BASE, manifest_bounds)


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def build(program):
    """The packer and brelvantor-inspect beside it."""
    if program:
        program = os.path.abspath(program)
        return program, os.path.join(os.path.dirname(program), "brelvantor-inspect")
    folder = os.path.join(ROOT, "build", "bench")
    run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DBRELVANTOR_BUILD_TESTS=OFF"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", folder, "--target", "brelvantor", "brelvantor-inspect"],
        stdout=subprocess.DEVNULL)
    return os.path.join(folder, "brelvantor"), os.path.join(folder, "brelvantor-inspect")


def scratch_folder():
    """On tmpfs where there is one, so the disk's speed doesn't blur the
    comparison; the loop file systems' images live there too."""
    for candidate in ("/dev/shm", os.environ.get("TMPDIR", ""), "/tmp"):
        if candidate and os.path.isdir(candidate) and os.access(candidate, os.W_OK):
            return tempfile.mkdtemp(prefix="brelvantor-bench-", dir=candidate)
    return tempfile.mkdtemp(prefix="brelvantor-bench-")


def make_set(folder, name):
    count, smallest, largest = SETS[name]
    generator = random.Random(20261222)
    os.makedirs(os.path.join(folder, name))
    names = []
    total = 0
    block = os.urandom(MIB)
    for i in range(count):
        size = generator.randint(smallest, largest)
        # A thousand members a folder, as a large set would be laid out; the
        # colliding set has each file name once in folder a, then in b.
        number = i % (count // 2) if name == "colliding40k" else i
        side = ("a" if i < count // 2 else "b") if name == "colliding40k" else ""
        path = os.path.join(name, side, "d%04d" % (number // 1000), "m%07d.bin" % number)
        if number % 1000 == 0:
            os.makedirs(os.path.join(folder, os.path.dirname(path)))
        with open(os.path.join(folder, path), "wb") as f:
            left = size
            offset = i * 7919 % MIB
            while left > 0:
                piece = block[offset:offset + left]
                f.write(piece)
                left -= len(piece)
                offset = 0
        names.append(path)
        total += size
    # The tool's list in the usual CR LF; xargs gets the same names in LF.
    with open(os.path.join(folder, name + ".txt"), "w", newline="") as f:
        f.write("\r\n".join(names) + "\r\n")
    with open(os.path.join(folder, name + ".names"), "w") as f:
        f.write("\n".join(names) + "\n")
    return {"names": names, "bytes": total}


def disk_blocks(folder, names):
    """512-byte blocks the files take once written out."""
    run(["sync", "-f", folder])
    return sum(os.stat(os.path.join(folder, name)).st_blocks for name in names)


def remove_set(folder, name):
    shutil.rmtree(os.path.join(folder, name), ignore_errors=True)
    for leftover in (name + ".txt", name + ".names", "image.bin", "image.h", "cat.out",
                     "index.h"):
        with contextlib.suppress(FileNotFoundError):
            os.unlink(os.path.join(folder, leftover))


def check_image(folder, names, base):
    """A fast copy that is wrong measures nothing: the image the timed runs
    left must be every member, zero-padded to whole blocks, byte for byte."""
    chunk = 4 * MIB
    with open(os.path.join(folder, "image.bin"), "rb") as image:
        for name in names:
            with open(os.path.join(folder, name), "rb") as member:
                size = 0
                while True:
                    expected = member.read(chunk)
                    if not expected:
                        break
                    if image.read(len(expected)) != expected:
                        sys.exit("the image differs from %s at base size %d" % (name, base))
                    size += len(expected)
            padding = -size % base
            if image.read(padding) != bytes(padding):
                sys.exit("the padding after %s is not zeros at base size %d" % (name, base))
        if image.read(1):
            sys.exit("the image is longer than its members at base size %d" % base)


def quietest_cpu():
    """The processor that was idle the most over two seconds (leaving out
    the first, which takes most interrupts): other work on the machine
    disturbs the figures least there."""
    def idle_times():
        idle = {}
        with open("/proc/stat") as f:
            for line in f:
                fields = line.split()
                if fields[0].startswith("cpu") and fields[0] != "cpu":
                    idle[int(fields[0][3:])] = int(fields[4]) + int(fields[5])
        return idle
    try:
        before = idle_times()
        time.sleep(2)
        after = idle_times()
    except (OSError, ValueError, IndexError):
        return (os.cpu_count() or 1) - 1
    allowed = os.sched_getaffinity(0)
    candidates = [cpu for cpu in after if cpu in before and cpu in allowed and cpu != 0]
    if not candidates:
        return (os.cpu_count() or 1) - 1
    return max(candidates, key=lambda cpu: after[cpu] - before[cpu])


def time_pair(folder, program, set_name, base, options, fresh=False):
    """Medians (seconds) of cat and of the tool on the same members. Each
    round is one hyperfine run of both, side by side; the rounds alternate
    which goes first, so that a machine that speeds up or slows down over
    the minutes favours neither. Both run through sh and are pinned to the
    same processor, which keeps the scheduler out of the figures. Before
    every timed run the file system's dirty pages are written out, so that
    neither command pays for the other's writeback. With `fresh`, both
    outputs are deleted before every run as well, so that each is a new file
    rather than one cut to length 0 (which ext4 writes back at its close)."""
    export = os.path.join(folder, "hyperfine.json")
    pin = "taskset -c %d " % options.cpu if options.cpu is not None else ""
    cat = "%ssh -c 'xargs cat < %s.names > cat.out'" % (pin, set_name)
    tool = "%ssh -c '%s %s.txt image.bin image.h %d'" % (pin, program, set_name, base)
    # One untimed run of each tells how long the pair takes: commands of
    # several seconds get fewer runs, so that the whole benchmark ends within
    # the hour; their spread is small beside their length.
    slowest = 0.0
    for command in (cat, tool):
        started = time.monotonic()
        run(["sh", "-c", command], cwd=folder, stdout=subprocess.DEVNULL)
        slowest = max(slowest, time.monotonic() - started)
    warmup, runs = (2, options.runs) if slowest <= 2.0 else (1, max(3, options.runs // 2))
    times = {cat: [], tool: []}
    for round_number in range(options.rounds):
        order = [cat, tool] if round_number % 2 == 0 else [tool, cat]
        # One preparation per command, in the commands' order: each new run
        # deletes only its own command's output.
        outputs = {cat: "cat.out", tool: "image.bin"}
        prepares = []
        for command in order:
            prepares += ["--prepare", "sh -c 'rm -f %s; sync -f .'" % outputs[command]
                         if fresh else "sync -f ."]
        run(["hyperfine", "-N", "--style", "none", "--warmup", str(warmup), "--runs", str(runs)]
            + prepares + ["--output", "null", "--export-json", export] + order,
            cwd=folder, stdout=subprocess.DEVNULL)
        with open(export) as f:
            for result in json.load(f)["results"]:
                times[result["command"]] += result["times"]
    return statistics.median(times[cat]), statistics.median(times[tool]), len(times[tool])


def measure_names(fs, folder, program, options, results):
    """The define-name check: the time of 40,000 members whose names collide
    in pairs against 40,000 without, each beside cat; and the peak memory of
    a million members' names."""
    for set_name in ("distinct40k", "colliding40k"):
        made = make_set(folder, set_name)
        cat_s, tool_s, samples = time_pair(folder, program, set_name, SMALL_BASE, options)
        check_image(folder, made["names"], SMALL_BASE)
        results.names.append({"fs": fs, "set": set_name, "cat": cat_s, "tool": tool_s,
                              "samples": samples})
        print("%-6s %-12s: cat %.4f s, brelvantor %.4f s" % (fs, set_name, cat_s, tool_s),
              flush=True)
        remove_set(folder, set_name)
    make_set(folder, "names1m")
    kib = peak_memory_kib(folder, program, "names1m", SMALL_BASE)
    results.names.append({"fs": fs, "set": "names1m", "kib": kib})
    print("peak memory %s names1m: %d KiB" % (fs, kib), flush=True)
    remove_set(folder, "names1m")


def peak_memory_kib(folder, program, set_name, base):
    return command_memory_kib(folder, [program, set_name + ".txt", "image.bin", "image.h",
                                       str(base)])


def measure_depfile_memory(fs, folder, program, set_name, names, results):
    """The packer's peak memory when it also writes a dependency file, which
    keeps every prerequisite's path until the run is complete: against the
    bytes those paths take, each with its terminator."""
    kib = command_memory_kib(folder, [program, "--depfile", "image.d", set_name + ".txt",
                                      "image.bin", "image.h", str(SMALL_BASE)])
    os.unlink(os.path.join(folder, "image.d"))
    paths = [set_name + ".txt"] + names
    name_bytes = sum(len(path.encode()) + 1 for path in paths)
    results.depfile_memory.append({"fs": fs, "set": set_name, "base": SMALL_BASE, "kib": kib,
                                   "name_bytes": name_bytes})
    print("peak memory %s %s base %d with a dependency file: %d KiB (names %d KiB)"
          % (fs, set_name, SMALL_BASE, kib, name_bytes // 1024), flush=True)


def command_memory_kib(folder, command):
    result = run(["/usr/bin/time", "-f", "%M"] + command, cwd=folder, stdout=subprocess.DEVNULL,
                 stderr=subprocess.PIPE)
    return int(result.stderr.decode().strip().splitlines()[-1])


def memory_available():
    """Bytes that can still go to tmpfs: the smaller of what the kernel
    says is available and what /dev/shm has free."""
    available = 0
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                available = int(line.split()[1]) * 1024
    return min(available, shutil.disk_usage("/dev/shm").free)


def machine():
    model = "unknown processor"
    with contextlib.suppress(OSError):
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    memory = ""
    with contextlib.suppress(OSError):
        with open("/proc/meminfo") as f:
            memory = "%.0f GiB" % (int(f.readline().split()[1]) / 1024 / 1024)
    return "%s, %d cores, %s memory, %s %s" % (model, os.cpu_count() or 0, memory,
                                             platform.system(), platform.release())


def load_average():
    return "%.1f, %.1f, %.1f" % os.getloadavg()


def version(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.stdout.splitlines()[0].strip() if result.stdout else "unknown"


@contextlib.contextmanager
def loop_filesystem(scratch, kind):
    """A fresh file system of the kind, mounted on a folder in the scratch
    folder, from an image file there. Whatever happens inside, it is
    unmounted, its loop device let go and its image deleted."""
    image = os.path.join(scratch, kind + ".img")
    mountpoint = os.path.join(scratch, kind)
    device = None
    mounted = False
    os.mkdir(mountpoint)
    try:
        with open(image, "wb") as f:
            f.truncate(LOOP_FS_BYTES)
        device = run(["losetup", "--find", "--show", image], stdout=subprocess.PIPE,
                     text=True).stdout.strip()
        if kind == "xfs":
            run(["mkfs.xfs", "-q", "-f", "-m", "reflink=1", device], stdout=subprocess.DEVNULL)
        elif kind == "ext4":
            run(["mkfs.ext4", "-q", "-F", device], stdout=subprocess.DEVNULL)
        else:
            run(["mkfs.btrfs", "-q", "-f", device], stdout=subprocess.DEVNULL)
        run(["mount", device, mountpoint])
        mounted = True
        yield mountpoint
    finally:
        if mounted:
            unmount(mountpoint)
        if device:
            subprocess.run(["losetup", "-d", device])
        with contextlib.suppress(FileNotFoundError):
            os.unlink(image)
        if not os.path.ismount(mountpoint):
            with contextlib.suppress(OSError):
                os.rmdir(mountpoint)


def unmount(mountpoint):
    # A child killed by an interruption may take a moment to let go of it.
    for _ in range(10):
        if subprocess.run(["umount", mountpoint]).returncode == 0:
            return
        time.sleep(1)
    subprocess.run(["umount", "--lazy", mountpoint])


def can_mount_loop():
    if os.geteuid() != 0:
        return "the benchmark did not run as root"
    for tool in ("losetup", "mount", "umount", "mkfs.ext4", "mkfs.xfs", "mkfs.btrfs"):
        if not shutil.which(tool):
            return ("%s is missing (Debian packages util-linux, mount, e2fsprogs, xfsprogs, "
                    "btrfs-progs)" % tool)
    return None


def measure_filesystem(fs, folder, programs, options, results, sets, with_4g=False):
    program, inspect = programs
    print("== %s in %s" % (fs, folder), flush=True)
    for set_name in sets:
        made = make_set(folder, set_name)
        bases = {"large": LARGE_BASES, "tiny": TINY_BASES}.get(set_name, [SMALL_BASE])
        if options.quick and set_name == "large":
            bases = bases[2:4]
        member_blocks = disk_blocks(folder, made["names"]) if set_name == "tiny" else None
        for base in bases:
            # ext4 writes a file cut to length 0 back at its close: beside
            # the usual row, whose outputs are replaced, one whose outputs
            # are new files.
            for fresh in ([False, True] if set_name == "tiny" and base == TINY_BOUND_BASE
                          else [False]):
                cat_s, tool_s, samples = time_pair(folder, program, set_name, base, options,
                                                   fresh)
                check_image(folder, made["names"], base)
                row = {"fs": fs, "set": set_name, "count": SETS[set_name][0],
                       "bytes": made["bytes"], "base": base, "cat": cat_s, "tool": tool_s,
                       "samples": samples, "fresh": fresh}
                if member_blocks is not None:
                    row["member_blocks"] = member_blocks
                    row["image_blocks"] = disk_blocks(folder, ["image.bin"])
                    row["cat_blocks"] = disk_blocks(folder, ["cat.out"])
                results.rows.append(row)
                print("%-6s %-9s base %7d%s: cat %.4f s, brelvantor %.4f s, ratio %.3f%s"
                      % (fs, set_name, base, " (new outputs)" if fresh else "", cat_s, tool_s,
                         tool_s / cat_s, "" if member_blocks is None else
                         ", disk blocks %.2f of the members'" % (row["image_blocks"]
                                                                  / member_blocks)),
                      flush=True)
        memory_bases = {"large": MEMORY_BASES if fs == "tmpfs" else [2048, 4096],
                        "tiny": TINY_BASES}.get(set_name, [SMALL_BASE])
        for base in memory_bases:
            kib = peak_memory_kib(folder, program, set_name, base)
            results.memory.append((fs, set_name, base, "brelvantor", kib))
            print("peak memory %s %s base %d: %d KiB" % (fs, set_name, base, kib), flush=True)
        if set_name in ("small100k", "small1m") and fs == "tmpfs":
            measure_depfile_memory(fs, folder, program, set_name, made["names"], results)
        if set_name in ("small100k", "small1m"):
            measure_inspect(fs, folder, inspect, set_name, results, options.cpu)
        remove_set(folder, set_name)
    if with_4g:
        count, _, largest = SETS["large4g"]
        # The members, the tool's image and cat's copy are all in memory at once.
        need = 3 * count * (largest + 8 * MB) // 2 + MEMORY_MARGIN
        have = memory_available()
        if have < need:
            results.notes.append(
                "The 4 GiB set was not measured: it needs about %.1f GiB of memory for its "
                "members, the image and cat's copy on tmpfs with room to spare, and /dev/shm "
                "and the machine's available memory left only %.1f GiB." % (need / GIB, have / GIB))
            print("skipping the 4 GiB set: %.1f GiB free, %.1f GiB needed" % (have / GIB, need / GIB))
            return
        results.notes.append(
            "Before the 4 GiB set, %.1f GiB were free for tmpfs (it needs about %.1f GiB with "
            "room to spare)." % (have / GIB, need / GIB))
        made = make_set(folder, "large4g")
        try:
            cat_s, tool_s, samples = time_pair(folder, program, "large4g", SMALL_BASE, options)
            check_image(folder, made["names"], SMALL_BASE)
        finally:
            remove_set(folder, "large4g")
        results.rows.append({"fs": fs, "set": "large4g", "count": count, "bytes": made["bytes"],
                             "base": SMALL_BASE, "cat": cat_s, "tool": tool_s,
                             "samples": samples})
        print("%-6s large4g   base %6d: cat %.4f s, brelvantor %.4f s, ratio %.3f"
              % (fs, SMALL_BASE, cat_s, tool_s, tool_s / cat_s), flush=True)


def measure_inspect(fs, folder, inspect, set_name, results, cpu):
    """brelvantor-inspect on the image the packer left (base size 2048): the
    median of five runs of each command, pinned to the packer's processor as
    its runs are (three unpinned runs let a busy machine move a growth figure
    by half), and its peak memory."""
    pin = ["taskset", "-c", str(cpu)] if cpu is not None else []
    for name, arguments in INSPECT_COMMANDS.items():
        times = []
        for _ in range(5):
            with contextlib.suppress(FileNotFoundError):
                os.unlink(os.path.join(folder, "index.h"))
            started = time.monotonic()
            run(pin + [inspect] + arguments, cwd=folder, stdout=subprocess.DEVNULL)
            times.append(time.monotonic() - started)
        with contextlib.suppress(FileNotFoundError):
            os.unlink(os.path.join(folder, "index.h"))
        kib = command_memory_kib(folder, [inspect] + arguments)
        results.inspect.append({"fs": fs, "set": set_name, "command": name,
                                "seconds": statistics.median(times), "kib": kib})
        print("inspect %s %s %s: %.3f s, %d KiB" % (fs, set_name, name,
                                                    statistics.median(times), kib), flush=True)


def time_side_by_side(folder, commands, options):
    """Medians (seconds) of `commands`, run side by side by hyperfine in
    rounds that alternate their order, each through sh, after the file
    system's dirty pages are written out."""
    export = os.path.join(folder, "hyperfine.json")
    times = {command: [] for command in commands}
    for round_number in range(options.rounds):
        order = list(commands) if round_number % 2 == 0 else list(reversed(commands))
        shell = ["sh -c '%s'" % command for command in order]
        run(["hyperfine", "-N", "--style", "none", "--warmup", "1", "--runs", str(options.runs)]
            + [arg for _ in order for arg in ("--prepare", "sync -f .")]
            + ["--output", "null", "--export-json", export] + shell,
            cwd=folder, stdout=subprocess.DEVNULL)
        with open(export) as f:
            for command, result in zip(order, json.load(f)["results"]):
                times[command] += result["times"]
    return [statistics.median(times[command]) for command in commands]


def measure_manifest_rows(folder, programs, options):
    """The manifest's rows on tmpfs (see the module's text)."""
    program, inspect = programs
    processors = len(os.sched_getaffinity(0))
    rows = []
    for set_name in MANIFEST_SETS:
        made = make_set(folder, set_name)
        try:
            plain = "%s -q %s.txt image.bin image.h %d" % (program, set_name, MANIFEST_BASE)
            with_manifest = "%s -q --manifest=image.json %s.txt image.bin image.h %d" % (
                program, set_name, MANIFEST_BASE)
            digest = "xargs openssl dgst -sha256 < %s.names > /dev/null" % set_name
            plain_s, manifest_s, digest_s = time_side_by_side(
                folder, [plain, with_manifest, digest], options)
            check_image(folder, made["names"], MANIFEST_BASE)
            ratio_bound, pass_bound = manifest_bounds(set_name, processors)
            row = {"set": set_name, "count": SETS[set_name][0], "bytes": made["bytes"],
                   "base": MANIFEST_BASE, "plain": plain_s, "manifest": manifest_s,
                   "openssl": digest_s, "processors": processors,
                   "ratio_bound": ratio_bound, "pass_bound": pass_bound,
                   "manifest_kib": command_memory_kib(folder, with_manifest.split()),
                   "plain_kib": command_memory_kib(folder, plain.split())}
            if set_name == "large":
                checking = "%s check --manifest=image.json image.bin" % inspect
                digest_image = "openssl dgst -sha256 image.bin > /dev/null"
                row["check"], row["openssl_image"] = time_side_by_side(
                    folder, [checking, digest_image], options)
                row["check_bound"] = CHECK_MANIFEST_BOUND
            rows.append(row)
            print("tmpfs %-9s base %d: without %.4f s, --manifest %.4f s (%.3f), openssl over "
                  "the members %.4f s; peak memory %d KiB against %d KiB"
                  % (set_name, MANIFEST_BASE, plain_s, manifest_s, manifest_s / plain_s,
                     digest_s, row["manifest_kib"], row["plain_kib"]), flush=True)
            if "check" in row:
                print("tmpfs %-9s check --manifest %.4f s, openssl over the image %.4f s (%.3f)"
                      % (set_name, row["check"], row["openssl_image"],
                         row["check"] / row["openssl_image"]), flush=True)
        finally:
            remove_set(folder, set_name)
            with contextlib.suppress(FileNotFoundError):
                os.unlink(os.path.join(folder, "image.json"))
    return rows


def git_commit():
    result = subprocess.run(["git", "-C", ROOT, "describe", "--always"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    described = result.stdout.strip()
    if not described:
        return "unknown"
    # The report of a run before, not yet committed, changes nothing that
    # is measured.
    changed = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no",
                              "--", ".", ":(exclude)docs/performance.*"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return described + ("-dirty" if changed.stdout.strip() else "")


def stop_on_signal(number, frame):
    # Turned into an exception so that every finally block runs and no
    # file system stays mounted.
    raise SystemExit(128 + number)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", help="a built brelvantor; by default a Release build is made")
    parser.add_argument("--runs", type=int, default=10, help="timed runs per round")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cpu", type=int, help="the processor to pin to; by default the quietest")
    parser.add_argument("--quick", action="store_true",
                        help="a sanity run: fewer base sizes, no 4 GiB or million set")
    parser.add_argument("--filesystems", default=",".join(FILESYSTEMS),
                        help="which of %s to measure on" % ",".join(FILESYSTEMS))
    parser.add_argument("--no-million", action="store_true",
                        help="leave out the 1,000,000 members (several minutes)")
    parser.add_argument("--sets", default=",".join(TIMED_SETS),
                        help="which of %s to measure (the others' rows are left out)"
                        % ",".join(TIMED_SETS))
    parser.add_argument("--names-only", action="store_true",
                        help="only the define-name check's rows, on tmpfs")
    parser.add_argument("--manifest-rows", action="store_true",
                        help="measure only the manifest's rows, on tmpfs")
    parser.add_argument("--output")
    options = parser.parse_args()
    if options.output is None:
        options.output = (os.path.join(ROOT, "build", "bench", "manifest-rows.json")
                          if options.manifest_rows
                          else os.path.join(ROOT, "docs", "performance.json"))
    for tool in ("hyperfine", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit("%s is needed (Debian packages hyperfine and time)" % tool)
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)

    programs = build(options.program)
    if options.manifest_rows:
        for tool in ("openssl",):
            if not shutil.which(tool):
                sys.exit("%s is needed (Debian package openssl)" % tool)
        scratch = scratch_folder()
        try:
            started = load_average()
            rows = measure_manifest_rows(scratch, programs, options)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        figures = {"context": {"machine": machine(), "commit": git_commit(),
                               "load_start": started, "load_end": load_average(),
                               "date": time.strftime("%Y-%m-%d %H:%M", time.gmtime()),
                               "openssl": version(["openssl", "version"])},
                   "options": {"runs": options.runs, "rounds": options.rounds},
                   "manifest_rows": rows}
        os.makedirs(os.path.dirname(os.path.abspath(options.output)), exist_ok=True)
        with open(options.output, "w") as f:
            json.dump(figures, f, indent=1)
        print("wrote %s" % options.output)
        return 0
    filesystems = [fs for fs in options.filesystems.split(",") if fs]
    chosen = [name for name in options.sets.split(",") if name]
    for name in chosen:
        if name not in TIMED_SETS:
            sys.exit("unknown set %s: choose from %s" % (name, ",".join(TIMED_SETS)))
    for fs in filesystems:
        if fs not in FILESYSTEMS:
            sys.exit("unknown file system %s: choose from %s" % (fs, ",".join(FILESYSTEMS)))
    if options.cpu is None and shutil.which("taskset"):
        options.cpu = quietest_cpu()
    context = {"machine": machine(), "load_start": load_average(), "commit": git_commit(),
               "date": time.strftime("%Y-%m-%d", time.gmtime()),
               "started": time.strftime("%H:%M", time.gmtime()),
               "hyperfine": version(["hyperfine", "--version"]),
               "cat": version(["cat", "--version"]),
               "kernel_copy": "kernel %s" % platform.release()}
    results = Results()
    skipped = can_mount_loop()
    scratch = scratch_folder()
    try:
        tmpfs = os.path.join(scratch, "tmpfs")
        os.mkdir(tmpfs)
        # The million members fit only in memory, on tmpfs: on the loop file
        # systems, which are image files on tmpfs, they would need the room
        # twice over.
        million = ([] if options.quick or options.no_million or options.names_only
                   or "small1m" not in chosen else ["small1m"])
        # A page per member and per block of the image, cat's copy, and the
        # folders: about 10 GiB in all.
        if million and memory_available() < MILLION_MEMORY:
            results.notes.append(
                "The 1,000,000 members were not measured: they need about %.0f GiB of memory "
                "on tmpfs, and only %.1f GiB was available." % (MILLION_MEMORY / GIB,
                                                                memory_available() / GIB))
            million = []
        if "tmpfs" in filesystems:
            measure_names("tmpfs", tmpfs, programs[0], options, results)
        if options.names_only:
            skipped = "only the define-name check was measured"
        elif "tmpfs" in filesystems:
            measure_filesystem("tmpfs", tmpfs, programs, options, results,
                               [name for name in ["tiny", "small", "small100k"] + million
                                + ["large"] if name in chosen],
                               with_4g=not options.quick and "large" in chosen)
        if not skipped:
            for kind in [fs for fs in filesystems if fs != "tmpfs"]:
                with loop_filesystem(scratch, kind) as mountpoint:
                    measure_filesystem(kind, mountpoint, programs, options, results,
                                       [name for name in ["tiny", "small", "small100k", "large"]
                                        if name in chosen])
        context["load_end"] = load_average()
        context["ended"] = time.strftime("%H:%M", time.gmtime())
        context["skipped"] = skipped
    finally:
        # Nothing mounted is left inside by now; never delete through a mount.
        if not any(os.path.ismount(os.path.join(scratch, entry)) for entry in os.listdir(scratch)):
            shutil.rmtree(scratch, ignore_errors=True)
        else:
            print("left %s in place: something is still mounted in it" % scratch, file=sys.stderr)

    figures = {"context": context,
               "options": {"runs": options.runs, "rounds": options.rounds, "cpu": options.cpu,
                           "quick": options.quick},
               "rows": results.rows, "memory": results.memory,
               "depfile_memory": results.depfile_memory, "inspect": results.inspect,
               "names": results.names, "notes": results.notes}
    os.makedirs(os.path.dirname(os.path.abspath(options.output)), exist_ok=True)
    with open(options.output, "w") as f:
        json.dump(figures, f, indent=1)
    print("wrote %s" % options.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
