"""The dependency file the tool writes when --depfile or BRELVANTOR_DEPFILE names one:
its bytes for names that need Make's escapes, the runs that must leave none,
and the failures to write it."""
from e2e_lib import (DEPFILE_NOT_WRITTEN, DIR, HDR, LIST, LIST_OPENED, MEMBER_NOT_OPENED,
                     NAME_NEEDS_UTF8, OUT, RUN, A, B, Computed, Case, collides, opened, opening,
                     packed, say)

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


def dependency_file(targets, prerequisites, members=(), directory=None, ansi=False):
    """The file for `targets`, the list and the `members` as they stand in
    the list (Shift-JIS), each by the path that opened it from the case's
    folder (on POSIX systems with its folder marks as '/', and under
    `directory`, -C's folder, when one is given). On POSIX systems the
    paths' bytes; on Windows in UTF-8, or with `ansi` in the ANSI code
    page."""
    def make(folder, runner):
        def opened_path(name):
            path = name if runner.windows else posix_path(name)
            return path if directory is None else directory + b"/" + path

        def written(path):
            if not runner.windows:
                return path
            code = {932: "cp932", 1252: "cp1252"}.get(runner.code_page, "utf-8") if ansi else "utf-8"
            return path.decode("cp932").encode(code)
        paths = [written(p) for p in list(prerequisites) + [opened_path(n) for n in members]]
        return (b" ".join(make_name(written(t)) for t in targets) + b":"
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
    cases += windows_charset_cases()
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


def windows_charset_cases():
    """On Windows the file's names are in what its reader reads: UTF-8 (Ninja
    and CMake), or with --depfile-charset=ansi the ANSI code page (GNU Make),
    whatever the names' code. タ is 0x83 0x5E in Shift-JIS, a '^' that ends a
    name for Ninja; 表 0x95 0x5C, a folder mark to both readers."""
    title = "データ\\タイトル.bin".encode("cp932")
    table = "表.bin".encode("cp932")
    image, header = packed(b"pack.h", b"pack_h", 2048, [("タイトル.bin".encode("cp932"),
                                                         "タイトル_bin".encode("cp932"), A),
                                                        (table, b"\x95\\_bin", B)])
    files = {LIST: title + b"\r\n" + table + b"\r\n", title: A, table: B}
    out = opening(LIST, OUT, HDR) + opened(title, table) + b"\n\n"
    table_image, table_header = packed(b"pack.h", b"pack_h", 2048, [(table, b"\x95\\_bin", B)])
    ab_image, ab_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                             (b"b.dat", b"b_dat", B)])
    ab_files = {LIST: b"a.bin\r\nb.dat\r\n", b"a.bin": A, b"b.dat": B}
    ab_out = opening(LIST, OUT, HDR) + opened(b"a.bin", b"b.dat") + b"\n\n"
    return [
        Case("Windows: Japanese names go into the dependency file in UTF-8", windows_only=True,
             files=dict(files), args=[b"--depfile=deps.d"] + RUN, status=0, out=out,
             new={OUT: image, HDR: header,
                  DEPS: dependency_file([OUT, HDR], [LIST], [title, table])}),
        Case("Windows: --depfile-charset=utf-8 is the default", windows_only=True,
             files=dict(files), args=[b"--depfile-charset=utf-8", b"--depfile=deps.d"] + RUN,
             status=0, out=out, new={OUT: image, HDR: header,
                                     DEPS: dependency_file([OUT, HDR], [LIST], [title, table])}),
        Case("Windows: --depfile-charset=ansi writes ASCII names as they are", windows_only=True,
             files=dict(ab_files), args=[b"--depfile-charset", b"ansi", b"--depfile=deps.d"] + RUN,
             status=0, out=ab_out,
             new={OUT: ab_image, HDR: ab_header,
                  DEPS: dependency_file([OUT, HDR], [LIST], [b"a.bin", b"b.dat"], ansi=True)}),
        # In code page 932 タ has a '^' for its second byte, 表 a '\\'; 1252
        # has neither character. UTF-8 carries both, and the message says so.
        Case("Windows: a name the ANSI code page can't carry is refused, naming UTF-8",
             windows_only=True, code_pages=(932, 1252), files=dict(files),
             args=[b"--depfile-charset=ansi", b"--depfile=deps.d"] + RUN, status=1,
             out=out + say(NAME_NEEDS_UTF8, title),
             new={OUT: image, HDR: header}),
        Case("Windows: in code page 932 a character whose second byte is '\\' is refused",
             windows_only=True, code_pages=(932,),
             files={LIST: table + b"\r\n", table: B},
             args=[b"--depfile-charset=ansi", b"--depfile=deps.d"] + RUN, status=1,
             out=opening(LIST, OUT, HDR) + opened(table) + b"\n\n" + say(NAME_NEEDS_UTF8, table),
             new={OUT: table_image, HDR: table_header}),
        Case("Windows: where the ANSI code page is UTF-8, ansi writes UTF-8", windows_only=True,
             code_pages=(65001,), files=dict(files),
             args=[b"--depfile-charset=ansi", b"--depfile=deps.d"] + RUN, status=0, out=out,
             new={OUT: image, HDR: header,
                  DEPS: dependency_file([OUT, HDR], [LIST], [title, table], ansi=True)}),
    ]
