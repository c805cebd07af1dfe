"""What the benchmark measures and the bounds its report holds the figures to,
shared by bench/measure.py and bench/report.py."""
import os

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
    # The define-name check: 40,000 names of their own, against 20,000 file
    # names each in two folders, so that every member of the second folder
    # collides with one of the first; and a million empty members, for the
    # memory the check keeps of their names.
    "distinct40k": (40000, 1, 4000),
    "colliding40k": (40000, 1, 4000),
    "names1m": (1000000, 0, 0),
}
# The sets measured on every file system (small1m on tmpfs only), which
# measure.py --sets chooses from.
TIMED_SETS = ["tiny", "small", "small100k", "small1m", "large"]
# The colliding set's time over the distinct one's, and the packer's peak
# memory at a million members without a dependency file.
COLLISION_TIME_BOUND = 1.5
MILLION_NAMES_MEMORY_BOUND_KIB = 64 * 1024
TINY_BASES = [2048, 65536, 1048576]
# The bound on time and on disk blocks for the tiny members at this base.
TINY_BOUND_BASE = 65536
TINY_TIME_BOUND = 2.0
TINY_BLOCKS_BOUND = 1.2
# The file systems whose tiny rows at that base are held to the blocks bound.
TINY_BLOCKS_FILESYSTEMS = ("tmpfs", "ext4", "xfs")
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


def names_memory_bound_kib(count):
    """What the packer may keep beside its block buffer: the define-name
    check keeps every member's name, so a million members may take more."""
    return MILLION_NAMES_MEMORY_BOUND_KIB if count >= 1000000 else 16 * 1024


def memory_bound_kib(base, count=0):
    bound = names_memory_bound_kib(count)
    return bound if base <= MIB else base // 1024 + bound


def depfile_memory_bound_kib(name_bytes, count=0):
    """With a dependency file memory may grow by the prerequisites' paths,
    and by nothing else per member."""
    return names_memory_bound_kib(count) + (name_bytes + 1023) // 1024


# The manifest's rows (measure.py --manifest-rows), on tmpfs at base size
# 2048: --manifest against the same run without it and one `openssl dgst
# -sha256` pass over the members, and check --manifest against one pass
# over the image.
MANIFEST_SETS = ["large", "small100k"]
MANIFEST_BASE = 2048


def manifest_bounds(set_name, processors):
    """What the manifest's rows are held to: the run with --manifest at most
    this many times the one without it, or at most the run without it plus
    one openssl pass (None for the ratio)."""
    if set_name == "large":
        return (1.3, None) if processors >= 4 else (None, 1.0)
    return (2.0, None)


CHECK_MANIFEST_BOUND = 1.2

# The inspector's commands measured on the image the packer left.
INSPECT_COMMANDS = {
    "list": ["list", "image.h"],
    "check": ["check", "image.h", "image.bin"],
    "index": ["index", "image.h", "index.h"],
}


class Results:
    """The figures of a run: rows of times, peak memory, the inspector's; as
    measure.py gathers them and report.py reads them back from the JSON."""

    def __init__(self, figures=None):
        figures = figures or {}
        self.rows = figures.get("rows", [])        # dicts: fs, set, count, bytes, base, cat, tool
        self.memory = [tuple(entry) for entry in figures.get("memory", [])]
        # (fs, set, base, program, kib)
        # dicts: fs, set, base, kib, name_bytes
        self.depfile_memory = figures.get("depfile_memory", [])
        self.inspect = figures.get("inspect", [])  # dicts: fs, set, command, seconds, kib
        self.notes = figures.get("notes", [])
        # dicts: fs, set, and cat, tool, samples for a timed set or kib for
        # the million names
        self.names = figures.get("names", [])
        # Markdown lines added to the JSON by hand after the run.
        self.remarks = figures.get("remarks", [])

    def row(self, fs, set_name, base):
        for r in self.rows:
            if (r["fs"] == fs and r["set"] == set_name and r["base"] == base
                    and not r.get("fresh")):
                return r
        return None
