#!/usr/bin/env python3
"""Writes docs/performance.md and its chart from the figures bench/measure.py
wrote, so that a run can be reported again (its wording or its bounds
changed) without measuring again.

    bench/report.py [--figures docs/performance.json] [--output docs/performance.md]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

from settings import (COLLISION_TIME_BOUND, FILESYSTEMS, GIB, GROWTH_BOUND, INSPECT_COMMANDS,
                      INSPECT_MEMORY_BOUND_KIB, LOOP_FS_BYTES, MIB,
                      MILLION_NAMES_MEMORY_BOUND_KIB, ROOT, Results, SETS, SMALL_BASE,
                      TINY_BLOCKS_BOUND, TINY_BLOCKS_FILESYSTEMS, TINY_BOUND_BASE,
                      depfile_memory_bound_kib, memory_bound_kib, ratio_bound)


class Options:
    """How the run measured, as the report describes it."""

    def __init__(self, measured):
        self.__dict__.update(measured)


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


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


def measured_set_label(results, set_name):
    """The label of a set by its name, for the tables that list no timed row."""
    return set_label({"set": set_name, "count": SETS[set_name][0],
                      "bytes": next(r["bytes"] for r in results.rows if r["set"] == set_name)})


def verdict(value, bound):
    if bound is None:
        return "no bound", "—"
    return ("%.2f" % bound, "yes" if value <= bound + 1e-9 else "**no**")


def names_section(results, failures):
    """The define-name check's rows: the time of members whose names collide
    against as many whose names don't, and a million members' peak memory."""
    if not results.names:
        return []
    lines = [
        "## Define-name check",
        "",
        "40,000 members of 1 to 4000 bytes at base size %d: with names of their own, and as"
        % SMALL_BASE,
        "20,000 file names each in two folders, so that each of the second folder's members",
        "collides with one of the first and is warned of. Timed as the rows above, beside",
        "cat; the bound is on the colliding set's time over the other's.",
        "",
        "| file system | set | cat (s) | brelvantor (s) | over the distinct set | bound | met |",
        "|---|---|---|---|---|---|---|",
    ]
    timed = {(e["fs"], e["set"]): e for e in results.names if "tool" in e}
    # The distinct set first, the colliding one measured against it.
    order = sorted(timed, key=lambda key: (key[0], key[1] != "distinct40k"))
    for fs, set_name in order:
        entry = timed[(fs, set_name)]
        distinct = timed.get((fs, "distinct40k"))
        if set_name == "colliding40k" and distinct:
            ratio = entry["tool"] / distinct["tool"]
            bound, met = verdict(ratio, COLLISION_TIME_BOUND)
            if met == "**no**":
                failures.append("40,000 colliding members took %.2f times as long as 40,000 "
                                "without on %s" % (ratio, FS_TITLES[fs]))
            ratio_text = "%.3f" % ratio
        else:
            ratio_text, bound, met = "—", "—", "—"
        title = "20,000 colliding pairs" if set_name == "colliding40k" else "distinct names"
        lines.append("| %s | %s | %.4f | %.4f | %s | %s | %s |" % (
            FS_TITLES[fs], title, entry["cat"], entry["tool"], ratio_text, bound, met))
    for entry in results.names:
        if "kib" not in entry:
            continue
        met = "yes" if entry["kib"] <= MILLION_NAMES_MEMORY_BOUND_KIB else "**no**"
        if met != "yes":
            failures.append("peak memory %d KiB at a million names on %s against %d KiB"
                            % (entry["kib"], FS_TITLES[entry["fs"]],
                               MILLION_NAMES_MEMORY_BOUND_KIB))
        lines += ["", "Peak memory of 1,000,000 empty members (names of %d bytes), no dependency"
                  % len("names1m/d0999/m0999999.bin"),
                  "file, on %s: %d KiB against a bound of %d KiB: %s."
                  % (FS_TITLES[entry["fs"]], entry["kib"], MILLION_NAMES_MEMORY_BOUND_KIB, met)]
    return lines + [""]


def document(results, options, context):
    failures = []
    lines = [
        "# Performance",
        "",
        "Made by `bench/report.py` from the figures `bench/measure.py` wrote (run",
        "`bench/run.sh`); do not edit by hand.",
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
        "block. On XFS the image holds one unwritten block far past its end while it is",
        "written, so that XFS reserves no blocks past the end of the growing file for the",
        "next write beyond them to fill with zeros. ext4, XFS and",
        "btrfs are each made fresh in a %d GiB image file on tmpfs, mounted through a loop"
        % (LOOP_FS_BYTES // GIB),
        "device. There the kernel shares a member's blocks with the image instead of copying",
        "them wherever the member starts on a block boundary of the file system (4096 bytes",
        "here): at base sizes that are multiples of 4096 every member does; cat's members",
        "start wherever the last one ended.",
        "",
        "Both commands replace their output of the run before, as a build does: the file is",
        "cut to length 0 when it is opened. ext4 writes such a file back when it is closed",
        "(its `auto_da_alloc` rule), and the close waits for the blocks to be placed.",
        "brelvantor writes through a second open of the cut file, which ext4 does not mark,",
        "so only cat pays it; the cutting itself, which frees the blocks of the image before,",
        "both pay. The rows marked \"outputs new each run\" delete both outputs before every",
        "timed run instead.",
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
                     and r["fs"] in TINY_BLOCKS_FILESYSTEMS else None)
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
            "at base size 2048: the median of five runs, pinned to the packer's processor, the",
            "peak resident memory, and how each grew from 100,000 to 1,000,000 members (on",
            "tmpfs).",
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
        "16 MiB for base sizes up to 1 MiB and the base size plus 16 MiB above that; at a",
        "million members, whose names the define-name check keeps, 64 MiB in place of 16.",
        "",
        "| file system | set | base size | peak memory (KiB) | bound (KiB) | met |",
        "|---|---|---|---|---|---|",
    ]
    for fs, set_name, base, _, kib in results.memory:
        bound = memory_bound_kib(base, SETS[set_name][0])
        met = "yes" if kib <= bound else "**no**"
        if kib > bound:
            failures.append("peak memory %d KiB at base size %d on %s against %d KiB"
                            % (kib, base, FS_TITLES[fs], bound))
        label = measured_set_label(results, set_name)
        lines.append("| %s | %s | %d | %d | %d | %s |" % (FS_TITLES[fs], label, base, kib, bound,
                                                           met))
    lines.append("")

    if results.depfile_memory:
        lines += [
            "With a dependency file the packer keeps every prerequisite's path until the run",
            "is complete, and nothing else per member: the bound is 16 MiB plus the bytes of",
            "those paths, each with its terminator.",
            "",
            "| file system | set | base size | paths (KiB) | peak memory (KiB) | bound (KiB) | met |",
            "|---|---|---|---|---|---|---|",
        ]
        for entry in results.depfile_memory:
            bound = depfile_memory_bound_kib(entry["name_bytes"], SETS[entry["set"]][0])
            met = "yes" if entry["kib"] <= bound else "**no**"
            if entry["kib"] > bound:
                failures.append("peak memory %d KiB with a dependency file on %s against %d KiB"
                                % (entry["kib"], FS_TITLES[entry["fs"]], bound))
            label = measured_set_label(results, entry["set"])
            lines.append("| %s | %s | %d | %d | %d | %d | %s |"
                         % (FS_TITLES[entry["fs"]], label, entry["base"],
                            entry["name_bytes"] // 1024, entry["kib"], bound, met))
        lines.append("")

    lines += names_section(results, failures)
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
    if results.remarks:
        # Written into the figures by whoever looked into the run: what a
        # table can't tell, such as why a bound was missed.
        lines += ["## Notes added after the run", ""] + results.remarks + [""]
    return "\n".join(lines), not failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--figures", default=os.path.join(ROOT, "docs", "performance.json"))
    parser.add_argument("--output", default=os.path.join(ROOT, "docs", "performance.md"))
    options = parser.parse_args()
    with open(options.figures) as f:
        figures = json.load(f)
    results = Results(figures)
    context = dict(figures["context"])
    png = os.path.join(os.path.dirname(os.path.abspath(options.output)), "performance.png")
    with tempfile.TemporaryDirectory(prefix="brelvantor-report-") as folder:
        context["has_chart"] = chart(results, png, folder)
    text, all_met = document(results, Options(figures["options"]), context)
    with open(options.output, "w") as f:
        f.write(text)
    print("wrote %s" % options.output)
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
