#!/usr/bin/env python3
"""Measures Brelvantor against a plain copy and writes docs/performance.md.

For each file system, data set and base size, hyperfine times the tool and
`xargs cat` of the same members to a file on the same file system, side by
side; the ratio of their medians is the figure that counts. The data sets are
made on tmpfs and, when run as root, also on ext4, on an XFS file system made
with reflink and on a btrfs file system, each in an image file on tmpfs
mounted through a loop device: on XFS and btrfs the kernel can share a
member's blocks with the image instead of copying them. Where the padding
covers whole blocks of the file system the image has holes, so the disk
blocks the image takes are set beside the members' own. GNU time gives the
peak resident memory of the packer and of brelvantor-inspect, and gnuplot
draws the ratios against base size.

    bench/run_benchmark.py [--program build/bench/brelvantor] [--runs 10]
                           [--rounds 3] [--cpu N] [--quick]
                           [--filesystems tmpfs,ext4,xfs,btrfs] [--no-million]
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

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1024 * 1024
GIB = 1024 * MIB
MB = 1000 * 1000

# name: member count, smallest and largest member (bytes)
SETS = {
    "large": (64, 8 * MB, 24 * MB),
    "small": (10000, 1, 4000),
    "small100k": (100000, 1, 4000),
    "large4g": (256, 8 * MB, 24 * MB),
    # Members much smaller than a large base size: the work is the padding.
    "tiny": (10000, 1024, 1024),
    "small1m": (1000000, 1, 4000),
}
TINY_BASES = [2048, 65536, 1048576]
# The bound on time and on disk blocks for the tiny members at this base.
TINY_BOUND_BASE = 65536
TINY_TIME_BOUND = 2.0
TINY_BLOCKS_BOUND = 1.2
INSPECT_MEMORY_BOUND_KIB = 64 * 1024
FILESYSTEMS = ["tmpfs", "ext4", "xfs", "btrfs"]
LARGE_BASES = [1, 512, 2048, 4096, 65536]
SMALL_BASE = 2048
MEMORY_BASES = [1, 512, 2048, 4096, 65536, MIB, 4 * MIB]
# The loop file systems are sparse image files on tmpfs: this is only their
# most, what they take is what has been written to them.
LOOP_FS_BYTES = 6 * GIB
# Room the 4 GiB set must leave in memory: the machine has no other place
# for tmpfs pages and other people's work runs on it too.
MEMORY_MARGIN = 3 * GIB
GROWTH_BOUND = 11.0
MILLION_MEMORY = 12 * GIB


def ratio_bound(fs, set_name, base):
    """The median ratio a row must stay within, or None where none is set."""
    if set_name == "tiny":
        if base == TINY_BOUND_BASE and fs in ("tmpfs", "ext4"):
            return TINY_TIME_BOUND
        return None
    if fs == "tmpfs":
        if set_name == "large":
            return 1.02
        if set_name in ("small", "small100k") and base == SMALL_BASE:
            return 1.00
        return None
    if set_name == "large" and fs in ("xfs", "btrfs"):
        if base == 2048:
            return 0.65
        if base in (4096, 65536):
            return 0.05
    return None


def memory_bound_kib(base):
    return 16 * 1024 if base <= MIB else base // 1024 + 16 * 1024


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
        # A thousand members a folder, as a large set would be laid out.
        path = os.path.join(name, "d%04d" % (i // 1000), "m%07d.bin" % i)
        if i % 1000 == 0:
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


def peak_memory_kib(folder, program, set_name, base):
    return command_memory_kib(folder, [program, set_name + ".txt", "image.bin", "image.h",
                                       str(base)])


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


class Results:
    def __init__(self):
        self.rows = []      # dicts: fs, set, count, bytes, base, cat, tool
        self.memory = []    # (fs, set, base, program, kib)
        self.inspect = []   # dicts: fs, set, command, seconds, kib
        self.notes = []

    def row(self, fs, set_name, base):
        for r in self.rows:
            if (r["fs"] == fs and r["set"] == set_name and r["base"] == base
                    and not r.get("fresh")):
                return r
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
        if set_name in ("small100k", "small1m"):
            measure_inspect(fs, folder, inspect, set_name, results)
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


INSPECT_COMMANDS = {
    "list": ["list", "image.h"],
    "check": ["check", "image.h", "image.bin"],
    "index": ["index", "image.h", "index.h"],
}


def measure_inspect(fs, folder, inspect, set_name, results):
    """brelvantor-inspect on the image the packer left (base size 2048): the
    median of three runs of each command, and its peak memory."""
    for name, arguments in INSPECT_COMMANDS.items():
        times = []
        for _ in range(3):
            with contextlib.suppress(FileNotFoundError):
                os.unlink(os.path.join(folder, "index.h"))
            started = time.monotonic()
            run([inspect] + arguments, cwd=folder, stdout=subprocess.DEVNULL)
            times.append(time.monotonic() - started)
        with contextlib.suppress(FileNotFoundError):
            os.unlink(os.path.join(folder, "index.h"))
        kib = command_memory_kib(folder, [inspect] + arguments)
        results.inspect.append({"fs": fs, "set": set_name, "command": name,
                                "seconds": statistics.median(times), "kib": kib})
        print("inspect %s %s %s: %.3f s, %d KiB" % (fs, set_name, name,
                                                    statistics.median(times), kib), flush=True)


def chart(results, path, folder):
    """The large set's ratios against base size, one line per file system."""
    if not shutil.which("gnuplot"):
        return False
    plots = []
    for fs, style in (("tmpfs", "pt 7"), ("ext4", "pt 13"), ("xfs", "pt 5"), ("btrfs", "pt 9")):
        rows = [r for r in results.rows if r["fs"] == fs and r["set"] == "large"]
        if not rows:
            continue
        data = os.path.join(folder, "chart-%s.dat" % fs)
        with open(data, "w") as f:
            for r in sorted(rows, key=lambda r: r["base"]):
                f.write("%d %.5f\n" % (r["base"], r["tool"] / r["cat"]))
        title = {"tmpfs": "tmpfs", "ext4": "ext4", "xfs": "XFS (reflink)", "btrfs": "btrfs"}[fs]
        plots.append("'%s' using 1:2 with linespoints lw 2 %s title '%s'" % (data, style, title))
    if not plots:
        return False
    terminal = ("set terminal pngcairo size 900,540 font 'sans,11'" if pngcairo() else
                "set terminal png size 900,540")
    script = "\n".join([
        terminal,
        "set output '%s'" % path,
        "set title 'Brelvantor against cat of the same 64 members (about 1 GiB)'",
        "set xlabel 'base size (bytes)'",
        "set ylabel 'median time, brelvantor / cat'",
        "set logscale x 2",
        "set logscale y 10",
        "set yrange [0.001:2]",
        "set format y '%g'",
        "set grid",
        "set key bottom left",
        "plot " + ", \\\n     ".join(plots + ["1 with lines dt 2 lc rgb 'gray' title 'cat'"]),
    ])
    run(["gnuplot"], input=script.encode())
    return True


def pngcairo():
    result = subprocess.run(["gnuplot", "-e", "set terminal"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    return "pngcairo" in result.stdout


FS_TITLES = {"tmpfs": "tmpfs", "ext4": "ext4", "xfs": "XFS, made with reflink", "btrfs": "btrfs"}


def set_label(r):
    if r["set"] in ("large", "large4g"):
        return "%d members of 8 to 24 MB (%.0f MiB)" % (r["count"], r["bytes"] / MIB)
    if r["set"] == "tiny":
        return "%s members of 1 KiB%s" % ("{:,}".format(r["count"]),
                                          ", outputs new each run" if r.get("fresh") else "")
    return "%s members of 1 to 4000 bytes (%.0f MiB)" % ("{:,}".format(r["count"]),
                                                          r["bytes"] / MIB)


def verdict(value, bound):
    if bound is None:
        return "no bound", "—"
    return ("%.2f" % bound, "yes" if value <= bound + 1e-9 else "**no**")


def document(results, options, context):
    failures = []
    lines = [
        "# Performance",
        "",
        "Made by `bench/run_benchmark.py` (run `bench/run.sh`); do not edit by hand.",
        "",
        "## Machine",
        "",
        "- %s." % context["machine"],
        "- Load average %s when the benchmark started and %s when it ended: other work "
        "ran on the machine meanwhile, which adds noise to every figure."
        % (context["load_start"], context["load_end"]),
        "- %s; %s; %s." % (context["hyperfine"], context["cat"], context["kernel_copy"]),
        "- Figures from commit %s, built as a Release binary, measured on %s from %s to %s UTC."
        % (context["commit"], context["date"], context["started"], context["ended"]),
        "",
        "## Method",
        "",
        "Each row times `xargs cat` of the members into a file and brelvantor on the same",
        "members, the image and cat's copy on the same file system as the members, side by",
        "side with hyperfine: %d rounds of %d timed runs of each after 2 warm-ups (where one"
        % (options.rounds, options.runs),
        "run of the slower command takes more than 2 s, %d runs after 1 warm-up), the rounds"
        % max(3, options.runs // 2),
        "alternating which command goes first. Both commands run through `sh -c`, pinned to",
        "processor %d (the one idle the most when the benchmark started), and before every"
        % options.cpu,
        "timed run the file system's dirty pages are written out (`sync -f`). The ratio is",
        "brelvantor's median wall time over cat's. After each row the image is checked",
        "against the members byte for byte.",
        "",
        "GNU cat copies with `copy_file_range`; brelvantor does the same for members of",
        "64 KiB and more on Linux and gathers smaller ones into full-buffer writes. Where a",
        "member's padding covers whole blocks of the file system (4096 bytes on all four",
        "here) brelvantor leaves them as a hole, which reads back as zeros and takes no disk",
        "block. ext4, XFS and",
        "btrfs are each made fresh in a %d GiB image file on tmpfs, mounted through a loop"
        % (LOOP_FS_BYTES // GIB),
        "device. There the kernel shares a member's blocks with the image instead of copying",
        "them wherever the member starts on a block boundary of the file system (4096 bytes",
        "here): at base sizes that are multiples of 4096 every member does; cat's members",
        "start wherever the last one ended.",
        "",
        "Both commands replace their output of the run before, as a build does: the file is",
        "cut to length 0 when it is opened. ext4 writes such a file back when it is closed",
        "(its `auto_da_alloc` rule), which each command then waits for. The rows marked",
        "\"outputs new each run\" delete both outputs before every timed run instead.",
        "",
    ]
    for fs in FILESYSTEMS:
        rows = [r for r in results.rows if r["fs"] == fs and r["set"] != "large4g"]
        if not rows:
            continue
        lines += [
            "## %s" % FS_TITLES[fs],
            "",
            "| set | base size | timed runs of each | cat median (s) | brelvantor median (s) "
            "| ratio | bound | met |",
            "|---|---|---|---|---|---|---|---|",
        ]
        for r in rows:
            ratio = r["tool"] / r["cat"]
            bound, met = verdict(ratio, ratio_bound(fs, r["set"], r["base"]))
            if met == "**no**":
                failures.append("%s, %s, base size %d: ratio %.3f against %s"
                                % (FS_TITLES[fs], set_label(r), r["base"], ratio, bound))
            lines.append("| %s | %d | %d | %.4f | %.4f | %.3f | %s | %s |" % (
                set_label(r), r["base"], r["samples"], r["cat"], r["tool"], ratio, bound, met))
        lines.append("")

    tiny = [r for r in results.rows if r["set"] == "tiny"]
    if tiny:
        lines += [
            "## Disk blocks of padding",
            "",
            "The 10,000 members of 1 KiB each take one block of the file system. The image's",
            "disk blocks (after `sync -f`) against the members' own, and cat's copy's beside",
            "them; the image's length is the base size times 10,000.",
            "",
            "| file system | base size | outputs | image length (MiB) | members' blocks (KiB) "
            "| image's blocks (KiB) | cat's copy's blocks (KiB) | image / members | bound "
            "| met |",
            "|---|---|---|---|---|---|---|---|---|---|",
        ]
        for r in tiny:
            ratio = r["image_blocks"] / r["member_blocks"]
            bound = (TINY_BLOCKS_BOUND if r["base"] == TINY_BOUND_BASE
                     and r["fs"] in ("tmpfs", "ext4") else None)
            bound_text, met = verdict(ratio, bound)
            if met == "**no**":
                failures.append("%s, base size %d: the image took %.2f times the members' "
                                "disk blocks" % (FS_TITLES[r["fs"]], r["base"], ratio))
            lines.append("| %s | %d | %s | %.0f | %d | %d | %d | %.3f | %s | %s |" % (
                FS_TITLES[r["fs"]], r["base"], "new" if r.get("fresh") else "replaced",
                r["count"] * r["base"] / MIB, r["member_blocks"] // 2, r["image_blocks"] // 2,
                r["cat_blocks"] // 2, ratio, bound_text, met))
        lines.append("")

    lines += ["## Growth", ""]
    growth_rows = []
    for fs in FILESYSTEMS:
        for small, big, text in (("small", "small100k", "10,000 → 100,000"),
                                 ("small100k", "small1m", "100,000 → 1,000,000")):
            few, many = results.row(fs, small, SMALL_BASE), results.row(fs, big, SMALL_BASE)
            if not (few and many):
                continue
            growth = many["tool"] / few["tool"]
            bound, met = verdict(growth, GROWTH_BOUND)
            if met == "**no**":
                failures.append("%s: %s small members: the time grew %.2f times"
                                % (FS_TITLES[fs], text, growth))
            growth_rows.append("| %s | %s small members, base size 2048 | %.2f | "
                               "%.2f | %s | %s |" % (FS_TITLES[fs], text, growth,
                                                     many["cat"] / few["cat"], bound, met))
    small_gib, big_gib = results.row("tmpfs", "large", 2048), results.row("tmpfs", "large4g", 2048)
    if small_gib and big_gib:
        growth_rows.append("| tmpfs | %.0f MiB → %.0f MiB of large members, base size 2048 | "
                           "%.2f | %.2f | no bound | — |" % (
                               small_gib["bytes"] / MIB, big_gib["bytes"] / MIB,
                               big_gib["tool"] / small_gib["tool"],
                               big_gib["cat"] / small_gib["cat"]))
    lines += [
        "How brelvantor's median time grows with the amount of work, cat's beside it.",
        "Ten times the members would ideally take ten times as long, and four times the",
        "bytes four times as long.",
        "",
        "| file system | from → to | brelvantor grew | cat grew | bound | met |",
        "|---|---|---|---|---|---|",
    ] + growth_rows + [""]
    if big_gib:
        lines += ["On the %d members of 8 to 24 MB (%.0f MiB), base size 2048, brelvantor took "
                  "%.4f s against cat's %.4f s: a ratio of %.3f." % (
                      big_gib["count"], big_gib["bytes"] / MIB, big_gib["tool"], big_gib["cat"],
                      big_gib["tool"] / big_gib["cat"]), ""]
    lines += [note for note in results.notes] + [""] if results.notes else []

    if results.inspect:
        lines += [
            "## brelvantor-inspect",
            "",
            "`list`, `check` (header and image) and `index` on the image of the small members",
            "at base size 2048, on tmpfs: the median of three runs, the peak resident memory,",
            "and how each grew from 100,000 to 1,000,000 members.",
            "",
            "| file system | members | command | median (s) | peak memory (KiB) | bound (KiB) "
            "| met |",
            "|---|---|---|---|---|---|---|",
        ]
        for r in results.inspect:
            met = "yes" if r["kib"] <= INSPECT_MEMORY_BOUND_KIB else "**no**"
            if met != "yes":
                failures.append("brelvantor-inspect %s on %s members: peak memory %d KiB"
                                % (r["command"], "{:,}".format(SETS[r["set"]][0]), r["kib"]))
            lines.append("| %s | %s | %s | %.3f | %d | %d | %s |" % (
                FS_TITLES[r["fs"]], "{:,}".format(SETS[r["set"]][0]), r["command"],
                r["seconds"], r["kib"], INSPECT_MEMORY_BOUND_KIB, met))
        lines += ["", "| file system | command | 100,000 → 1,000,000 grew | bound | met |",
                  "|---|---|---|---|---|"]
        for fs in FILESYSTEMS:
            for command in INSPECT_COMMANDS:
                pair = {r["set"]: r for r in results.inspect
                        if r["fs"] == fs and r["command"] == command}
                if "small100k" in pair and "small1m" in pair:
                    growth = pair["small1m"]["seconds"] / pair["small100k"]["seconds"]
                    bound, met = verdict(growth, GROWTH_BOUND)
                    if met == "**no**":
                        failures.append("brelvantor-inspect %s: 100,000 → 1,000,000 members "
                                        "grew %.2f times" % (command, growth))
                    lines.append("| %s | %s | %.2f | %s | %s |" % (FS_TITLES[fs], command,
                                                                  growth, bound, met))
        lines.append("")

    lines += [
        "## Peak memory",
        "",
        "Peak resident memory of the packer (GNU time), with no dependency file. The bound is",
        "16 MiB for base sizes up to 1 MiB and the base size plus 16 MiB above that.",
        "",
        "| file system | set | base size | peak memory (KiB) | bound (KiB) | met |",
        "|---|---|---|---|---|---|",
    ]
    for fs, set_name, base, _, kib in results.memory:
        bound = memory_bound_kib(base)
        met = "yes" if kib <= bound else "**no**"
        if kib > bound:
            failures.append("peak memory %d KiB at base size %d on %s against %d KiB"
                            % (kib, base, FS_TITLES[fs], bound))
        label = set_label({"set": set_name, "count": SETS[set_name][0],
                           "bytes": next(r["bytes"] for r in results.rows if r["set"] == set_name)})
        lines.append("| %s | %s | %d | %d | %d | %s |" % (FS_TITLES[fs], label, base, kib, bound,
                                                           met))
    lines.append("")

    if context["has_chart"]:
        lines += ["## Chart", "", "![Ratio to cat against base size, per file system]"
                  "(performance.png)", ""]
    lines += ["## Result", ""]
    if context["skipped"]:
        lines += ["ext4, XFS and btrfs were not measured: %s." % context["skipped"], ""]
    if failures:
        lines += ["**Not every bound is met:**", ""] + ["- %s." % f for f in failures] + [""]
    else:
        lines += ["Every bound is met.", ""]
    return "\n".join(lines), not failures


def git_commit():
    result = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout.strip() or "unknown"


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
    parser.add_argument("--output", default=os.path.join(ROOT, "docs", "performance.md"))
    options = parser.parse_args()
    for tool in ("hyperfine", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit("%s is needed (Debian packages hyperfine and time)" % tool)
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)

    programs = build(options.program)
    filesystems = [fs for fs in options.filesystems.split(",") if fs]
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
        million = [] if options.quick or options.no_million else ["small1m"]
        # A page per member and per block of the image, cat's copy, and the
        # folders: about 10 GiB in all.
        if million and memory_available() < MILLION_MEMORY:
            results.notes.append(
                "The 1,000,000 members were not measured: they need about %.0f GiB of memory "
                "on tmpfs, and only %.1f GiB was available." % (MILLION_MEMORY / GIB,
                                                                memory_available() / GIB))
            million = []
        if "tmpfs" in filesystems:
            measure_filesystem("tmpfs", tmpfs, programs, options, results,
                               ["tiny", "small", "small100k"] + million + ["large"],
                               with_4g=not options.quick)
        if not skipped:
            for kind in [fs for fs in filesystems if fs != "tmpfs"]:
                with loop_filesystem(scratch, kind) as mountpoint:
                    measure_filesystem(kind, mountpoint, programs, options, results,
                                       ["tiny", "small", "small100k", "large"])
        context["load_end"] = load_average()
        context["ended"] = time.strftime("%H:%M", time.gmtime())
        context["skipped"] = skipped
        png = os.path.join(os.path.dirname(os.path.abspath(options.output)), "performance.png")
        os.makedirs(os.path.dirname(png), exist_ok=True)
        context["has_chart"] = chart(results, png, scratch)
    finally:
        # Nothing mounted is left inside by now; never delete through a mount.
        if not any(os.path.ismount(os.path.join(scratch, entry)) for entry in os.listdir(scratch)):
            shutil.rmtree(scratch, ignore_errors=True)
        else:
            print("left %s in place: something is still mounted in it" % scratch, file=sys.stderr)

    text, all_met = document(results, options, context)
    with open(options.output, "w") as f:
        f.write(text)
    print("wrote %s" % options.output)
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
