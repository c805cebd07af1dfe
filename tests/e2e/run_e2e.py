#!/usr/bin/env python3
"""End-to-end tests: the built program, started as a user starts it, on real
files in a temporary folder. Every case compares the console bytes, the exit
status and every file in the folder afterwards.

    run_e2e.py --program build/brelvantor [--launcher "wine"] [-k substring]
"""
import argparse
import os
import sys

from e2e_lib import (DIR, HDR, HEADER_NOT_OPENED, HEADER_OPENED, IMAGE_NOT_OPENED, IMAGE_OPENED,
                     LIST, LIST_NOT_OPENED, LIST_OPENED, MEMBER_NOT_OPENED, NO_BUFFER, OUT, RUN,
                     USAGE, A, B, Case, Runner, collides, crlf, header_entry, header_prologue,
                     opened, opening, packed, pattern, say, sjis, units)
from dependency_file_cases import dependency_file_cases
from manifest_cases import manifest_cases
from share_cases import share_cases
from name_cases import name_cases
from option_cases import all_option_cases
from output_cases import (alias_cases, left_staged_file_cases, long_name_and_manifest_name_cases,
                          member_as_output_cases)
from soundness_cases import soundness_cases
from system_name_cases import system_name_cases

TERMINAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "on_terminal.py")
C = pattern(100, 3)
D = pattern(600, 4)


def worked_example():
    image, header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                       (b"b.dat", b"b_dat", B)])
    assert len(image) == 3 * 2048
    return [
        Case("worked example: two members, three blocks",
             files={LIST: b"data\\a.bin\r\nb.dat\r\n", b"data/a.bin": A, b"b.dat": B},
             args=RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"data\\a.bin", b"b.dat") + b"\n\n",
             new={OUT: image, HDR: header}),
        Case("worked example with the header in a folder",
             files={LIST: b"data\\a.bin\nb.dat\n", b"data/a.bin": A, b"b.dat": B, b"out": DIR},
             args=[LIST, OUT, b"out\\pack.h"], status=0,
             out=opening(LIST, OUT, b"out\\pack.h") + opened(b"data\\a.bin", b"b.dat") + b"\n\n",
             new={OUT: image, b"out\\pack.h": header}),
    ]


def usage_cases():
    cases = []
    for args in ([], [LIST], [LIST, OUT], RUN + [b"2048", b"extra"], RUN + [b"1", b"2", b"3"]):
        # Only a bare command asks for the screen; a build step that names too
        # few or too many files must fail.
        cases.append(Case("usage screen for %d arguments" % len(args),
                          files={LIST: b"a.bin\n", b"a.bin": A}, args=args,
                          status=0 if not args else 1, out=USAGE))
    return cases


def base_size_cases():
    cases = []
    for size, base in ((b"0", 2048), (b"abc", 2048), (b"", 2048), (b"512", 512),
                       (b"4096byte", 4096), (b" 4096", 4096), (b"3", 3), (b"65536", 65536)):
        image, header = packed(b"pack.h", b"pack_h", base, [(b"c.bin", b"c_bin", C),
                                                           (b"d.bin", b"d_bin", D)])
        cases.append(Case("size %r gives base size %d" % (size, base),
                          files={LIST: b"c.bin\nd.bin\n", b"c.bin": C, b"d.bin": D},
                          args=RUN + [size], status=0,
                          out=opening(LIST, OUT, HDR, base) + opened(b"c.bin", b"d.bin") + b"\n\n",
                          new={OUT: image, HDR: header}))
    # The image's layout spelt out byte by byte rather than by the helper
    # the other cases share.
    for size, image in ((b"512", C + bytes(412) + D + bytes(424)), (b"1", C + D)):
        base = int(size)
        header = crlf(header_prologue(b"pack.h", b"pack_h", base)
                      + header_entry(b"pack_h", b"c.bin", b"c_bin", 0, units(100, base), 100)
                      + header_entry(b"pack_h", b"d.bin", b"d_bin", units(100, base),
                                     units(600, base), 600)
                      + b"#endif\t// INCLUDE_pack_h\n\n")
        cases.append(Case("size %r: the image laid out byte by byte" % size,
                          files={LIST: b"c.bin\nd.bin\n", b"c.bin": C, b"d.bin": D},
                          args=RUN + [size], status=0,
                          out=opening(LIST, OUT, HDR, base) + opened(b"c.bin", b"d.bin") + b"\n\n",
                          new={OUT: image, HDR: header}))
    for size, shown in ((b"-1", -1), (b"-2048", -2048), (b"-99999999999", -2147483648)):
        cases.append(Case("size %r: the buffer is refused, image and header stay empty" % size,
                          files={LIST: b"c.bin\n", b"c.bin": C}, args=RUN + [size], status=1,
                          out=opening(LIST, OUT, HDR, shown) + say(NO_BUFFER, shown),
                          new={OUT: b"", HDR: b""}))
    return cases


def list_cases():
    empty_image, empty_header = packed(b"pack.h", b"pack_h", 2048, [])
    ab_image, ab_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                             (b"b.dat", b"b_dat", B)])
    e_image, e_header = packed(b"pack.h", b"pack_h", 2048, [
        (b"a.bin", b"a_bin", A), (b"empty", b"empty", b""), (b"b.dat", b"b_dat", B)])
    dup_image, dup_header = packed(b"pack.h", b"pack_h", 2048, [(b"x.bin", b"x_bin", A),
                                                               (b"x.bin", b"x_bin", B)])
    big = pattern(3 * 1024 * 1024 + 5, 9)
    big_cases = []
    for base in (2048, 3, 1, 65536, 3 * 1024 * 1024):
        image, header = packed(b"pack.h", b"pack_h", base, [(b"big", b"big", big),
                                                           (b"c.bin", b"c_bin", C)])
        big_cases.append(Case("a 3 MiB member at base size %d" % base,
                              files={LIST: b"big c.bin", b"big": big, b"c.bin": C},
                              args=RUN + [str(base).encode()], status=0,
                              out=opening(LIST, OUT, HDR, base) + opened(b"big", b"c.bin")
                              + b"\n\n", new={OUT: image, HDR: header}))
    return [
        Case("a list naming no member", files={LIST: b""}, args=RUN, status=0,
             out=opening(LIST, OUT, HDR) + b"\n\n", new={OUT: empty_image, HDR: empty_header}),
        Case("a list of separators only", files={LIST: b"\r\n \t\r\n\n"}, args=RUN, status=0,
             out=opening(LIST, OUT, HDR) + b"\n\n", new={OUT: empty_image, HDR: empty_header}),
        Case("names on one line, indented, with blank lines",
             files={LIST: b"\r\n\t a.bin  b.dat", b"a.bin": A, b"b.dat": B}, args=RUN,
             status=0, out=opening(LIST, OUT, HDR) + opened(b"a.bin", b"b.dat") + b"\n\n",
             new={OUT: ab_image, HDR: ab_header}),
        Case("Ctrl-Z ends the list",
             files={LIST: b"a.bin\r\nb.dat\x1amissing\r\n", b"a.bin": A, b"b.dat": B},
             args=RUN, status=0, out=opening(LIST, OUT, HDR) + opened(b"a.bin", b"b.dat")
             + b"\n\n", new={OUT: ab_image, HDR: ab_header}),
        Case("lone CRs belong to the name",
             files={LIST: b"a.bin\rb.dat\r", b"a.bin": A, b"b.dat": B}, args=RUN, status=1,
             out=opening(LIST, OUT, HDR) + say(MEMBER_NOT_OPENED, b"a.bin\rb.dat\r"),
             new={OUT: b"", HDR: packed(b"pack.h", b"pack_h", 2048, [], closed=False)[1]}),
        Case("a list read from a pipe", native_only=True,
             files={b"a.bin": A, b"b.dat": B}, stdin=b"a.bin\nb.dat\x1amissing\n",
             args=[b"/dev/stdin", OUT, HDR], status=0,
             out=opening(b"/dev/stdin", OUT, HDR) + opened(b"a.bin", b"b.dat") + b"\n\n",
             new={OUT: ab_image, HDR: ab_header}),
        # Typed at a terminal, Ctrl-Z is a byte like any other; the zero byte
        # where the next name would begin ends the list.
        Case("a list typed at a terminal keeps Ctrl-Z in the name", native_only=True,
             files={b"a.bin\x1ab.bin": A}, args=[b"/dev/stdin", OUT, HDR],
             wrap=lambda command, root: [sys.executable, TERMINAL,
                                         b"a.bin\x1ab.bin\n\0".hex()] + command,
             status=0, out=opening(b"/dev/stdin", OUT, HDR) + opened(b"a.bin\x1ab.bin") + b"\n\n",
             new={OUT: packed(b"x", b"x", 2048, [(b"a", b"a", A)])[0],
                  HDR: packed(b"pack.h", b"pack_h", 2048,
                              [(b"a.bin%1Ab.bin", b"a_bin_b_bin", A)])[1]}),
        Case("an empty member takes no block and the next gets its offset",
             files={LIST: b"a.bin\nempty\nb.dat\n", b"a.bin": A, b"empty": b"", b"b.dat": B},
             args=RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin", b"empty", b"b.dat") + b"\n\n",
             new={OUT: e_image, HDR: e_header}),
        Case("two members of the same file name give the same macros",
             files={LIST: b"d1/x.bin\nd2\\x.bin\n", b"d1/x.bin": A, b"d2/x.bin": B},
             args=RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"d1/x.bin", b"d2\\x.bin")
             + collides(b"d1/x.bin", b"d2\\x.bin", b"x_bin") + b"\n\n",
             new={OUT: dup_image, HDR: dup_header}),
        Case("members are found from the working folder, not the list's",
             files={b"lists/list.txt": b"./a.bin\nb.dat\n", b"a.bin": A, b"b.dat": B},
             args=[b"lists/list.txt", OUT, HDR], status=0,
             out=opening(b"lists/list.txt", OUT, HDR) + opened(b"./a.bin", b"b.dat") + b"\n\n",
             new={OUT: ab_image, HDR: ab_header}),
    ] + big_cases


def shift_jis_cases():
    # 表\x.bin: the 0x5C of 表 is no folder mark, the one after it is.
    # キャ.bin: the full stop follows 0x83, the trail byte of ャ, and is a
    # full stop all the same. 情報.h: so is the one after 報 (0xF1).
    hyo = "表\\x.bin".encode("cp932")
    kya = "キャ.bin".encode("cp932")
    jouhou = "情報.h".encode("cp932")
    image, header = packed(jouhou, sjis("情報_h"), 2048, [(b"x.bin", b"x_bin", A),
                                                          (kya, sjis("キャ_bin"), B)])
    return [
        Case("Shift-JIS names in the list, the arguments and the header",
             files={LIST: hyo + b"\r\n" + kya + b"\r\n", sjis("表/x.bin"): A, kya: B},
             args=[LIST, OUT, jouhou], status=0,
             out=opening(LIST, OUT, jouhou) + opened(hyo, kya) + b"\n\n",
             new={OUT: image, jouhou: header}),
    ]


def failure_cases():
    a_image, a_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A)],
                               closed=False)
    return [
        Case("a missing member stops the run after the members before it",
             files={LIST: b"a.bin\nsub\\gone.bin\nb.dat\n", b"a.bin": A, b"b.dat": B},
             args=RUN, status=1,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin")
             + say(MEMBER_NOT_OPENED, b"sub\\gone.bin"),
             new={OUT: a_image, HDR: a_header}),
        Case("a folder named as a member",
             files={LIST: b"a.bin\nfolder\n", b"a.bin": A, b"folder": DIR},
             args=RUN, status=1,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin") + say(MEMBER_NOT_OPENED, b"folder"),
             new={OUT: a_image, HDR: a_header}),
        Case("a missing list file", files={b"a.bin": A}, args=RUN, status=1,
             out=say(LIST_NOT_OPENED, LIST)),
        Case("a folder named as the list file", files={LIST: DIR}, args=RUN, status=1,
             out=say(LIST_NOT_OPENED, LIST)),
        Case("an empty list file argument", files={LIST: b""}, args=[b"", OUT, HDR], status=1,
             out=say(LIST_NOT_OPENED, b"")),
        Case("an image in a folder that does not exist", files={LIST: b""},
             args=[LIST, b"nowhere/out.bin", HDR], status=1,
             out=say(LIST_OPENED, LIST) + say(IMAGE_NOT_OPENED)),
        Case("an empty image argument", files={LIST: b""}, args=[LIST, b"", HDR], status=1,
             out=say(LIST_OPENED, LIST) + say(IMAGE_NOT_OPENED)),
        Case("a header in a folder that does not exist leaves an empty image",
             files={LIST: b""}, args=[LIST, OUT, b"nowhere/pack.h"], status=1,
             out=say(LIST_OPENED, LIST) + say(IMAGE_OPENED, OUT) + say(HEADER_NOT_OPENED),
             new={OUT: b""}),
        Case("an empty header argument", files={LIST: b""}, args=[LIST, OUT, b""], status=1,
             out=say(LIST_OPENED, LIST) + say(IMAGE_OPENED, OUT) + say(HEADER_NOT_OPENED),
             new={OUT: b""}),
        Case("an existing image and header are cut and rewritten",
             files={LIST: b"", OUT: b"old image" * 1000, HDR: b"old header"}, args=RUN,
             status=0, out=opening(LIST, OUT, HDR) + b"\n\n",
             new={OUT: b"", HDR: crlf(header_prologue(b"pack.h", b"pack_h", 2048)
                                      + b"#endif\t// INCLUDE_pack_h\n\n")}),
    ]


ALL_CASES = [worked_example, usage_cases, base_size_cases, list_cases, shift_jis_cases,
             failure_cases, soundness_cases, name_cases, dependency_file_cases, system_name_cases,
             all_option_cases, member_as_output_cases, left_staged_file_cases, alias_cases,
             long_name_and_manifest_name_cases, manifest_cases, share_cases]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--code-page", type=int, default=932,
                        help="the ANSI code page the Windows build runs in")
    parser.add_argument("--probe", help="a Windows program that prints its code page")
    parser.add_argument("-k", dest="only", default="", help="run the cases whose name holds this")
    parser.add_argument("-j", dest="jobs", type=int, default=os.cpu_count() or 2)
    options = parser.parse_args()
    runner = Runner(options.program, options.launcher, options.code_page, options.probe)
    cases = [case for make in ALL_CASES for case in make() if options.only in case.name]
    return 0 if runner.run_all(cases, options.jobs) else 1


if __name__ == "__main__":
    sys.exit(main())
