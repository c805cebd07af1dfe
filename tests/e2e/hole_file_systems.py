#!/usr/bin/env python3
"""Images with holes on real file systems: tmpfs, ext4, XFS (made with block
sharing), btrfs and FAT, each made fresh (all but tmpfs in an image file
through a loop device). On each the packer packs the same members at
several base sizes, over an image that already exists and holds other
bytes; the image must read back as the members and their padding's zeros,
byte for byte, and where the file system keeps holes it must take about the
members' own disk blocks, not the zeros'. Many small members at large base
sizes, alone and between members that fill their blocks, must take at most
1.2 times the members' own blocks: XFS reserves blocks past the end of a
file that a write makes longer, and fills them with zeros once the file is
made longer beyond them, unless the packer keeps it from doing so; and the
block it gives the image for that must be gone again. On XFS and btrfs the
large members go through the kernel's copy, which shares their blocks, right
after a hole. A file size limit that falls in a hole fails the run with the
image's write message, the image holding what came before the limit.
A small tmpfs shows a full disk: padding beyond the room left still packs,
members beyond it fail the run with the image's write message.

Mounting needs root and the mkfs programs: without them each file system is
reported as a SKIP line; with none mounted at all the test is skipped
(status 77). Every mount and loop device made is undone, whatever happens.

    hole_file_systems.py --program build/brelvantor
"""
import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

from e2e_lib import IMAGE_WRITE_FAILED, pattern, padded, say, scratch_folder, test_status

MIB = 1024 * 1024
BASES = (2048, 8192, 65536, 1048576)


def members():
    """Small and large members (the large ones take the kernel's copy), an
    empty one, one of exactly a file-system block, and last one whose
    padding ends the image."""
    sizes = [1000, 200 * 1024, 0, 4096, 3000, 70000, 1]
    return [("m%d.bin" % i, pattern(size, i + 1)) for i, size in enumerate(sizes)]


def expected_image(files, base):
    return b"".join(padded(data, base) for _, data in files)


def lay_out(folder, files):
    for name, data in files:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "list.txt"), "wb") as f:
        f.write(b"".join(name.encode() + b"\r\n" for name, _ in files))


def pack(program, folder, base, options=()):
    return subprocess.run([program] + list(options) + ["list.txt", "out.bin", "pack.h", str(base)],
                          cwd=folder,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(os.environ, LC_ALL="C"))


def disk_bytes(path):
    return os.stat(path).st_blocks * 512


class Unavailable(Exception):
    pass


@contextlib.contextmanager
def mounted(scratch, kind, size):
    """A fresh file system of the kind on a folder in `scratch`. Unmounted,
    its loop device let go and its image file deleted on the way out."""
    mountpoint = os.path.join(scratch, kind)
    os.mkdir(mountpoint)
    image = os.path.join(scratch, kind + ".img")
    device = None
    is_mounted = False
    fuse = False
    try:
        if kind.startswith("tmpfs"):
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", mountpoint],
                           check=True)
        else:
            with open(image, "wb") as f:
                f.truncate(size)
            device = subprocess.run(["losetup", "--find", "--show", image], check=True,
                                    stdout=subprocess.PIPE, text=True).stdout.strip()
            mkfs = {"ext4": ["mkfs.ext4", "-q", "-F", device],
                    "xfs": ["mkfs.xfs", "-q", "-f", "-m", "reflink=1", device],
                    "btrfs": ["mkfs.btrfs", "-q", "-f", device],
                    "vfat": ["mkfs.vfat", device]}[kind]
            subprocess.run(mkfs, check=True, stdout=subprocess.DEVNULL)
            if subprocess.run(["mount", device, mountpoint],
                              stderr=subprocess.DEVNULL).returncode != 0:
                # A kernel without FAT (a container's, say) still has FUSE's.
                if kind != "vfat" or not shutil.which("fusefat"):
                    raise Unavailable("the kernel can't mount %s" % kind)
                subprocess.run(["losetup", "-d", device])
                device = None
                if subprocess.run(["fusefat", "-o", "rw+", image, mountpoint],
                                  stdout=subprocess.DEVNULL).returncode != 0:
                    raise Unavailable("neither the kernel nor fusefat can mount FAT")
                fuse = True
                print("(FAT mounted through fusefat: the kernel has no FAT)")
        is_mounted = True
        yield mountpoint
    finally:
        if is_mounted:
            unmount = ["fusermount", "-u", mountpoint] if fuse else ["umount", mountpoint]
            for _ in range(10):
                if subprocess.run(unmount).returncode == 0:
                    is_mounted = False
                    break
                time.sleep(1)
            if is_mounted:
                subprocess.run(["umount", "--lazy", mountpoint])
        if device:
            subprocess.run(["losetup", "-d", device])
        with contextlib.suppress(FileNotFoundError):
            os.unlink(image)
        if not os.path.ismount(mountpoint):
            os.rmdir(mountpoint)


def is_fuse(folder):
    with open("/proc/self/mounts") as f:
        return any(line.split()[1] == folder and line.split()[2].startswith("fuse")
                   for line in f if len(line.split()) > 2)


def why_not(kind):
    if os.geteuid() != 0:
        return "mounting needs root"
    tools = ["mount", "umount"]
    if kind != "tmpfs":
        tools += ["losetup", "mkfs." + kind]
    for tool in tools:
        if not shutil.which(tool):
            return ("%s is missing (Debian: util-linux, mount, e2fsprogs, xfsprogs, btrfs-progs, "
                    "dosfstools)" % tool)
    return None


def packed_whole(program, folder, files, base, where, failures):
    """Packs `files` at `base` into out.bin: its path where the run passed
    and the image is the members padded with zeros, else None, the failure
    told."""
    result = pack(program, folder, base)
    if result.returncode != 0:
        failures.append("%s: status %d" % (where, result.returncode))
        return None
    path = os.path.join(folder, "out.bin")
    with open(path, "rb") as f:
        if f.read() != expected_image(files, base):
            failures.append("%s: the image is not the members padded with zeros" % where)
            return None
    return path


def check_identity(program, folder, kind, keeps_holes, overwrite, failures):
    files = members()
    lay_out(folder, files)
    for base in BASES:
        # An image already there, longer and of other bytes: nothing of it
        # may show through a hole. (FAT through FUSE can't cut a file at
        # all, its open included: there the image is made new.)
        if overwrite:
            with open(os.path.join(folder, "out.bin"), "wb") as f:
                f.write(b"\xff" * (len(expected_image(files, base)) + 3 * MIB))
        else:
            with contextlib.suppress(FileNotFoundError):
                os.unlink(os.path.join(folder, "out.bin"))
        where = "%s, base size %d" % (kind, base)
        failed = len(failures)
        path = packed_whole(program, folder, files, base, where, failures)
        if path is None:
            continue
        data = sum(len(d) for _, d in files)
        # The members' bytes, each start rounded to a block, and a block of
        # slack per member for what shares a block with its padding.
        allowed = data + (len(files) + 2) * 2 * 4096
        used = disk_bytes(path)
        if keeps_holes and base >= 65536 and used > allowed:
            failures.append("%s: the image takes %d bytes on disk for %d bytes of members"
                            % (where, used, data))
        beyond = blocks_past_end(path, kind)
        if beyond:
            failures.append("%s: blocks left past the image's end: %s" % (where, beyond))
        if not keeps_holes and used < len(expected_image(files, base)):
            failures.append("%s: %d bytes on disk for an image of %d: holes where none can be"
                            % (where, used, len(expected_image(files, base))))
        print("%s %s: %d bytes, %d on disk" % ("ok  " if len(failures) == failed else "FAIL",
                                               where, os.path.getsize(path), used))


def blocks_past_end(path, kind):
    """On XFS, the extents of the file that start at or past its end (as
    xfs_io's bmap lists them, in 512-byte units), which a run must not leave
    behind; elsewhere none are looked for."""
    if kind != "xfs" or not shutil.which("xfs_io"):
        return []
    end = (os.path.getsize(path) + 511) // 512
    listed = subprocess.run(["xfs_io", "-r", "-c", "bmap", path], stdout=subprocess.PIPE,
                            text=True, check=True).stdout
    beyond = []
    for line in listed.splitlines()[1:]:
        fields = line.split()
        if len(fields) >= 3 and fields[2] != "hole":
            start = int(fields[1].strip("[]:").split("..")[0])
            if start >= end:
                beyond.append(line.strip())
    return beyond


def check_small_members(program, folder, kind, failures):
    """500 members of 1 KiB each, at base sizes whose padding is mostly
    holes; and the same between members that fill their blocks but for a
    few bytes, whose padding is written. The image may take at most 1.2
    times the members' own disk blocks."""
    small = [pattern(1024, i + 1) for i in range(500)]
    mixed = [data for i, data in enumerate(small[:250])
             for data in (data, pattern(65536 - 100, i + 3))]
    for name, contents, bases in (("1 KiB members", small, (65536, MIB)),
                                  ("1 KiB members between full ones", mixed, (65536,))):
        files = [("s%03d.bin" % i, data) for i, data in enumerate(contents)]
        lay_out(folder, files)
        subprocess.run(["sync", "-f", folder])
        member_bytes = sum(disk_bytes(os.path.join(folder, n)) for n, _ in files)
        for base in bases:
            where = "%s, %d %s, base size %d" % (kind, len(files), name, base)
            with contextlib.suppress(FileNotFoundError):
                os.unlink(os.path.join(folder, "out.bin"))
            path = packed_whole(program, folder, files, base, where, failures)
            if path is None:
                continue
            subprocess.run(["sync", "-f", path])
            used = disk_bytes(path)
            ok = used <= 1.2 * member_bytes
            beyond = blocks_past_end(path, kind)
            if beyond:
                failures.append("%s: blocks left past the image's end: %s" % (where, beyond))
                ok = False
            if not ok:
                failures.append("%s: the image takes %d bytes on disk, %.2f times the "
                                "members' %d" % (where, used, used / member_bytes,
                                                 member_bytes))
            print("%s %s: %d bytes on disk, the members %d" % ("ok  " if ok else "FAIL", where,
                                                                used, member_bytes))
        for n, _ in files:
            os.unlink(os.path.join(folder, n))
    os.unlink(os.path.join(folder, "out.bin"))


def check_size_limit(program, folder, kind, failures):
    """A file size limit of 100 KiB inside the hole after the second of
    three members at base size 65536: the run fails with the image's write
    message, and the image holds the first two members' bytes and the zeros
    up to the end of the second's file-system block, as far as they were
    written."""
    files = [("l%d.bin" % i, pattern(1024, i + 1)) for i in range(3)]
    lay_out(folder, files)
    with contextlib.suppress(FileNotFoundError):
        os.unlink(os.path.join(folder, "out.bin"))
    where = "%s, a file size limit in a hole" % kind
    result = subprocess.run(["bash", "-c", 'trap - XFSZ; ulimit -f 100; exec "$@"', "limited",
                             program, "list.txt", "out.bin", "pack.h", "65536"],
                            cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=dict(os.environ, LC_ALL="C"))
    with open(os.path.join(folder, "out.bin"), "rb") as f:
        image = f.read()
        block = os.fstat(f.fileno()).st_blksize
    expected = expected_image(files, 65536)[:65536 + (1024 + block - 1) // block * block]
    if result.returncode != 1 or not result.stdout.endswith(say(IMAGE_WRITE_FAILED)):
        failures.append("%s: status %d and %r" % (where, result.returncode, result.stdout[-80:]))
    elif image != expected:
        failures.append("%s: the image holds %d bytes, not the %d written before the limit"
                        % (where, len(image), len(expected)))
    else:
        print("ok   %s: the image's write message, %d bytes kept" % (where, len(image)))
    for name, _ in files:
        os.unlink(os.path.join(folder, name))
    os.unlink(os.path.join(folder, "out.bin"))


def check_shared_blocks(program, folder, kind, failures):
    """On XFS and btrfs the kernel's copy shares a member's blocks with the
    image; hashing the members for the manifest, and sharing a member's
    blocks with an earlier one, must not lose that. At base size 65536 every
    member starts on a block of the file system."""
    if not shutil.which("filefrag"):
        print("SKIP %s shared blocks: filefrag is missing (Debian: e2fsprogs)" % kind)
        return
    files = members()
    files.append(("copy.bin", files[1][1]))
    lay_out(folder, files)
    with contextlib.suppress(FileNotFoundError):
        os.unlink(os.path.join(folder, "out.bin"))
    result = pack(program, folder, 65536, ["--manifest=pack.json", "--share-identical"])
    where = "%s, --manifest --share-identical" % kind
    if result.returncode != 0:
        failures.append("%s: status %d" % (where, result.returncode))
        return
    path = os.path.join(folder, "out.bin")
    with open(path, "rb") as f:
        if f.read() != expected_image(files[:-1], 65536):
            failures.append("%s: the image is not the members padded with zeros" % where)
            return
    subprocess.run(["sync", "-f", path])
    extents = subprocess.run(["filefrag", "-v", path], stdout=subprocess.PIPE, text=True).stdout
    if "shared" not in extents:
        failures.append("%s: no block of the image is shared with a member:\n%s"
                        % (where, extents))
        return
    print("ok   %s: the image shares the members' blocks" % where)


def check_full_disk(program, folder, failures):
    """On a tmpfs of 2 MiB: members of 600 KiB in all, at base size 1 MiB,
    make a logical image of 6 MiB that fits as holes; members of 3 MiB
    don't, and the run fails as on a full disk."""
    fits = [("f%d.bin" % i, pattern(100 * 1024, i + 1)) for i in range(6)]
    lay_out(folder, fits)
    result = pack(program, folder, MIB)
    with open(os.path.join(folder, "out.bin"), "rb") as f:
        image = f.read()
    if result.returncode != 0 or image != expected_image(fits, MIB):
        failures.append("small tmpfs: padding beyond the room left did not pack (status %d)"
                        % result.returncode)
    else:
        print("ok   small tmpfs: 6 MiB image of 600 KiB members in 2 MiB")
    for name, _ in fits:
        os.unlink(os.path.join(folder, name))
    os.unlink(os.path.join(folder, "out.bin"))
    too_many = [("g%d.bin" % i, pattern(300 * 1024, i + 1)) for i in range(5)]
    lay_out(folder, too_many[:2])
    # The members beyond the room are read from outside the small tmpfs.
    outside = tempfile.mkdtemp(prefix="brelvantor-members-")
    try:
        with open(os.path.join(folder, "list.txt"), "wb") as f:
            for name, data in too_many:
                path = os.path.join(outside, name)
                with open(path, "wb") as m:
                    m.write(data)
                f.write(path.encode() + b"\r\n")
        result = pack(program, folder, MIB)
    finally:
        shutil.rmtree(outside)
    if result.returncode != 1 or not result.stdout.endswith(say(IMAGE_WRITE_FAILED)):
        failures.append("small tmpfs: members beyond the room gave status %d and %r"
                        % (result.returncode, result.stdout[-80:]))
    else:
        print("ok   small tmpfs: members beyond the room fail with the image's write message")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    failures = []
    checked = 0
    with scratch_folder("brelvantor-holes-") as scratch:
        for kind, size, keeps_holes in (("tmpfs", 256 * MIB, True), ("ext4", 256 * MIB, True),
                                        ("xfs", 512 * MIB, True), ("btrfs", 256 * MIB, True),
                                        ("vfat", 256 * MIB, False)):
            reason = why_not(kind)
            if reason:
                print("SKIP %s: %s" % (kind, reason))
                continue
            try:
                with mounted(scratch, kind, size) as folder:
                    overwrite = not is_fuse(folder)
                    check_identity(program, folder, kind, keeps_holes, overwrite, failures)
                    checked += 1
                    if keeps_holes:
                        check_small_members(program, folder, kind, failures)
                        check_size_limit(program, folder, kind, failures)
                    if kind in ("xfs", "btrfs"):
                        check_shared_blocks(program, folder, kind, failures)
            except Unavailable as e:
                print("SKIP %s: %s" % (kind, e))
        reason = why_not("tmpfs")
        if reason:
            print("SKIP small tmpfs: %s" % reason)
        else:
            with mounted(scratch, "tmpfs-small", 2 * MIB) as folder:
                check_full_disk(program, folder, failures)
                checked += 1
    # Nothing mounted (not root, say) is nothing tested.
    return test_status(failures, checked > 0)


if __name__ == "__main__":
    sys.exit(main())
