"""The dependency file the tool writes when --depfile or BRELVANTOR_DEPFILE names one:
its bytes for names that need Make's escapes, the runs that must leave none,
and the failures to write it."""
from e2e_lib import (DEPFILE_NOT_WRITTEN, DIR, HDR, LIST, LIST_OPENED, MEMBER_NOT_OPENED, OUT,
                     RUN, A, B, Computed, Case, collides, opened, opening, packed, say)

DEPS = b"deps.d"


def make_name(name):
    """A file name as GNU Make and Ninja both read it back: '$' doubled, '#'
    and ':' after a backslash, a blank after one more than twice the
    backslashes before it."""
    out = bytearray()
    backslashes = 0
    for byte in name:
        if byte == ord(" "):
            out += b"\\" * (backslashes + 1)
        elif byte in b"#:":
            out += b"\\"
        elif byte == ord("$"):
            out += b"$"
        out.append(byte)
        backslashes = backslashes + 1 if byte == ord("\\") else 0
    return bytes(out)


def posix_path(name):
    """A list's name as the tool opens it on POSIX systems: each backslash
    that marks a folder (not the second byte of a Shift-JIS character) as
    '/'."""
    out = bytearray()
    i = 0
    while i < len(name):
        byte = name[i]
        if (0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC) and i + 1 < len(name):
            out += name[i:i + 2]
            i += 2
            continue
        out.append(ord("/") if byte == ord("\\") else byte)
        i += 1
    return bytes(out)


def dependency_file(targets, prerequisites, members=(), directory=None):
    """The file for `targets`, the list and the `members` as they stand in
    the list, each by the path that opened it from the case's folder (on
    POSIX systems with its folder marks as '/', and under `directory`, -C's
    folder, when one is given)."""
    def make(folder, runner):
        def opened_path(name):
            path = name if runner.windows else posix_path(name)
            return path if directory is None else directory + b"/" + path
        paths = list(prerequisites) + [opened_path(name) for name in members]
        return (b" ".join(make_name(t) for t in targets) + b":"
                + b"".join(b" \\\n  " + make_name(p) for p in paths) + b"\n"
                + b"".join(b"\n" + make_name(p) + b":\n" for p in paths))
    return Computed(make)


def dependency_file_cases():
    # 表 is 0x95 0x5C: its 0x5C is the second byte of a character, where the
    # backslash before it divides folders.
    odd = "a$b#c\\表.bin".encode("cp932")
    odd_on_disk = "a$b#c/表.bin".encode("cp932")
    image, header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                       (b"\x95\\.bin", b"\x95\\_bin", B),
                                                       (b"a.bin", b"a_bin", A)])
    ab_image, ab_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                             (b"b.dat", b"b_dat", B)])
    a_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A)], closed=False)[1]
    ab_files = {LIST: b"a.bin\r\nb.dat\r\n", b"a.bin": A, b"b.dat": B}
    ab_out = opening(LIST, OUT, HDR) + opened(b"a.bin", b"b.dat") + b"\n\n"
    cases = [
        Case("a completed run writes the list and every member opened, in order",
             files={LIST: b"a.bin\r\n" + odd + b"\r\n./a.bin\r\n", b"a.bin": A, odd_on_disk: B},
             args=RUN, env={"BRELVANTOR_DEPFILE": "deps.d"}, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin", odd, b"./a.bin")
             + collides(b"a.bin", b"./a.bin", b"a_bin") + b"\n\n",
             new={OUT: image, HDR: header,
                  DEPS: dependency_file([OUT, HDR], [LIST], [b"a.bin", odd, b"./a.bin"])}),
        Case("blanks, '#' and '$' in the folders and outputs are escaped",
             files={b"my lists\\x\\ y.txt": b"a.bin\r\nb.dat\r\n", b"a.bin": A, b"b.dat": B,
                    b"out dir": DIR},
             args=[b"my lists\\x\\ y.txt", b"o#u$t.bin", b"out dir\\pack.h"],
             env={"BRELVANTOR_DEPFILE": "deps.d"}, status=0,
             out=opening(b"my lists\\x\\ y.txt", b"o#u$t.bin", b"out dir\\pack.h")
             + opened(b"a.bin", b"b.dat") + b"\n\n",
             new={b"o#u$t.bin": ab_image, b"out dir\\pack.h": ab_header,
                  DEPS: dependency_file([b"o#u$t.bin", b"out dir\\pack.h"],
                                        [b"my lists\\x\\ y.txt"], [b"a.bin", b"b.dat"])}),
        Case("an empty BRELVANTOR_DEPFILE asks for no dependency file", files=dict(ab_files),
             args=RUN, env={"BRELVANTOR_DEPFILE": ""}, status=0, out=ab_out,
             new={OUT: ab_image, HDR: ab_header}),
        Case("a failed run writes no dependency file",
             files={LIST: b"a.bin\r\nmissing.bin\r\n", b"a.bin": A}, args=RUN,
             env={"BRELVANTOR_DEPFILE": "deps.d"}, status=1,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin")
             + say(MEMBER_NOT_OPENED, b"missing.bin"),
             new={OUT: packed(b"x", b"x", 2048, [(b"a", b"a", A)])[0], HDR: a_header}),
    ]
    # The image and header are complete by then; the run still fails, as the
    # build that asked for the file can't follow the members without it.
    for what, target in (("in a folder that does not exist", b"nowhere/deps.d"),
                         ("on a full disk", b"/dev/full"),
                         ("named as the image", OUT), ("named as the header", HDR)):
        cases.append(Case("a dependency file %s is a failure" % what, files=dict(ab_files),
                          args=RUN, env={"BRELVANTOR_DEPFILE": target.decode()}, status=1,
                          out=ab_out + say(DEPFILE_NOT_WRITTEN, target),
                          new={OUT: ab_image, HDR: ab_header}))
    # A file the run reads is told apart before any output is opened, so
    # nothing is written at all.
    for what, target in (("named as the list", LIST), ("named as a member", b"b.dat")):
        cases.append(Case("a dependency file %s is a failure" % what, files=dict(ab_files),
                          args=RUN, env={"BRELVANTOR_DEPFILE": target.decode()}, status=1,
                          out=say(LIST_OPENED, LIST) + say(DEPFILE_NOT_WRITTEN, target)))
    return cases
