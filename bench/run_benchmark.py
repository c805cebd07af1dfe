#!/usr/bin/env python3
"""Measures Brelvantor against a plain copy and writes docs/performance.md.

For each data set and base size, hyperfine times the tool and `cat` of the
same members to a file on the same filesystem, side by side in one run; the
ratio of their medians is the figure that counts. GNU time gives the peak
resident memory. gnuplot draws throughput against base size.

    bench/run_benchmark.py [--program build/bench/brelvantor] [--runs 10]
"""
import argparse
import json
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1024 * 1024

# name, member count, smallest and largest member, base sizes to time, bound
SETS = [
    ("large", 64, 8 * 1000 * 1000, 24 * 1000 * 1000, [1, 512, 2048, 65536]),
    ("small", 10000, 1, 4000, [2048]),
]
MEMORY_BASES = [1, 512, 2048, 65536, MIB, 4 * MIB]
RATIO_BOUND = 1.00


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def build(program):
    if program:
        return os.path.abspath(program)
    folder = os.path.join(ROOT, "build", "bench")
    run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DBRELVANTOR_BUILD_TESTS=OFF"], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", folder, "--target", "brelvantor"], stdout=subprocess.DEVNULL)
    return os.path.join(folder, "brelvantor")


def scratch_folder():
    """On tmpfs where there is one, so the disk's speed doesn't blur the
    comparison."""
    for candidate in ("/dev/shm", os.environ.get("TMPDIR", ""), "/tmp"):
        if candidate and os.path.isdir(candidate) and os.access(candidate, os.W_OK):
            return tempfile.mkdtemp(prefix="brelvantor-bench-", dir=candidate)
    return tempfile.mkdtemp(prefix="brelvantor-bench-")


def make_set(folder, name, count, smallest, largest):
    generator = random.Random(20261222)
    members = os.path.join(folder, name)
    os.makedirs(members)
    names = []
    total = 0
    block = os.urandom(MIB)
    for i in range(count):
        size = generator.randint(smallest, largest)
        path = os.path.join(name, "m%05d.bin" % i)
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
    return total


def time_pair(folder, program, set_name, base, runs, rounds=3):
    """Medians (seconds) of cat and of the tool on the same members. Each
    round is one hyperfine run of both, side by side; the rounds alternate
    which goes first, so that a machine that speeds up or slows down over
    the minutes favours neither. Both are pinned to the same processor
    where taskset exists, which keeps the scheduler out of the figures."""
    listing = set_name + ".txt"
    export = os.path.join(folder, "hyperfine.json")
    pin = "taskset -c %d " % (os.cpu_count() - 1) if shutil.which("taskset") else ""
    cat = "%ssh -c 'xargs cat < %s.names > cat.out'" % (pin, set_name)
    tool = "%s%s %s image.bin image.h %d" % (pin, program, listing, base)
    times = {cat: [], tool: []}
    for round_number in range(rounds):
        order = [cat, tool] if round_number % 2 == 0 else [tool, cat]
        run(["hyperfine", "-N", "--style", "none", "--warmup", "2", "--runs", str(runs),
             "--output", "null", "--export-json", export] + order, cwd=folder,
            stdout=subprocess.DEVNULL)
        with open(export) as f:
            for result in json.load(f)["results"]:
                times[result["command"]] += result["times"]
    return statistics.median(times[cat]), statistics.median(times[tool])


def peak_memory_kib(folder, program, set_name, base):
    result = run(["/usr/bin/time", "-f", "%M", program, set_name + ".txt", "image.bin", "image.h",
                  str(base)], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return int(result.stderr.decode().strip().splitlines()[-1])


def machine():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo") as f:
            memory = "%.0f GiB" % (int(f.readline().split()[1]) / 1024 / 1024)
    except OSError:
        pass
    return "%s, %d cores, %s memory, %s %s" % (model, os.cpu_count() or 0, memory,
                                             platform.system(), platform.release())


def filesystem(folder):
    result = subprocess.run(["df", "--output=fstype", folder], stdout=subprocess.PIPE, text=True)
    lines = result.stdout.split()
    return lines[-1] if lines else "unknown"


def chart(rows, path, folder):
    """Throughput of the large set against base size, with cat's beside it."""
    if not shutil.which("gnuplot"):
        return False
    data = os.path.join(folder, "chart.dat")
    with open(data, "w") as f:
        for row in rows:
            if row["set"] == "large":
                f.write("%d %.1f %.1f\n" % (row["base"], row["tool_mibs"], row["cat_mibs"]))
    script = "\n".join([
        "set terminal pngcairo size 900,540 font 'sans,11'" if pngcairo() else
        "set terminal png size 900,540",
        "set output '%s'" % path,
        "set title 'Packing 64 members of 8 to 24 MB (about 1 GiB)'",
        "set xlabel 'base size (bytes)'",
        "set ylabel 'throughput (MiB/s)'",
        "set logscale x 2",
        "set yrange [0:*]",
        "set grid",
        "set key bottom right",
        "plot '%s' using 1:2 with linespoints lw 2 pt 7 title 'brelvantor', \\" % data,
        "     '%s' using 1:3 with linespoints lw 2 pt 5 dt 2 title 'cat of the same members'"
        % data,
    ])
    run(["gnuplot"], input=script.encode())
    return True


def pngcairo():
    result = subprocess.run(["gnuplot", "-e", "set terminal"], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    return "pngcairo" in result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", help="a built brelvantor; by default a Release build is made")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--output", default=os.path.join(ROOT, "docs", "performance.md"))
    options = parser.parse_args()
    for tool in ("hyperfine", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit("%s is needed (Debian packages hyperfine and time)" % tool)

    program = build(options.program)
    folder = scratch_folder()
    rows = []
    memory = []
    try:
        totals = {}
        for name, count, smallest, largest, bases in SETS:
            totals[name] = make_set(folder, name, count, smallest, largest)
            for base in bases:
                cat_s, tool_s = time_pair(folder, program, name, base, options.runs)
                mib = totals[name] / MIB
                rows.append({"set": name, "count": count, "base": base, "cat": cat_s,
                             "tool": tool_s, "ratio": tool_s / cat_s, "cat_mibs": mib / cat_s,
                             "tool_mibs": mib / tool_s})
                print("%-5s base %7d: cat %.3f s, brelvantor %.3f s, ratio %.2f"
                      % (name, base, cat_s, tool_s, tool_s / cat_s))
        for base in MEMORY_BASES:
            kib = peak_memory_kib(folder, program, "large", base)
            bound = 16 * 1024 if base <= MIB else base // 1024 + 16 * 1024
            memory.append((base, kib, bound))
            print("peak memory at base %d: %d KiB (bound %d KiB)" % (base, kib, bound))
        fs = filesystem(folder)
        png = os.path.join(os.path.dirname(options.output), "performance.png")
        os.makedirs(os.path.dirname(options.output), exist_ok=True)
        has_chart = chart(rows, png, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    all_met = all(r["ratio"] <= RATIO_BOUND for r in rows) and all(k <= b for _, k, b in memory)
    lines = [
        "# Performance",
        "",
        "Made by `bench/run_benchmark.py` (run `bench/run.sh`); do not edit by hand.",
        "",
        "Machine: %s. Data on %s." % (machine(), fs),
        "",
        "Each row times `xargs cat` of the members into a file on the same filesystem and",
        "brelvantor on the same members, side by side with hyperfine: three rounds of %d"
        % options.runs,
        "timed runs each after 2 warm-ups, the rounds alternating which command goes first,",
        "both pinned to one processor. The ratio is brelvantor's median wall time over cat's;",
        "the bound is %.2f. (GNU cat copies with copy_file_range, inside the kernel;" % RATIO_BOUND,
        "brelvantor reads and writes through the C library's streams.)",
        "",
        "| set | members | base size | cat median (s) | brelvantor median (s) | ratio | brelvantor MiB/s |",
        "|---|---|---|---|---|---|---|",
    ]
    for r in rows:
        label = ("%d members of 8 to 24 MB (%.0f MiB)" % (r["count"], totals["large"] / MIB)
                 if r["set"] == "large" else
                 "%d members of 1 to 4000 bytes (%.1f MiB)" % (r["count"], totals["small"] / MIB))
        lines.append("| %s | %d | %d | %.3f | %.3f | %.2f | %.0f |" % (
            label, r["count"], r["base"], r["cat"], r["tool"], r["ratio"], r["tool_mibs"]))
    lines += [
        "",
        "Peak resident memory (GNU time, packing the large set). The bound is 16 MiB for base",
        "sizes up to 1 MiB and the base size plus 16 MiB above that.",
        "",
        "| base size | peak memory (KiB) | bound (KiB) |",
        "|---|---|---|",
    ]
    lines += ["| %d | %d | %d |" % m for m in memory]
    lines += ["", "Every bound is met." if all_met else "**Not every bound is met.**", ""]
    if has_chart:
        lines += ["![Throughput against base size](performance.png)", ""]
    with open(options.output, "w") as f:
        f.write("\n".join(lines))
    print("wrote %s" % options.output)
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
