"""Names as the system meets them: paths far past Windows' old limit of 260
characters, which the same-file checks must hold on as on short ones, and,
on Windows, arguments typed in characters that Shift-JIS may not hold."""
import os
import sys

from e2e_lib import (BASE_SIZE, DEPFILE_NOT_WRITTEN, DIR, HDR, HEADER_OPENED, IMAGE_OPENED, LIST,
                     LIST_OPENED, MEMBER_NOT_OPENED, OUT, RUN, SAME_FILE, UTF8, A, B, Case, Typed,
                     opened, opening, packed, say)
from dependency_file_cases import dependency_file
from manifest_cases import MANIFEST_OPENED, manifest

ON_CONSOLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "on_console.py")

HEADER_NAME_NOT_IN_CODE = "\n%s ヘッダーファイルの名前に、名前の文字コードで表せない文字があります。"

# A folder 301 characters deep from the case's folder: every path in it is
# past 260 characters, relative or full.
LONG = b"d" * 200 + b"/" + b"e" * 100
LONG_LIST = LONG + b"/list.txt"
LONG_OUT = LONG + b"/out.bin"
LONG_HDR = LONG + b"/pack.h"


def long_path_cases():
    ab_image, ab_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                             (b"b.dat", b"b_dat", B)])
    long_files = {LONG_LIST: b"a.bin\r\nb.dat\r\n", b"a.bin": A, b"b.dat": B}
    return [
        Case("a list named as the image by a path of 310 characters is refused, the list kept",
             files=dict(long_files), args=[LONG_LIST, LONG_LIST, HDR], status=1,
             out=say(LIST_OPENED, LONG_LIST) + say(SAME_FILE, LONG_LIST)),
        Case("a list named as the image by another spelling of a long path is refused",
             files=dict(long_files), args=[LONG_LIST, LONG + b"/./list.txt", HDR], status=1,
             out=say(LIST_OPENED, LONG_LIST) + say(SAME_FILE, LONG + b"/./list.txt")),
        Case("a header named as the list by a long path is refused, the list kept",
             files=dict(long_files), args=[LONG_LIST, OUT, LONG_LIST], status=1,
             out=say(LIST_OPENED, LONG_LIST) + say(SAME_FILE, LONG_LIST)),
        Case("a header named as the image by a long path is refused",
             files=dict(long_files), args=[LONG_LIST, LONG_OUT, LONG_OUT], status=1,
             out=say(LIST_OPENED, LONG_LIST) + say(IMAGE_OPENED, LONG_OUT)
             + say(SAME_FILE, LONG_OUT), new={LONG_OUT: b""}),
        Case("a member named as the image by a long path is refused",
             files={LIST: LONG_OUT + b"\r\n", LONG_OUT: A}, args=[LIST, LONG_OUT, HDR], status=1,
             out=say(LIST_OPENED, LIST) + say(SAME_FILE, LONG_OUT)),
        Case("list, members, image and header all on long paths",
             files={LONG_LIST: LONG + b"/a.bin\r\n" + LONG + b"\\b.dat\r\n", LONG + b"/a.bin": A,
                    LONG + b"/b.dat": B},
             args=[LONG_LIST, LONG_OUT, LONG_HDR], status=0,
             out=opening(LONG_LIST, LONG_OUT, LONG_HDR)
             + opened(LONG + b"/a.bin", LONG + b"\\b.dat") + b"\n\n",
             new={LONG_OUT: ab_image, LONG_HDR: ab_header}),
        Case("a dependency file with long paths is written whole",
             files={LONG_LIST: LONG + b"/a.bin\r\n" + LONG + b"/b.dat\r\n",
                    LONG + b"/a.bin": A, LONG + b"/b.dat": B},
             args=[LONG_LIST, LONG_OUT, LONG_HDR], env={"BRELVANTOR_DEPFILE": LONG.decode()
                                                        + "/deps.d"}, status=0,
             out=opening(LONG_LIST, LONG_OUT, LONG_HDR)
             + opened(LONG + b"/a.bin", LONG + b"/b.dat") + b"\n\n",
             new={LONG_OUT: ab_image, LONG_HDR: ab_header,
                  LONG + b"/deps.d": dependency_file(
                      [LONG_OUT, LONG_HDR], [LONG_LIST], [LONG + b"/a.bin", LONG + b"/b.dat"])}),
        Case("a dependency file named as the list by a long path is a failure, the list kept",
             files=dict(long_files), args=[LONG_LIST, OUT, HDR],
             env={"BRELVANTOR_DEPFILE": LONG_LIST.decode()}, status=1,
             out=say(LIST_OPENED, LONG_LIST) + say(DEPFILE_NOT_WRITTEN, LONG_LIST)),
    ]


def unreadable_name_cases():
    # On Windows a name goes to the system as the characters its bytes are
    # in Shift-JIS; bytes that are none open nothing, rather than a file of
    # a name the system guessed. POSIX systems open the bytes as they are.
    cases = []
    for what, name in (("a lead byte before a full stop", b"a\x81.bin"),
                       ("a lead byte at the end", b"a\x81"),
                       ("a pair no character has", b"a\x85\x40.bin")):
        cases.append(Case("a member whose name has %s is refused on Windows" % what,
                          windows_only=True, files={LIST: b"a.bin\r\n" + name + b"\r\n",
                                                    b"a.bin": A},
                          args=RUN, status=1,
                          out=opening(LIST, OUT, HDR) + opened(b"a.bin")
                          + say(MEMBER_NOT_OPENED, name),
                          new={OUT: packed(b"x", b"x", 2048, [(b"a", b"a", A)])[0],
                               HDR: packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A)],
                                           closed=False)[1]}))
    return cases


def typed_argument_cases():
    # Where code page 932 has one character twice, the argument takes the
    # form Windows' own table gives: NEC row 13 before the IBM extensions
    # (Ⅰ 0x8754, ∵ 0x81E6, ≒ 0x81E0), the IBM extensions before NEC's copy
    # of them (纊 0xFA5C, whose second byte is 0x5C, and ⅰ 0xFA40).
    twice = "纊ⅰ∵Ⅰ≒.txt"
    twice_bytes = b"\xfa\x5c\xfa\x40\x81\xe6\x87\x54\x81\xe0.txt"
    image, header = packed(b"\x95\x5c.h", b"\x95\x5c_h", 2048, [(b"a.bin", b"a_bin", A)])
    dependencies = "依存.d".encode("cp932")
    a_image, a_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A)])
    jose_image, jose_header = packed(b"pack.h", b"pack_h", 2048,
                                     [("表.bin".encode("cp932"), "表_bin".encode("cp932"), A),
                                      (b"b.dat", b"b_dat", B)])
    jose_manifest = manifest([("データ\\表.bin".encode("cp932"), "表.bin".encode("cp932"),
                               "表_bin".encode("cp932"), A), (b"b.dat", b"b.dat", b"b_dat", B)],
                             header=b"@").replace(b'"header": "@"',
                                                  '"header": "José\\\\pack.h"'.encode("utf-8"))
    jose = "José\\".encode("utf-8")
    # The members by the paths that opened them: -C's folder and a slash.
    under = "José/".encode("utf-8")
    jose_deps = (jose + b"out.bin " + jose + b"pack.h " + jose + b"m.json: \\\n  "
                 + jose + b"list.txt \\\n  " + under + "データ\\表.bin".encode("utf-8")
                 + b" \\\n  " + under + b"b.dat\n\n" + jose + b"list.txt:\n\n" + under
                 + "データ\\表.bin".encode("utf-8") + b":\n\n" + under + b"b.dat:\n")
    return [
        Case("a dependency file of a Japanese name from the environment", windows_only=True,
             files={LIST: b"a.bin\r\n", b"a.bin": A}, args=[LIST, OUT, b"\x95\x5c.h"],
             env={"BRELVANTOR_DEPFILE": "依存.d"}, status=0,
             out=opening(LIST, OUT, b"\x95\x5c.h") + opened(b"a.bin") + b"\n\n",
             new={OUT: image, b"\x95\x5c.h": header,
                  dependencies: dependency_file([OUT, b"\x95\x5c.h"], [LIST], [b"a.bin"])}),
        Case("a dependency file's name Shift-JIS can't hold is written by that name",
             windows_only=True, files={LIST: b"a.bin\r\n", b"a.bin": A}, args=[LIST, OUT, HDR],
             env={"BRELVANTOR_DEPFILE": "dépendances.d"}, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin") + b"\n\n",
             new={OUT: a_image, HDR: a_header,
                  Typed("dépendances.d"): dependency_file([OUT, HDR], [LIST], [b"a.bin"])}),
        Case("a list Shift-JIS can't hold opens by its name, never by one with a '?' or an 'e'",
             windows_only=True, files={Typed("café.txt"): b"a.bin\r\n", b"caf_.txt": b"b.dat\r\n",
                                       b"cafe.txt": b"b.dat\r\n", b"a.bin": A, b"b.dat": B},
             args=[Typed("café.txt"), OUT, HDR], status=0,
             out=opening(b"cafU+00E9.txt", OUT, HDR) + opened(b"a.bin") + b"\n\n",
             new={OUT: a_image, HDR: a_header}),
        Case("an image Shift-JIS can't hold is written by that name, shown by what Shift-JIS holds",
             windows_only=True, files={LIST: b"a.bin\n", b"a.bin": A},
             args=[LIST, Typed("画像é¬.bin"), HDR], status=0,
             out=opening(LIST, "画像".encode("cp932") + b"U+00E9U+00AC.bin", HDR)
             + opened(b"a.bin") + b"\n\n",
             new={Typed("画像é¬.bin"): a_image, HDR: a_header}),
        Case("a header's file name Shift-JIS can't hold is refused before anything, "
             "a character past the 16-bit range shown as one",
             windows_only=True, files={LIST: b"a.bin\n", b"a.bin": A},
             args=[LIST, OUT, Typed("\U0001F600.h")], status=1,
             out=say(HEADER_NAME_NOT_IN_CODE, b"U+1F600.h")),
        Case("a header in a folder Shift-JIS can't hold takes its stem from its file name",
             windows_only=True, files={LIST: b"a.bin\n", b"a.bin": A, Typed("Müller"): DIR},
             args=[LIST, OUT, Typed("Müller\\pack.h")], status=0,
             out=opening(LIST, OUT, b"MU+00FCller\\pack.h") + opened(b"a.bin") + b"\n\n",
             new={OUT: a_image, Typed("Müller/pack.h"): a_header}),
        Case("list, members, outputs, dependency file and manifest under C:\\Users\\José",
             windows_only=True,
             files={Typed("José\\list.txt"): "データ\\表.bin\r\nb.dat\r\n".encode("cp932"),
                    Typed("José\\データ\\表.bin"): A, Typed("José\\b.dat"): B},
             args=[b"-C", Typed("José"), Typed("--depfile=José\\deps.d"),
                   Typed("--manifest=José\\m.json"), Typed("José\\list.txt"),
                   Typed("José\\out.bin"), Typed("José\\pack.h")], status=0,
             out=say(LIST_OPENED, b"JosU+00E9\\list.txt")
             + say(IMAGE_OPENED, b"JosU+00E9\\out.bin") + say(HEADER_OPENED, b"JosU+00E9\\pack.h")
             + say(MANIFEST_OPENED, b"JosU+00E9\\m.json") + say(BASE_SIZE, 2048)
             + opened("データ\\表.bin".encode("cp932"), b"b.dat") + b"\n\n",
             new={Typed("José/out.bin"): jose_image, Typed("José/pack.h"): jose_header,
                  Typed("José/deps.d"): jose_deps, Typed("José/m.json"): jose_manifest}),
        Case("-C names a folder whose name ends in a character of a second byte 0x5C",
             windows_only=True, files={LIST: b"a.bin\r\n", b"\x95\x5c/a.bin": A},
             args=[b"-C", b"\x95\x5c", LIST, OUT, HDR], status=0,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin") + b"\n\n",
             new={OUT: a_image, HDR: a_header}),
        Case("typed Japanese arguments reach the header as Shift-JIS",
             windows_only=True, files={twice_bytes: b"a.bin\r\n", b"a.bin": A},
             args=[Typed(twice), OUT, Typed("表.h")], status=0,
             out=opening(twice_bytes, OUT, b"\x95\x5c.h") + opened(b"a.bin") + b"\n\n",
             new={OUT: image, b"\x95\x5c.h": header}),
    ]


def on_console(command, root):
    return [sys.executable, ON_CONSOLE] + command


def console_cases():
    # Wine draws its console in the terminal's UTF-8: what the console
    # showed is the texts and names as they read, whatever the code page.
    hyo_list = "表.txt".encode("cp932")
    kya = "キャ.bin".encode("cp932")
    image, header = packed(b"pack.h", b"pack_h", 2048, [(kya, "キャ_bin".encode("cp932"), A)])
    return [
        Case("a console shows the texts and Shift-JIS names as they read", windows_only=True,
             files={hyo_list: kya + b"\r\n", kya: A}, args=[hyo_list, OUT, HDR],
             wrap=on_console, status=0,
             out=opening("表.txt".encode(), OUT, HDR, code=UTF8)
             + opened("キャ.bin".encode(), code=UTF8) + b"\n\n",
             new={OUT: image, HDR: header}),
    ]


def system_name_cases():
    return long_path_cases() + unreadable_name_cases() + typed_argument_cases() + console_cases()
