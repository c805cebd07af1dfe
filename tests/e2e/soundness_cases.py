"""Cases where the machine fails the tool or the user hands it something that
would hurt: full disks, file size limits, read errors, members of 2 GiB and
more, FIFOs and devices, and the same file named twice. Every fault is real:
a device, a resource limit, or a system call failed on purpose by strace."""
import os
import subprocess

from e2e_lib import (DIR, FIFO, HDR, HEADER_WRITE_FAILED, IMAGE_OPENED, IMAGE_WRITE_FAILED, LIST,
                     LIST_OPENED, LIST_READ_FAILED, MEMBER_NOT_OPENED, MEMBER_OPENED,
                     MEMBER_READ_FAILED,
                     MEMBER_TOO_LARGE, OFFSET_OUT_OF_RANGE, OUT, RUN, SAME_FILE, A, B, Case,
                     Computed, HardLink, Sparse, Symlink, crlf, header_entry, header_prologue, opened,
                     opening, packed, padded, pattern, say)

GIB = 1024 * 1024 * 1024


def header_with(*members, closed=False, base=2048):
    return packed(b"pack.h", b"pack_h", base, members, closed=closed)[1]


READS = "read,pread64,readv,copy_file_range"
WRITES = "write,pwrite64,writev,copy_file_range"


def faulty(path, fault, calls=READS):
    """Runs the command under strace, failing every one of `calls` on `path`
    as told (error=EIO, or retval=0 for reads that come back short). The
    calls include the kernel's copy, which large members go through first."""
    def wrap(command, root):
        target = os.path.join(root.decode(), path)
        # LeakSanitizer can't run under ptrace; the rest of a sanitizer build can.
        return (["strace", "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
                 "-P", target, "-e", "trace=" + calls, "-e", "inject=%s:%s" % (calls, fault)]
                + command)
    return wrap


def growing(member, extra=b"more"):
    """Runs the command under gdb, stopped where the member's copy begins,
    after the member was measured, to append `extra` to it there: a member
    that grows during the run, without any timing luck. gdb's own words go
    to standard error; the tool's console is the case's."""
    def wrap(command, root):
        program, args = command[0], command[1:]
        path = os.path.join(root, member)
        return ["bash", "-c", 'exec 3>&1; exec gdb -q -batch -nx "$@" 1>&2', "gdb",
                "-ex", "set environment ASAN_OPTIONS=detect_leaks=0",
                "-ex", "break WritePaddedMember",
                "-ex", b"run " + b" ".join(args) + b" >&3",
                "-ex", b"shell printf %s >> '" % extra + path + b"'",
                "-ex", "continue", "-ex", "quit $_exitcode", program]
    return wrap


def file_size_limit(kib, signal_ignored=False):
    """Runs the command with a file size limit. Its signal keeps its default,
    which would kill the run: the tool must turn it into a write error. Wine
    can't do that for the Windows program, which has no such signal on
    Windows: there the signal is ignored before the run starts."""
    def wrap(command, root):
        trap = "trap '' XFSZ" if signal_ignored else "trap - XFSZ"
        return ["bash", "-c", "%s; ulimit -f %d; exec \"$@\"" % (trap, kib), "limited"] + command
    return wrap


def write_failure_cases():
    big = pattern(2 * 1024 * 1024, 5)
    limited = pattern(300 * 1024, 6)
    # Small members gather in the block buffer: a full disk shows when the
    # image is closed. A large one fills the buffer and shows at once.
    cases = [
        Case("a full disk under the image, found when the image is closed",
             files={LIST: b"m.bin\n", b"m.bin": A}, args=[LIST, b"/dev/full", HDR], status=1,
             out=opening(LIST, b"/dev/full", HDR) + opened(b"m.bin") + b"\n\n"
             + say(IMAGE_WRITE_FAILED),
             new={HDR: header_with((b"m.bin", b"m_bin", A))}),
        Case("a full disk under the image, found while a member is copied",
             files={LIST: b"m.bin\nb.dat\n", b"m.bin": big, b"b.dat": B},
             args=[LIST, b"/dev/full", HDR], status=1,
             out=opening(LIST, b"/dev/full", HDR) + opened(b"m.bin") + say(IMAGE_WRITE_FAILED),
             new={HDR: header_with((b"m.bin", b"m_bin", big))}),
    ]
    return cases + [
        Case("a full disk under the header, found when it is closed",
             files={LIST: b"a.bin\n", b"a.bin": A}, args=[LIST, OUT, b"/dev/full"], status=1,
             out=opening(LIST, OUT, b"/dev/full") + opened(b"a.bin") + b"\n\n"
             + say(HEADER_WRITE_FAILED),
             new={OUT: packed(b"x", b"x", 2048, [(b"a", b"a", A)])[0]}),
    ] + [
        Case("a file size limit part-way through the image" + (" (Wine)" if windows else ""),
             native_only=not windows, windows_only=windows,
             files={LIST: b"m.bin\nb.dat\n", b"m.bin": limited, b"b.dat": B}, args=RUN,
             wrap=file_size_limit(100, signal_ignored=windows), status=1,
             out=opening(LIST, OUT, HDR) + opened(b"m.bin") + say(IMAGE_WRITE_FAILED),
             new={OUT: limited[:100 * 1024], HDR: header_with((b"m.bin", b"m_bin", limited))})
        for windows in (False, True)
    ]


def read_failure_cases():
    return [
        Case("a read error on a member",
             files={LIST: b"b.dat\na.bin\n", b"a.bin": A, b"b.dat": B}, args=RUN,
             wrap=faulty("a.bin", "error=EIO"), status=1,
             out=opening(LIST, OUT, HDR) + opened(b"b.dat", b"a.bin")
             + say(MEMBER_READ_FAILED, b"a.bin"),
             new={OUT: packed(b"x", b"x", 2048, [(b"b", b"b", B)])[0],
                  HDR: header_with((b"b.dat", b"b_dat", B), (b"a.bin", b"a_bin", A))}),
        Case("a member that yields fewer bytes than measured",
             files={LIST: b"a.bin\n", b"a.bin": A}, args=RUN,
             wrap=faulty("a.bin", "retval=0"), status=1,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin") + say(MEMBER_READ_FAILED, b"a.bin"),
             new={OUT: b"", HDR: header_with((b"a.bin", b"a_bin", A))}),
        Case("a small member that grows after it was measured", native_only=True,
             files={LIST: b"b.dat\n", b"b.dat": B}, args=RUN, wrap=growing(b"b.dat"),
             status=1, out=opening(LIST, OUT, HDR) + opened(b"b.dat")
             + say(MEMBER_READ_FAILED, b"b.dat"),
             # The read that takes its last piece finds the extra bytes, so
             # nothing of it reaches the image.
             new={b"b.dat": B + b"more", OUT: b"",
                  HDR: header_with((b"b.dat", b"b_dat", B))}),
        Case("a large member that grows after it was measured", native_only=True,
             files={LIST: b"big.bin\n", b"big.bin": pattern(200 * 1024, 8)}, args=RUN,
             wrap=growing(b"big.bin"), status=1,
             out=opening(LIST, OUT, HDR) + opened(b"big.bin")
             + say(MEMBER_READ_FAILED, b"big.bin"),
             new={b"big.bin": pattern(200 * 1024, 8) + b"more",
                  OUT: packed(b"x", b"x", 2048, [(b"b", b"b", pattern(200 * 1024, 8))])[0],
                  HDR: header_with((b"big.bin", b"big_bin", pattern(200 * 1024, 8)))}),
        Case("a read error on the list",
             files={LIST: b"a.bin\n", b"a.bin": A}, args=RUN,
             wrap=faulty("list.txt", "error=EIO"), status=1,
             out=say(LIST_OPENED, LIST) + say(LIST_READ_FAILED, LIST)),
    ]


def reads_a_little(name, count=100):
    """A reader of the FIFO `name` that takes `count` bytes and goes away,
    closing the pipe under the tool."""
    def start(root):
        return subprocess.Popen(["head", "-c", str(count), os.path.join(root, name)],
                                stdout=subprocess.DEVNULL)
    return start


def kernel_copy_cases():
    """Members of 64 KiB and more are copied inside the kernel first. Every
    failure of that copy is found out by the stream copy, which does the
    member again from its start and tells the reading side from the writing
    one; where the kernel merely can't copy, the stream copy just does it."""
    big = pattern(200 * 1024, 8)
    files = {LIST: b"b.dat\nbig.bin\n", b"b.dat": B, b"big.bin": big}
    image, header = packed(b"pack.h", b"pack_h", 2048, [(b"b.dat", b"b_dat", B),
                                                       (b"big.bin", b"big_bin", big)])
    both = header_with((b"b.dat", b"b_dat", B), (b"big.bin", b"big_bin", big))
    b_only = packed(b"x", b"x", 2048, [(b"b", b"b", B)])[0]
    cases = [
        Case("a read error on a large member, on both copies", files=files, args=RUN,
             wrap=faulty("big.bin", "error=EIO"), status=1,
             out=opening(LIST, OUT, HDR) + opened(b"b.dat", b"big.bin")
             + say(MEMBER_READ_FAILED, b"big.bin"), new={OUT: b_only, HDR: both}),
        Case("a large member that ends early, on both copies", files=files, args=RUN,
             wrap=faulty("big.bin", "retval=0"), status=1,
             out=opening(LIST, OUT, HDR) + opened(b"b.dat", b"big.bin")
             + say(MEMBER_READ_FAILED, b"big.bin"), new={OUT: b_only, HDR: both}),
        Case("a full disk under a large member, on both copies",
             files={LIST: b"big.bin\n", b"big.bin": big}, args=RUN,
             wrap=faulty("out.bin", "error=ENOSPC", WRITES), status=1,
             out=opening(LIST, OUT, HDR) + opened(b"big.bin") + say(IMAGE_WRITE_FAILED),
             new={OUT: b"", HDR: header_with((b"big.bin", b"big_bin", big))}),
    ]
    # The kernel's copy is really taken: killed at its first call, the run
    # leaves only what went out before the large member, and a run of small
    # members never calls it.
    killed = ("strace", "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
              "-e", "trace=copy_file_range", "-e", "inject=copy_file_range:signal=KILL")
    cases += [
        Case("a large member goes through the kernel's copy", native_only=True, files=files,
             args=RUN, wrap=lambda command, root: list(killed) + command, status=-9, out=b"",
             new={OUT: b_only, HDR: b""}),
        Case("small members never go through the kernel's copy", native_only=True,
             files={LIST: b"b.dat\n", b"b.dat": B}, args=RUN,
             wrap=lambda command, root: list(killed) + command, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"b.dat") + b"\n\n",
             new={OUT: b_only, HDR: header_with((b"b.dat", b"b_dat", B), closed=True)}),
    ]
    # EIO doesn't say which side failed: the stream copy finds that both
    # can be read and written here and packs the member. The others are the
    # kernel saying it can't copy between these two files.
    for error in ("EIO", "ENOSYS", "EXDEV", "EINVAL", "EOPNOTSUPP"):
        cases.append(Case("the kernel's copy fails with %s: the stream copy packs it" % error,
                          files=files, args=RUN,
                          wrap=faulty("big.bin", "error=" + error, "copy_file_range"), status=0,
                          out=opening(LIST, OUT, HDR) + opened(b"b.dat", b"big.bin") + b"\n\n",
                          new={OUT: image, HDR: header}))
    return cases


def pipe_cases():
    """Pipes that close under the tool are write errors like any other, and
    a console nobody reads is no reason to stop."""
    big = pattern(1024 * 1024, 7)
    names = [b"m%04d.bin" % i for i in range(2000)]
    members = {name: pattern(10 + i % 50, i) for i, name in enumerate(names)}
    many = {LIST: b"\n".join(names) + b"\n"}
    many.update(members)
    every = [(name, name.replace(b".", b"_"), members[name]) for name in names]
    image, header = packed(b"pack.h", b"pack_h", 2048, every)
    many_and_fifo = dict(many)
    many_and_fifo[HDR] = FIFO

    # Where the header's pipe breaks depends on its buffer: the run is
    # checked for being stopped at some member k, exactly as a failure
    # there must leave it.
    def stopped_at(console):
        return console.count(say(MEMBER_OPENED, b"").lstrip(b"\n"))

    def header_out(console):
        k = stopped_at(console)
        return opening(LIST, OUT, HDR) + opened(*names[:k]) + say(HEADER_WRITE_FAILED)

    def header_new(console):
        k = max(stopped_at(console), 1)
        return {OUT: packed(b"x", b"x", 2048, every[:k - 1])[0]}

    return [
        Case("an image FIFO whose reader stops after 100 bytes", native_only=True,
             files={LIST: b"m.bin\nb.dat\n", b"m.bin": big, b"b.dat": B, OUT: FIFO},
             companion=reads_a_little(OUT), args=RUN, status=1,
             out=opening(LIST, OUT, HDR) + opened(b"m.bin") + say(IMAGE_WRITE_FAILED),
             new={HDR: header_with((b"m.bin", b"m_bin", big))}),
        Case("a header FIFO whose reader stops after 100 bytes", native_only=True,
             files=many_and_fifo, companion=reads_a_little(HDR), args=RUN,
             status=1, out=header_out, new=header_new),
        Case("a console whose reader has gone: the usage screen still ends with 0",
             native_only=True, console_gone=True, args=[], status=0, out=b""),
        Case("a console whose reader has gone: the run completes", native_only=True,
             files=many, console_gone=True, args=RUN, status=0, out=b"",
             new={OUT: image, HDR: header}),
    ]


def size_cases():
    cases = []
    for size in (2 * GIB, 5 * GIB):
        cases.append(Case("a sparse member of %d GiB is refused" % (size // GIB),
                          files={LIST: b"a.bin\nhuge\n", b"a.bin": A, b"huge": Sparse(size)},
                          args=RUN, status=1,
                          out=opening(LIST, OUT, HDR) + opened(b"a.bin", b"huge")
                          + say(MEMBER_TOO_LARGE, b"huge"),
                          new={OUT: packed(b"x", b"x", 2048, [(b"a", b"a", A)])[0],
                               HDR: header_with((b"a.bin", b"a_bin", A))}))
    # At base size 1 the running offset counts bytes: after 2147483647 + 1
    # of them the next member's offset can't be stated. The image goes to
    # the null device, so nothing of it is stored.
    largest = 0x7FFFFFFF
    prologue = header_prologue(b"pack.h", b"pack_h", 1)
    entries = (header_entry(b"pack_h", b"huge", b"huge", 0, largest, largest)
               + header_entry(b"pack_h", b"one", b"one", largest, 1, 1))
    for null, native_only in ((b"/dev/null", True), (b"NUL", False)):
        cases.append(Case("an offset beyond 2147483647 blocks is refused (image %s)" % null.decode(),
                          native_only=native_only, windows_only=not native_only,
                          files={LIST: b"huge one a.bin", b"huge": Sparse(largest), b"one": b"1",
                                 b"a.bin": A},
                          args=[LIST, null, HDR, b"1"], status=1,
                          out=opening(LIST, null, HDR, 1) + opened(b"huge", b"one", b"a.bin")
                          + say(OFFSET_OUT_OF_RANGE, b"a.bin"),
                          new={HDR: crlf(prologue + entries)}))
    return cases


def not_regular_cases():
    # /proc files measure 0 bytes and hold more: packing one as empty would
    # lose its bytes without a word.
    cases = [Case("a member that holds more than it measures", native_only=True,
                  files={LIST: b"/proc/version\n"}, args=RUN, status=1,
                  out=opening(LIST, OUT, HDR) + opened(b"/proc/version")
                  + say(MEMBER_READ_FAILED, b"/proc/version"),
                  new={OUT: b"", HDR: header_with((b"version", b"version", b""))})]
    for what, name, content, native_only, windows_only in (
            ("a FIFO", b"pipe", FIFO, True, False),
            ("the null device", b"/dev/null", None, True, False),
            ("the NUL device", b"NUL", None, False, True),
            ("a folder", b"folder", DIR, False, False)):
        files = {LIST: b"a.bin\n" + name + b"\nb.dat\n", b"a.bin": A, b"b.dat": B}
        if content is not None:
            files[name] = content
        cases.append(Case("%s as a member is refused without waiting" % what,
                          native_only=native_only, windows_only=windows_only, files=files,
                          args=RUN, status=1,
                          out=opening(LIST, OUT, HDR) + opened(b"a.bin")
                          + say(MEMBER_NOT_OPENED, name),
                          new={OUT: packed(b"x", b"x", 2048, [(b"a", b"a", A)])[0],
                               HDR: header_with((b"a.bin", b"a_bin", A))}))
    return cases


def same_file_cases():
    lst = b"a.bin\n"
    base_files = {LIST: lst, b"a.bin": A}
    cases = []
    for what, image, extra, native_only, windows_only in (
            ("by the same name", LIST, {}, False, False),
            ("through ./", b"./list.txt", {}, False, False),
            ("through a symbolic link", b"link.txt", {b"link.txt": Symlink(LIST)}, False, False),
            ("through a hard link", b"hard.txt", {b"hard.txt": HardLink(LIST)}, False, False),
            ("in another letter case", b"LIST.TXT", {}, False, True)):
        files = dict(base_files)
        files.update(extra)
        cases.append(Case("the list named again as the image %s is left whole" % what,
                          native_only=native_only, windows_only=windows_only, files=files,
                          args=[LIST, image, HDR], status=1,
                          out=say(LIST_OPENED, LIST) + say(SAME_FILE, image)))
    cases += [
        Case("the list named again as the header is left whole", files=dict(base_files),
             args=[LIST, OUT, b"./list.txt"], status=1,
             out=say(LIST_OPENED, LIST) + say(SAME_FILE, b"./list.txt")),
        Case("the image named again as the header", files=dict(base_files),
             args=[LIST, OUT, b"./out.bin"], status=1,
             out=say(LIST_OPENED, LIST) + say(IMAGE_OPENED, OUT) + say(SAME_FILE, b"./out.bin"),
             new={OUT: b""}),
        Case("the image named as a member",
             files={LIST: b"a.bin\n./out.bin\n", b"a.bin": A}, args=RUN, status=1,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin") + say(SAME_FILE, b"./out.bin"),
             new={OUT: packed(b"x", b"x", 2048, [(b"a", b"a", A)])[0],
                  HDR: header_with((b"a.bin", b"a_bin", A))}),
        Case("the header named as a member through a symbolic link",
             files={LIST: b"a.bin\nh.link\n", b"a.bin": A, b"h.link": Symlink(HDR)},
             args=RUN, status=1,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin") + say(SAME_FILE, b"h.link"),
             new={OUT: packed(b"x", b"x", 2048, [(b"a", b"a", A)])[0],
                  HDR: header_with((b"a.bin", b"a_bin", A))}),
        Case("the list itself may be a member",
             files={LIST: b"list.txt\n"}, args=RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(LIST) + b"\n\n",
             new={OUT: packed(b"x", b"x", 2048, [(b"l", b"l", b"list.txt\n")])[0],
                  HDR: header_with((b"list.txt", b"list_txt", b"list.txt\n"), closed=True)}),
        Case("devices may be named as image and header both",
             native_only=True, files=dict(base_files), args=[LIST, b"/dev/null", b"/dev/null"],
             status=0, out=opening(LIST, b"/dev/null", b"/dev/null") + opened(b"a.bin") + b"\n\n"),
    ]
    return cases


def written_before_hole(data, base):
    """The image a run leaves when it stops right after passing over the hole
    in `data`'s padding: the member and the zeros up to the file system's
    next block, since a hole is only made by the write after it."""
    def make(folder, runner):
        block = os.stat(folder).st_blksize
        return padded(data, base)[:(len(data) + block - 1) // block * block]
    return Computed(make)


def hole_cases():
    """At base sizes above the file system's block, a regular image gets
    holes where the padding covers whole blocks. Read back it must be the
    image of written zeros. A failure is told as a run that writes every
    zero tells it, with the same status, but may come a member later: a hole
    past the file size limit fails at the write after it. A failed run's
    image may then end before the last padding it passed over."""
    big = pattern(200 * 1024, 8)
    small = (b"a.bin", b"a_bin", A)
    large = (b"big.bin", b"big_bin", big)
    empty = (b"e.bin", b"e_bin", b"")
    files = {LIST: b"a.bin\nbig.bin\ne.bin\nb.dat\n", b"a.bin": A, b"big.bin": big,
             b"e.bin": b"", b"b.dat": B}
    cases = []
    for base in (8192, 65536, 1048576):
        members = [small, large, empty, (b"b.dat", b"b_dat", B)]
        image, header = packed(b"pack.h", b"pack_h", base, members)
        done = opening(LIST, OUT, HDR, base) + opened(b"a.bin", b"big.bin", b"e.bin", b"b.dat")
        cases.append(Case("holes at base size %d read back as the padding's zeros" % base,
                          files=dict(files), args=RUN + [b"%d" % base], status=0,
                          out=done + b"\n\n", new={OUT: image, HDR: header}))
        # Where the position can't be moved past the padding, the zeros are
        # written.
        cases.append(Case("a hole refused at base size %d: its zeros are written" % base,
                          native_only=True, files=dict(files), args=RUN + [b"%d" % base],
                          wrap=faulty("out.bin", "error=EINVAL", "lseek"), status=0,
                          out=done + b"\n\n", new={OUT: image, HDR: header}))
    base = 1048576
    at_mib = RUN + [b"%d" % base]
    # The limit falls inside the first member's hole, or at its end: either
    # way the next member's write, past the limit, fails.
    cases += [Case("a file size limit %s" % where, native_only=True,
                   files={LIST: b"a.bin\nb.dat\n", b"a.bin": A, b"b.dat": B}, args=at_mib,
                   wrap=file_size_limit(kib), status=1,
                   out=opening(LIST, OUT, HDR, base) + opened(b"a.bin", b"b.dat")
                   + say(IMAGE_WRITE_FAILED),
                   new={OUT: written_before_hole(A, base),
                        HDR: header_with(small, (b"b.dat", b"b_dat", B), base=base)})
              for where, kib in (("inside a hole's range", 100), ("at the end of a hole", 1024))]
    cases += [
        # An image that ends in a hole is made its full length by its last
        # zero, which fails past the limit.
        Case("a file size limit inside the last hole", native_only=True,
             files={LIST: b"a.bin\n", b"a.bin": A}, args=at_mib,
             wrap=file_size_limit(100), status=1,
             out=opening(LIST, OUT, HDR, base) + opened(b"a.bin") + b"\n\n"
             + say(IMAGE_WRITE_FAILED),
             new={OUT: written_before_hole(A, base), HDR: header_with(small, base=base)}),
        Case("a full disk under an image with holes", native_only=True,
             files={LIST: b"a.bin\n", b"a.bin": A}, args=at_mib,
             wrap=faulty("out.bin", "error=ENOSPC", WRITES), status=1,
             out=opening(LIST, OUT, HDR, base) + opened(b"a.bin") + say(IMAGE_WRITE_FAILED),
             new={OUT: b"", HDR: header_with(small, base=base)}),
        Case("a read error on a member after a hole", native_only=True,
             files={LIST: b"a.bin\nb.dat\n", b"a.bin": A, b"b.dat": B}, args=at_mib,
             wrap=faulty("b.dat", "error=EIO"), status=1,
             out=opening(LIST, OUT, HDR, base) + opened(b"a.bin", b"b.dat")
             + say(MEMBER_READ_FAILED, b"b.dat"),
             new={OUT: written_before_hole(A, base),
                  HDR: header_with(small, (b"b.dat", b"b_dat", B), base=base)}),
        # The read that takes a small member's last piece tells that it grew
        # before anything of it is written; a large one is told after its
        # kernel copy and padding, as without holes.
        Case("a small member that grows, before a hole", native_only=True,
             files={LIST: b"b.dat\n", b"b.dat": B}, args=at_mib, wrap=growing(b"b.dat"),
             status=1, out=opening(LIST, OUT, HDR, base) + opened(b"b.dat")
             + say(MEMBER_READ_FAILED, b"b.dat"),
             new={b"b.dat": B + b"more", OUT: b"",
                  HDR: header_with((b"b.dat", b"b_dat", B), base=base)}),
        Case("a large member that grows, before a hole", native_only=True,
             files={LIST: b"big.bin\n", b"big.bin": big}, args=at_mib,
             wrap=growing(b"big.bin"), status=1,
             out=opening(LIST, OUT, HDR, base) + opened(b"big.bin")
             + say(MEMBER_READ_FAILED, b"big.bin"),
             new={b"big.bin": big + b"more", OUT: written_before_hole(big, base),
                  HDR: header_with(large, base=base)}),
        # A device keeps no holes: every zero goes to it and fails there.
        Case("a full disk as the image at a base size with holes",
             files={LIST: b"a.bin\n", b"a.bin": A}, args=[LIST, b"/dev/full", HDR, b"1048576"],
             status=1, out=opening(LIST, b"/dev/full", HDR, base) + opened(b"a.bin")
             + say(IMAGE_WRITE_FAILED), new={HDR: header_with(small, base=base)}),
    ]
    return cases


def soundness_cases():
    return (write_failure_cases() + read_failure_cases() + kernel_copy_cases() + pipe_cases()
            + hole_cases()
            + size_cases()
            + not_regular_cases() + same_file_cases())

