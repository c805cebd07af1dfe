"""The packer's options: each one's effect, the help and version texts, the
misuses that must fail before any file is opened, and --atomic's promise
that a failed run leaves the earlier outputs, their times and their
permission bits as they were."""
import os
import stat
import subprocess

from dependency_file_cases import dependency_file
from e2e_lib import (DEPFILE_NOT_WRITTEN, DIR, FIFO, HDR, IMAGE_OPENED, LIST, LIST_OPENED,
                     MEMBER_NOT_OPENED, NO_BUFFER,
                     OUT, RUN, SAME_FILE, USAGE, UTF8, A, B, Case, Symlink, Typed, opened, opening,
                     other_code,
                     packed, say)

OPTION_TEXTS = [
    "\n",
    "\nオプション（listfileより前に置きます）：",
    "\n -q, --quiet                 警告と失敗したときのメッセージだけを表示します。",
    "\n --charset=shift-jis|utf-8   リストに書いたファイル名の文字コード。",
    "\n                             省略時はLinuxではロケールどおり、Windowsではshift-jis。",
    "\n --define-names=file|path    デファインネームをファイル名から作るか（省略時）、",
    "\n                             フォルダーを含むパスから作るか。",
    "\n --depfile=FILE              依存ファイル（Makeの書式）を出力します。",
    "\n                             環境変数BRELVANTOR_DEPFILEより優先します。",
    "\n --depfile-charset=utf-8|ansi",
    "\n                             依存ファイルに書く名前の文字コード（Windows）。",
    "\n                             省略時はutf-8、GNU MakeにはANSIコードページのansi。",
    "\n --manifest=FILE             各ファイルのSHA-256と配置をJSONのマニフェストに出力します。",
    "\n --share-identical           前のファイルと同じ内容のファイルは書かず、そのブロックを共有します。",
    "\n -C DIR, --directory=DIR     連結するファイルをフォルダー(DIR)から開きます。",
    "\n --atomic                    出力ファイルを一時ファイルに書き、",
    "\n                             すべて成功したときだけ元のファイルと置き換えます。",
    "\n --help                      この説明を表示します。",
    "\n --version                   バージョンを表示します。",
    "\n --                          オプションの終わり。",
    "\n",
]
HELP = USAGE + "".join(OPTION_TEXTS).encode("cp932")
OPTION_UNKNOWN = "\n%s そのようなオプションはありません。"
OPTION_VALUE_WRONG = "\n%s オプションの値が正しくありません。"
OPTION_VALUE_MISSING = "\n%s オプションに値がありません。"
NAME_UNWRITABLE = "\n%s この名前は依存ファイルに書けません。"
DEPS = b"deps.d"

AB_FILES = {LIST: b"a.bin\nb.dat\n", b"a.bin": A, b"b.dat": B}
AB_IMAGE, AB_HEADER = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                         (b"b.dat", b"b_dat", B)])
AB_OUT = opening(LIST, OUT, HDR) + opened(b"a.bin", b"b.dat") + b"\n\n"
OLD_IMAGE = b"the image of an earlier run"
OLD_HEADER = b"// the header of an earlier run\r\n"
OLD_DEPS = b"out.bin pack.h: list.txt\n"
# Times that no run today could give a file it writes.
OLD_TIME = 1000000000


def aged(*names, mode=None):
    """A `prepare` that sets the files' times far back, and their permission
    bits to `mode` when given."""
    def prepare(root):
        for name in names:
            path = os.path.join(root, name)
            if mode is not None:
                os.chmod(path, mode)
            os.utime(path, (OLD_TIME, OLD_TIME))
    return prepare


def untouched(*names):
    """A `check` that the files still have the times `aged` gave them."""
    def check(root):
        return ["%r was touched" % name for name in names
                if os.stat(os.path.join(root, name)).st_mtime != OLD_TIME]
    return check


def modes(expected):
    """A `check` of the files' permission bits afterwards."""
    def check(root):
        problems = []
        for name, mode in expected.items():
            found = stat.S_IMODE(os.stat(os.path.join(root, name)).st_mode)
            if found != mode:
                problems.append("%r has mode %o, expected %o" % (name, found, mode))
        return problems
    return check


def both(*checks):
    return lambda root: [problem for check in checks for problem in check(root)]


def help_and_misuse_cases():
    cases = [
        Case("--help shows the usage screen and the options", files=dict(AB_FILES),
             args=[b"--help"], status=0, out=HELP),
        Case("--help wins wherever it stands among the options", files=dict(AB_FILES),
             args=[b"-q", b"--help"] + RUN, status=0, out=HELP),
        Case("--version", files=dict(AB_FILES), args=[b"--version"], status=0,
             out=b"Brelvantor 1.0.0\n"),
        Case("options alone are no run: the usage screen, status 1", files=dict(AB_FILES),
             args=[b"-q"], status=1, out=USAGE),
    ]
    for args, text, named in (
            ([b"-x"] + RUN, OPTION_UNKNOWN, b"-x"),
            ([b"--bogus"] + RUN, OPTION_UNKNOWN, b"--bogus"),
            ([b"--quiet=yes"] + RUN, OPTION_UNKNOWN, b"--quiet=yes"),
            ([b"--charset=latin1"] + RUN, OPTION_VALUE_WRONG, b"--charset=latin1"),
            ([b"--charset", b"sjis"] + RUN, OPTION_VALUE_WRONG, b"--charset"),
            ([b"--depfile="] + RUN, OPTION_VALUE_WRONG, b"--depfile="),
            ([b"--depfile-charset=cp932"] + RUN, OPTION_VALUE_WRONG, b"--depfile-charset=cp932"),
            ([b"--depfile-charset", b"UTF-8"] + RUN, OPTION_VALUE_WRONG, b"--depfile-charset"),
            ([b"--depfile-charset"], OPTION_VALUE_MISSING, b"--depfile-charset"),
            ([b"--define-names=folder"] + RUN, OPTION_VALUE_WRONG, b"--define-names=folder"),
            ([b"--define-names", b"Path"] + RUN, OPTION_VALUE_WRONG, b"--define-names"),
            ([b"-q", b"--define-names"], OPTION_VALUE_MISSING, b"--define-names"),
            ([b"--directory="] + RUN, OPTION_VALUE_WRONG, b"--directory="),
            ([b"-q", b"--depfile"], OPTION_VALUE_MISSING, b"--depfile"),
            ([b"-C"], OPTION_VALUE_MISSING, b"-C")):
        cases.append(Case("%s is refused before any file is opened" % b" ".join(args).decode(),
                          files=dict(AB_FILES), args=args, status=1, out=say(text, named)))
    return cases


def option_cases():
    a_image, a_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A)])
    a_header_open = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A)],
                           closed=False)[1]
    cases = [
        Case("--quiet: a whole run says nothing", files=dict(AB_FILES), args=[b"-q"] + RUN,
             status=0, out=b"", new={OUT: AB_IMAGE, HDR: AB_HEADER}),
        Case("--quiet: a failure still says what failed",
             files={LIST: b"a.bin\nmissing.bin\n", b"a.bin": A}, args=[b"--quiet"] + RUN,
             status=1, out=say(MEMBER_NOT_OPENED, b"missing.bin"),
             new={OUT: packed(b"x", b"x", 2048, [(b"a", b"a", A)])[0], HDR: a_header_open}),
        Case("--quiet: the buffer that can't be had is still told", files=dict(AB_FILES),
             args=[b"-q"] + RUN + [b"-1"], status=1, out=say(NO_BUFFER, -1),
             new={OUT: b"", HDR: b""}),
        Case("-- ends the options: a list named like one",
             files={b"-q.txt": b"a.bin\n", b"a.bin": A}, args=[b"--", b"-q.txt", OUT, HDR],
             status=0, out=opening(b"-q.txt", OUT, HDR) + opened(b"a.bin") + b"\n\n",
             new={OUT: a_image, HDR: a_header}),
        Case("a lone - is a name, not an option",
             files={b"-": b"a.bin\n", b"a.bin": A}, args=[b"-", OUT, HDR], status=0,
             out=opening(b"-", OUT, HDR) + opened(b"a.bin") + b"\n\n",
             new={OUT: a_image, HDR: a_header}),
        # strtol reads "-q" as 0, so the base size is the default.
        Case("nothing after the first file name is an option", files=dict(AB_FILES),
             args=RUN + [b"-q"], status=0, out=AB_OUT, new={OUT: AB_IMAGE, HDR: AB_HEADER}),
        Case("--depfile writes the dependency file", files=dict(AB_FILES),
             args=[b"--depfile=deps.d"] + RUN, status=0, out=AB_OUT,
             new={OUT: AB_IMAGE, HDR: AB_HEADER,
                  DEPS: dependency_file([OUT, HDR], [LIST], [b"a.bin", b"b.dat"])}),
        Case("--depfile wins over BRELVANTOR_DEPFILE", files=dict(AB_FILES),
             args=[b"--depfile", b"deps.d"] + RUN, env={"BRELVANTOR_DEPFILE": "other.d"},
             status=0, out=AB_OUT,
             new={OUT: AB_IMAGE, HDR: AB_HEADER,
                  DEPS: dependency_file([OUT, HDR], [LIST], [b"a.bin", b"b.dat"])}),
        Case("-C opens the members from its folder; the dependency file names them from here",
             files={LIST: b"a.bin\nsub\\b.dat\n", b"data/a.bin": A, b"data/sub/b.dat": B},
             args=[b"-C", b"data", b"--depfile=deps.d"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin", b"sub\\b.dat") + b"\n\n",
             new={OUT: AB_IMAGE, HDR: packed(b"pack.h", b"pack_h", 2048, [
                 (b"a.bin", b"a_bin", A), (b"b.dat", b"b_dat", B)])[1],
                  DEPS: dependency_file([OUT, HDR], [LIST], [b"a.bin", b"sub\\b.dat"],
                                        directory=b"data")}),
        Case("--directory= with a trailing slash", files={LIST: b"a.bin\n", b"data/a.bin": A},
             args=[b"--directory=data/"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin") + b"\n\n",
             new={OUT: a_image, HDR: a_header}),
        Case("-C leaves the list, image and header where they are named",
             files={LIST: b"a.bin\n", b"a.bin": b"not this one", b"data/a.bin": A,
                    b"data/list.txt": b"x.bin\n"},
             args=[b"-Cdata"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin") + b"\n\n",
             new={OUT: a_image, HDR: a_header}),
        Case("-C: a member missing from its folder is named as listed",
             files={LIST: b"a.bin\n", b"a.bin": A, b"data": DIR}, args=[b"-C", b"data"] + RUN,
             status=1, out=opening(LIST, OUT, HDR) + say(MEMBER_NOT_OPENED, b"a.bin"),
             new={OUT: b"", HDR: packed(b"pack.h", b"pack_h", 2048, [], closed=False)[1]}),
    ]
    return cases


def charset_cases():
    """--charset decides how a name's bytes are read, whatever the locale; the
    console keeps the locale's code. 0x95 0x5C is 表 in Shift-JIS, and in
    UTF-8 a stray byte before a folder mark."""
    name = b"\x95\\x.bin"
    sjis_image, sjis_header = packed(b"pack.h", b"pack_h", 2048, [(name, name[:2] + b"x_bin", A)])
    utf8_image, utf8_header = packed(b"pack.h", b"pack_h", 2048, [(b"x.bin", b"x_bin", A)])
    i_bin = "い.bin".encode("utf-8")
    a_image, a_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A)])
    i_image, i_header = packed(b"pack.h", b"pack_h", 2048, [(i_bin, "い_bin".encode("utf-8"), A)])
    return [
        Case("--charset=utf-8 in the C locale: a backslash after 0x95 divides folders",
             files={LIST: name + b"\n", b"\x95/x.bin": A}, args=[b"--charset=utf-8"] + RUN,
             status=0, out=opening(LIST, OUT, HDR) + opened(name)
             + other_code(name, b"--charset=shift-jis") + b"\n\n",
             new={OUT: utf8_image, HDR: utf8_header}, native_only=True),
        Case("--charset=shift-jis in a UTF-8 locale: 0x95 0x5C is one character",
             files={LIST: name + b"\n", name: A}, args=[b"--charset=shift-jis"] + RUN,
             status=0, out=opening(LIST, OUT, HDR, code=UTF8) + opened(name, code=UTF8)
             + b"\n\n", new={OUT: sjis_image, HDR: sjis_header}, utf8=True),
        # Windows opens a UTF-8 name as the characters it spells, whatever
        # the ANSI code page; the console's texts stay Shift-JIS.
        Case("--charset=utf-8 on Windows: a UTF-8 list's members open by their characters",
             files={LIST: i_bin + b"\r\n", "い.bin".encode("cp932"): A},
             args=[b"--charset=utf-8"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(i_bin) + b"\n\n",
             new={OUT: i_image, HDR: i_header}, windows_only=True),
        Case("--charset=utf-8 on Windows: a typed path opens its file, shown in the console's code",
             files={"い.txt".encode("cp932"): b"a.bin\r\n", b"a.bin": A},
             args=[b"--charset=utf-8", Typed("い.txt"), OUT, HDR], status=0,
             out=opening("い.txt".encode("cp932"), OUT, HDR) + opened(b"a.bin") + b"\n\n",
             new={OUT: a_image, HDR: a_header}, windows_only=True),
    ]


def depfile_name_cases():
    """Names no spelling of which GNU Make and Ninja both read back: no
    dependency file, the dependency-file message naming the file, status 1.
    The image and header are complete; with --atomic the earlier ones stay."""
    cases = []
    for label, name in (("an ampersand", b"R&D.bin"), ("a semicolon", b"a;b.bin"),
                        ("an equals sign", b"k=v.bin"), ("a leading tilde", b"~x.bin"),
                        ("a pipe as a Shift-JIS second byte", "ポ.bin".encode("cp932"))):
        files = {LIST: b"a.bin\n" + name + b"\n", b"a.bin": A, name: B}
        image, header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                           (name, name.replace(b".", b"_")
                                                            .replace(b"&", b"_")
                                                            .replace(b";", b"_")
                                                            .replace(b"=", b"_")
                                                            .replace(b"~", b"_"), B)])
        cases.append(Case("a member with %s: no dependency file" % label, files=dict(files),
                          args=[b"--depfile=deps.d"] + RUN, status=1,
                          out=opening(LIST, OUT, HDR) + opened(b"a.bin", name) + b"\n\n"
                          + say(NAME_UNWRITABLE, name),
                          new={OUT: image, HDR: header}, native_only=True))
    cases.append(Case("an image named with an ampersand: no dependency file",
                      files=dict(AB_FILES), args=[b"--depfile=deps.d", LIST, b"R&D.bin", HDR],
                      status=1, out=opening(LIST, b"R&D.bin", HDR) + opened(b"a.bin", b"b.dat")
                      + b"\n\n" + say(NAME_UNWRITABLE, b"R&D.bin"),
                      new={b"R&D.bin": AB_IMAGE, HDR: AB_HEADER}))
    files = {**AB_FILES, **{b"x;y.bin": B, OUT: OLD_IMAGE, HDR: OLD_HEADER}}
    files[LIST] = b"a.bin\nx;y.bin\n"
    cases.append(Case("--atomic: an unwritable name keeps the earlier outputs",
                      files=files, args=[b"--atomic", b"--depfile=deps.d"] + RUN, status=1,
                      out=opening(LIST, OUT, HDR) + opened(b"a.bin", b"x;y.bin") + b"\n\n"
                      + say(NAME_UNWRITABLE, b"x;y.bin"),
                      prepare=aged(OUT, HDR), check=untouched(OUT, HDR), native_only=True))
    return cases


def atomic_cases():
    old = {OUT: OLD_IMAGE, HDR: OLD_HEADER, DEPS: OLD_DEPS}
    new_deps = dependency_file([OUT, HDR], [LIST], [b"a.bin", b"b.dat"])
    a_image, a_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A)])
    big_image, big_header = packed(b"pack.h", b"pack_h", 65536, [(b"a.bin", b"a_bin", A),
                                                                (b"b.dat", b"b_dat", B)])
    cases = [
        Case("--atomic: a completed run replaces every output",
             files={**AB_FILES, **old}, args=[b"--atomic", b"--depfile=deps.d"] + RUN,
             status=0, out=AB_OUT, new={OUT: AB_IMAGE, HDR: AB_HEADER, DEPS: new_deps}),
        Case("--atomic: new outputs are made where none were", files=dict(AB_FILES),
             args=[b"--atomic", b"--depfile=deps.d"] + RUN, status=0, out=AB_OUT,
             new={OUT: AB_IMAGE, HDR: AB_HEADER, DEPS: new_deps}),
        Case("--atomic: a missing member leaves the earlier outputs and their times",
             files={**old, **{LIST: b"a.bin\nmissing.bin\n", b"a.bin": A}},
             args=[b"--atomic", b"--depfile=deps.d"] + RUN, status=1,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin")
             + say(MEMBER_NOT_OPENED, b"missing.bin"),
             prepare=aged(OUT, HDR, DEPS), check=untouched(OUT, HDR, DEPS)),
        Case("--atomic: a failed first run leaves no output and no temporary file",
             files={LIST: b"a.bin\nmissing.bin\n", b"a.bin": A},
             args=[b"--atomic"] + RUN, status=1,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin")
             + say(MEMBER_NOT_OPENED, b"missing.bin")),
        Case("--atomic: the buffer that can't be had leaves the earlier outputs",
             files={**AB_FILES, **{OUT: OLD_IMAGE, HDR: OLD_HEADER}},
             args=[b"--atomic"] + RUN + [b"-1"], status=1,
             out=opening(LIST, OUT, HDR, base=-1) + say(NO_BUFFER, -1),
             prepare=aged(OUT, HDR), check=untouched(OUT, HDR)),
        Case("--atomic: the dependency file on a full disk leaves the earlier outputs",
             files={**AB_FILES, **{OUT: OLD_IMAGE, HDR: OLD_HEADER}},
             args=[b"--atomic", b"--depfile=/dev/full"] + RUN, status=1,
             out=AB_OUT + say(DEPFILE_NOT_WRITTEN, b"/dev/full"),
             prepare=aged(OUT, HDR), check=untouched(OUT, HDR), native_only=True),
        Case("--atomic: replaced outputs keep their permission bits",
             files={**AB_FILES, **old}, args=[b"--atomic", b"--depfile=deps.d"] + RUN,
             status=0, out=AB_OUT, new={OUT: AB_IMAGE, HDR: AB_HEADER, DEPS: new_deps},
             prepare=lambda root: [os.chmod(os.path.join(root, n), m)
                                   for n, m in ((OUT, 0o640), (HDR, 0o604), (DEPS, 0o600))],
             check=modes({OUT: 0o640, HDR: 0o604, DEPS: 0o600}), native_only=True),
        Case("--atomic: an output that is a symbolic link has its target replaced",
             files={**AB_FILES, **{b"real/out.bin": OLD_IMAGE, OUT: Symlink(b"real/out.bin")}},
             args=[b"--atomic"] + RUN, status=0, out=AB_OUT,
             new={b"real/out.bin": AB_IMAGE, HDR: AB_HEADER}, native_only=True),
        Case("--atomic: a FIFO as the image is written in place",
             files={**AB_FILES, **{OUT: FIFO}}, args=[b"--atomic", LIST, OUT, HDR],
             status=0, out=AB_OUT, new={HDR: AB_HEADER}, native_only=True,
             companion=lambda root: fifo_reader(os.path.join(root, OUT))),
        Case("--atomic: the list named again as the image is still refused",
             files={LIST: b"a.bin\n", b"a.bin": A}, args=[b"--atomic", LIST, LIST, HDR],
             status=1, out=say(LIST_OPENED, LIST) + say(SAME_FILE, LIST)),
        Case("--atomic: a member that is the image is still refused",
             files={LIST: b"a.bin\nout.bin\n", b"a.bin": A, OUT: OLD_IMAGE},
             args=[b"--atomic"] + RUN, status=1,
             out=say(LIST_OPENED, LIST) + say(SAME_FILE, OUT)),
        Case("--atomic: image and header named alike are refused before either is replaced",
             files={LIST: b"a.bin\n", b"a.bin": A, OUT: OLD_IMAGE},
             args=[b"--atomic", LIST, OUT, OUT], status=1,
             out=say(LIST_OPENED, LIST) + say(SAME_FILE, OUT),
             prepare=aged(OUT), check=untouched(OUT)),
        Case("--atomic: a new image named again as the header fails, the image complete",
             files={LIST: b"a.bin\n", b"a.bin": A}, args=[b"--atomic", LIST, OUT, b"./out.bin"],
             status=1, out=opening(LIST, OUT, b"./out.bin") + opened(b"a.bin") + b"\n\n"
             + say(SAME_FILE, b"./out.bin"), new={OUT: a_image}, native_only=True),
        # Padding of whole file-system blocks is left as holes in the new
        # file as in any other, and the bytes read back are the same.
        Case("--atomic: an image with padding of whole blocks, over an earlier one",
             files={**AB_FILES, OUT: b"\xff" * 300000}, args=[b"--atomic"] + RUN + [b"65536"],
             status=0, out=opening(LIST, OUT, HDR, base=65536) + opened(b"a.bin", b"b.dat")
             + b"\n\n", new={OUT: big_image, HDR: big_header}),
        # The header takes its name last: a failure before leaves none.
        Case("--atomic: a new image named again as the dependency file fails, no header left",
             files={LIST: b"a.bin\n", b"a.bin": A},
             args=[b"--atomic", b"--depfile=out.bin"] + RUN, status=1,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin") + b"\n\n"
             + say(DEPFILE_NOT_WRITTEN, OUT), new={OUT: a_image}),
    ]
    return cases


def fifo_reader(path):
    return subprocess.Popen(["sh", "-c", 'cat "$1" > /dev/null', "sh", path])


def all_option_cases():
    return (help_and_misuse_cases() + option_cases() + charset_cases() + depfile_name_cases()
            + atomic_cases())
