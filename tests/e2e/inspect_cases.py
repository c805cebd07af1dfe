"""End-to-end cases of brelvantor-inspect: each command on images and headers
as the packer leaves them (e2e_lib.packed, which the packer's own suite holds
to the byte), on headers cut short or edited by hand, and on real faults.

Every case is made for one console code: "cp932" (the C locale on POSIX,
and always on Windows) or "utf-8" (a UTF-8 locale on POSIX)."""
from e2e_lib import (DIR, FIFO, A, B, Case, HardLink, Symlink, Typed, crlf, header_entry,
                     header_epilogue, header_prologue, packed, pattern)
from soundness_cases import faulty, file_size_limit
from system_name_cases import LONG, LONG_HDR

HEADER_NOT_OPENED = "\n%s 情報ファイルを開けませんでした。"
HEADER_READ_FAILED = "\n%s 情報ファイルを読み込めませんでした。"
NOT_HEADER = "\n%s %ld行目：情報ファイルの形式ではありません。"
CUT_SHORT = "\n%s %ld行目：情報ファイルが途中で終わっています。"
STEM_DIFFERS = "\n%s %ld行目：インクルードガードの名前が前の行と違います。"
DEFINE_DIFFERS = "\n%s %ld行目：デファインネームが前の行と違います。"
OFFSET_WRONG = "\n%s %ld行目：連結位置が前のファイルの続きではありません。"
BLOCKS_WRONG = "\n%s %ld行目：ブロック数がファイルサイズと合いません。"
IMAGE_NOT_OPENED = "\n%s 連結ファイルを開けませんでした。"
IMAGE_READ_FAILED = "\n%s 連結ファイルを読み込めませんでした。"
LENGTH_DIFFERS = "\n%s 連結ファイルの長さが%sbyteで、情報ファイルの%sbyteと違います。"
TOTAL_MEMBERS = "\nファイル数：%s"
TOTAL_BLOCKS = "\nブロック数：%s（基底単位%ldbyte）"
TOTAL_IMAGE = "\n連結ファイルのサイズ：%sbyte"
TOTAL_PADDING = "\nパディング：%sbyte（連結ファイルの%s%%）"
BEYOND_END = "\n%s 連結ファイルの終わりを越えています。"
PADDING_NOT_ZERO = "\n%s パディングに0でないバイトがあります（オフセット%s）。"
LIST_NOT_OPENED = "\n%s リストファイルを開けませんでした。"
LIST_READ_FAILED = "\n%s リストファイルを読み込めませんでした。"
SOURCE_NOT_OPENED = "\n%s 連結したファイルを開けませんでした。"
SOURCE_READ_FAILED = "\n%s 連結したファイルを読み込めませんでした。"
NAME_DIFFERS = "\n%s 情報ファイルでは %s です。"
SIZE_DIFFERS = "\n%s ファイルサイズが%sbyteで、情報ファイルの%sbyteと違います。"
BYTES_DIFFER = "\n%s 連結ファイルの内容と違います（オフセット%s）。"
NOT_IN_HEADER = "\n%s 情報ファイルにありません。"
NOT_IN_LIST = "\n%s リストファイルにありません。"
CHECK_PASSED = "\n問題はありません。"
CHECK_FAILED = "\n問題が%s件あります。"
EXTRACTING = "\n%s を取り出します。"
LABEL_NOT_PLAIN = "\n%s %ld行目：ファイル名として使えない名前です。"
FILE_EXISTS = "\n%s ファイルが既にあります。"
FILE_NOT_CREATED = "\n%s ファイルを作れませんでした。"
FILE_WRITE_FAILED = "\n%s ファイルに書き込めませんでした。"
INDEX_NOT_OPENED = "\n%s 索引ファイルを開けませんでした。"
INDEX_WRITE_FAILED = "\n%s 索引ファイルに書き込めませんでした。"
INDEX_TOO_LARGE = "\n%s 4Gbyte以上の位置やサイズは索引に書けません。"
INDEX_WRITTEN = "\n%s 索引ファイルに%s個のファイルを書きました。"
LINE_END_DIFFERS = "\n%s %ld行目：改行コードが1行目と違います。"
STEM_NOT_OF_NAME = "\n%s %ld行目：インクルードガードの名前が2行目のファイル名と合いません。"
DEFINE_NOT_OF_LABEL = "\n%s %ld行目：デファインネームが前の行のファイル名と合いません。"
SAME_FILE = "\n%s 入力ファイルと出力ファイルが同じです。"

USAGE_TEXTS = [
    "\nBrelvantor-inspect ver 1.0",
    "\nuse:brelvantor-inspect list [--format=json|tsv] ofsfile",
    "\n    brelvantor-inspect check [-C DIR] ofsfile outfile [listfile]",
    "\n    brelvantor-inspect check --manifest=FILE outfile",
    "\n    brelvantor-inspect extract ofsfile outfile folder",
    "\n    brelvantor-inspect index ofsfile indexfile",
    "\n",
    "\n説明：",
    "\n \tlist    連結情報ファイル(ofsfile)の内容を表にして表示します。",
    "\n \t        --format=json|tsvを指定するとスクリプト向けに1行1ファイルで表示します。",
    "\n \tcheck   連結ファイル(outfile)が連結情報どおりか調べます。",
    "\n \t        リスト(listfile)を指定すると元のファイルとも比べます。",
    "\n \t        -C DIRを指定すると元のファイルをフォルダー(DIR)から開きます。",
    "\n \t        --manifest=FILEを指定すると元のファイルも情報ファイルも使わず、",
    "\n \t        マニフェスト(FILE)のSHA-256と比べます。",
    "\n \textract 連結ファイルの各ファイルをフォルダー(folder)に取り出します。",
    "\n \tindex   名前で探せるファイルの表をCのヘッダー(indexfile)に出力します。",
    "\n",
    "\nofsfile:連結情報ファイル（Brelvantorが出力したもの）。",
    "\noutfile:連結ファイル。",
    "\nlistfile:連結に使ったリスト。",
    "\n",
    "\n注意事項",
    "\n\t※checkはBrelvantorを実行したフォルダーで実行すること。",
    "\n\t※extractは既にあるファイルを上書きしない。",
    "\n\t※問題が見つかると終了コードは1。",
    "\n",
]

HDR = b"pack.h"
OUT = b"out.bin"
LIST = b"list.txt"
END = b"\n\n"


def say(template, *values, code="cp932"):
    """A console text with its %s (bytes) and %ld (numbers) filled in order."""
    out = template.encode(code)
    for value in values:
        marks = [i for i in (out.find(b"%s"), out.find(b"%ld")) if i >= 0]
        at = min(marks)
        if out.startswith(b"%ld", at):
            out = out[:at] + str(value).encode() + out[at + 3:]
        else:
            out = out[:at] + (value if isinstance(value, bytes) else str(value).encode()) \
                + out[at + 2:]
    return out.replace(b"%%", b"%")


def usage(code="cp932"):
    return "".join(USAGE_TEXTS).encode(code)


def percentage(part, whole):
    tenths = (part * 1000 + whole // 2) // whole if whole else 0
    return "%d.%d" % (tenths // 10, tenths % 10)


def table(members, base, code="cp932"):
    """What `list` prints for members given as (label, size) in image order,
    or as (label, size, block) for a member that shares the blocks from that
    one on."""
    rows = []
    offset = 0
    held = 0
    for label, size, *shared in members:
        blocks = (size + base - 1) // base
        at = shared[0] if shared else offset
        rows.append(([at * base, at, blocks, size, blocks * base - size], label))
        if not shared:
            offset += blocks
            held += size
    headings = [b"offset", b"block", b"blocks", b"size", b"padding"]
    widths = [len(h) for h in headings]
    for numbers, _ in rows:
        widths = [max(w, len(str(n))) for w, n in zip(widths, numbers)]
    out = b""
    for cells, label in [(headings, b"label")] + [([str(n).encode() for n in numbers], label)
                                                  for numbers, label in rows]:
        out += b"\n" + b"".join(c.rjust(w) + b"  " for c, w in zip(cells, widths)) + label
    image = offset * base
    padding = image - held
    return (out + b"\n" + say(TOTAL_MEMBERS, len(members), code=code)
            + say(TOTAL_BLOCKS, offset, base, code=code) + say(TOTAL_IMAGE, image, code=code)
            + say(TOTAL_PADDING, padding, percentage(padding, image), code=code) + END)


def merged(files, changes):
    """`files` with some of them changed, added or made something else."""
    return {**files, **changes}


def define_of(name):
    """The define name the packer derives from `name` in a UTF-8 locale: every
    ASCII byte but a letter, a digit or '_' made an underscore. The inspector
    takes it for a name of any code, as it takes the Shift-JIS one."""
    return bytes(c if c >= 0x80 or chr(c).isalnum() or c == 0x5F else 0x5F for c in name)


def members_of(*pairs):
    """(label, define name, bytes) for each (label, bytes)."""
    return [(label, define_of(label), data) for label, data in pairs]


# The worked example: a.bin (1000 bytes) and b.dat (3000 bytes) in three
# blocks of 2048.
AB = members_of((b"a.bin", A), (b"b.dat", B))
AB_IMAGE, AB_HEADER = packed(HDR, b"pack_h", 2048, AB)
AB_FILES = {HDR: AB_HEADER, OUT: AB_IMAGE}
AB_TABLE = [(b"a.bin", len(A)), (b"b.dat", len(B))]


def with_line(header, number, line):
    """The header with its line `number` (from 1) replaced by `line`."""
    lines = header.split(b"\r\n")
    lines[number - 1] = line
    return b"\r\n".join(lines)


STAR = "★.bin".encode("cp932")


def list_cases():
    c = members_of((b"c.bin", pattern(100, 3)))
    big = members_of((b"big", pattern(3 * 1024 * 1024 + 5, 9)), (b"small", b"x"))
    empty_image, empty_header = packed(HDR, b"pack_h", 2048, [])
    kya = "キャ.bin".encode("cp932")
    sjis_members = [(b"x.bin", b"x_bin", A), (kya, define_of(kya), B)]
    jouhou = "情報.h".encode("cp932")
    cases = []
    for code in ("cp932", "utf-8"):
        cases.append(Case("[%s] list: the worked example" % code, args=[b"list", HDR],
                          files=dict(AB_FILES), status=0, out=table(AB_TABLE, 2048, code)))
    cases += [
        Case("list: a header with LF line ends reads the same",
             files={HDR: AB_HEADER.replace(b"\r\n", b"\n")}, args=[b"list", HDR], status=0,
             out=table(AB_TABLE, 2048)),
        Case("list: a header naming no member", files={HDR: empty_header},
             args=[b"list", HDR], status=0, out=table([], 2048)),
        Case("list: an empty member takes no block",
             files={HDR: packed(HDR, b"pack_h", 512, members_of(
                 (b"a.bin", A), (b"empty", b""), (b"b.dat", B)))[1]},
             args=[b"list", HDR], status=0,
             out=table([(b"a.bin", 1000), (b"empty", 0), (b"b.dat", 3000)], 512)),
        Case("list: wide numbers widen their columns",
             files={HDR: packed(HDR, b"pack_h", 65536, c + big)[1]}, args=[b"list", HDR],
             status=0, out=table([(b"c.bin", 100), (b"big", 3 * 1024 * 1024 + 5),
                                  (b"small", 1)], 65536)),
        Case("list: base size 1 wastes nothing",
             files={HDR: packed(HDR, b"pack_h", 1, AB)[1]}, args=[b"list", HDR], status=0,
             out=table(AB_TABLE, 1)),
        Case("list: Shift-JIS labels, stem and header name are shown as they are",
             files={jouhou: packed(jouhou, define_of(jouhou), 2048, sjis_members)[1]},
             args=[b"list", jouhou], status=0, out=table([(b"x.bin", 1000), (kya, 3000)], 2048)),
        # The console shows a label as the header's comment line does: a
        # control byte sent as it is would act on the terminal.
        Case("list: escapes in labels are shown as the header writes them",
             files={HDR: packed(HDR, b"pack_h", 2048, [(b"a%0Db%25.bin", b"a_b__bin", A),
                                                      (b"k%80.bin", b"k__bin", B)])[1]},
             args=[b"list", HDR], status=0,
             out=table([(b"a%0Db%25.bin", 1000), (b"k%80.bin", 3000)], 2048)),
        Case("list: an escape sequence in a label is shown escaped",
             files={HDR: packed(HDR, b"pack_h", 2048, [(b"t%1B[2J.bin", b"t__2J_bin", A)])[1]},
             args=[b"list", HDR], status=0, out=table([(b"t%1B[2J.bin", 1000)], 2048)),
        # Before the escapes, a label held its '%' as it is; the define name
        # tells which reading the packer meant.
        Case("list: an older header's label and header name with a '%' of their own",
             files={b"v%41.h": packed(b"v%41.h", b"v_41_h", 2048,
                                      [(b"50%41.bin", b"50_41_bin", A)])[1]},
             args=[b"list", b"v%41.h"], status=0, out=table([(b"50%2541.bin", 1000)], 2048)),
        Case("list: an older header whose define names kept symbols",
             files={HDR: packed(HDR, b"pack_h", 2048, [(STAR, STAR[:2] + b"_bin", A)])[1]},
             args=[b"list", HDR], status=0, out=table([(STAR, 1000)], 2048)),
        Case("list: an escape whose define name is neither reading's is refused",
             files={HDR: packed(HDR, b"pack_h", 2048, [(b"a%41.bin", b"a_bin", A)])[1]},
             args=[b"list", HDR], status=1, out=say(DEFINE_NOT_OF_LABEL, HDR, 9)),
        Case("list: a header in a folder", files={b"inc/" + HDR: AB_HEADER},
             args=[b"list", b"inc/" + HDR], status=0, out=table(AB_TABLE, 2048)),
        Case("list: a table whose reader has gone fails the run", native_only=True,
             files=dict(AB_FILES), args=[b"list", HDR], console_gone=True, status=1, out=b""),
        Case("list: a table that can't be written fails the run", native_only=True,
             files=dict(AB_FILES), args=[b"list", HDR], status=1, out=b"",
             wrap=lambda command, root: ["bash", "-c", 'exec "$@" > /dev/full', "full"]
             + command),
    ]
    assert empty_image == b""
    return cases


def broken_header_cases():
    """Headers that aren't, or are no longer, what the packer writes: each
    named by its line, with status 1, for every command alike."""
    h = AB_HEADER
    three = packed(HDR, b"pack_h", 2048, members_of((b"a.bin", A), (b"b.dat", B),
                                                   (b"c", b"c")))[1]
    table_of_cases = [
        ("an empty file", b"", NOT_HEADER, 1),
        ("a list file given as the header", b"a.bin\r\nb.dat\r\n", NOT_HEADER, 1),
        ("a binary file", bytes(range(256)) * 4, NOT_HEADER, 1),
        ("a run that failed after its first member", packed(
            HDR, b"pack_h", 2048, AB[:1], closed=False)[1], CUT_SHORT, 13),
        ("a run that failed before any member", packed(
            HDR, b"pack_h", 2048, [], closed=False)[1], CUT_SHORT, 8),
        ("a header cut in the middle of a line", h[:h.index(b"TRUESIZE_b_dat") + 5],
         CUT_SHORT, 16),
        ("a header cut in the middle of a block", h[:h.index(b"#define\tSECTERSIZE_b_dat")],
         CUT_SHORT, 15),
        ("a header cut after its closing line", h[:-2], CUT_SHORT, 19),
        ("text after the closing lines", h + b"int x;\r\n", NOT_HEADER, 20),
        ("a blank line more at the end", h + b"\r\n", NOT_HEADER, 20),
        ("a guard of another stem", with_line(h, 5, b"#define\tINCLUDE_other_h"),
         STEM_DIFFERS, 5),
        ("a base size macro of another stem",
         with_line(h, 6, b"#define\tBASESIZE_other_h\t(2048)"), STEM_DIFFERS, 6),
        ("an offset in terms of another stem",
         with_line(h, 14, b"#define\tOFFSET_b_dat\t(BASESIZE_other_h*1)"), STEM_DIFFERS, 14),
        ("a closing line of another stem", with_line(h, 18, b"#endif\t// INCLUDE_other_h"),
         STEM_DIFFERS, 18),
        ("a block whose define names differ",
         with_line(h, 10, b"#define\tSECTERSIZE_a_bim\t(BASESIZE_pack_h*1)"),
         DEFINE_DIFFERS, 10),
        ("a true size under another define name",
         with_line(h, 11, b"#define\tTRUESIZE_b_dat\t(1000)"), DEFINE_DIFFERS, 11),
        ("an offset edited by hand",
         with_line(h, 14, b"#define\tOFFSET_b_dat\t(BASESIZE_pack_h*2)"), OFFSET_WRONG, 14),
        ("two members swapped by hand", h[:h.index(b"//\ta.bin")] + h[h.index(b"//\tb.dat"):
                                                                      h.index(b"#endif")]
         + h[h.index(b"//\ta.bin"):h.index(b"//\tb.dat")] + h[h.index(b"#endif"):],
         OFFSET_WRONG, 9),
        ("a member removed by hand", three[:three.index(b"//\tb.dat")]
         + three[three.index(b"//\tc\r\n"):], OFFSET_WRONG, 14),
        ("a true size edited by hand", with_line(h, 16, b"#define\tTRUESIZE_b_dat\t(5000)"),
         BLOCKS_WRONG, 16),
        ("a block count edited by hand",
         with_line(h, 10, b"#define\tSECTERSIZE_a_bin\t(BASESIZE_pack_h*2)"), BLOCKS_WRONG, 11),
        ("a base size of 0", with_line(h, 6, b"#define\tBASESIZE_pack_h\t(0)"), NOT_HEADER, 6),
        ("a negative base size", with_line(h, 6, b"#define\tBASESIZE_pack_h\t(-2048)"),
         NOT_HEADER, 6),
        ("a number with a leading zero", with_line(h, 16, b"#define\tTRUESIZE_b_dat\t(03000)"),
         NOT_HEADER, 16),
        ("a number beyond 2147483647",
         with_line(h, 6, b"#define\tBASESIZE_pack_h\t(2147483648)"), NOT_HEADER, 6),
        ("a blank instead of a tab", with_line(h, 9, b"#define OFFSET_a_bin\t(BASESIZE_pack_h*0)"),
         NOT_HEADER, 9),
        ("a comment line without its tab", with_line(h, 8, b"// a.bin"), NOT_HEADER, 8),
        ("a missing blank line between blocks", with_line(h, 12, b"x"), NOT_HEADER, 12),
        ("a zero byte in a label", with_line(h, 8, b"//\ta\0.bin"), NOT_HEADER, 8),
        ("a line longer than any header's", with_line(h, 8, b"//\t" + b"n" * 7000), NOT_HEADER, 8),
        ("a label longer than a name can be", with_line(h, 8, b"//\t" + b"n" * 2049),
         NOT_HEADER, 8),
        ("a label longer than a name can be, once decoded",
         with_line(h, 8, b"//\t" + b"%41" * 2049), NOT_HEADER, 8),
        ("an if line without its closing parenthesis",
         with_line(h, 4, b"#if !defined(INCLUDE_pack_h"), NOT_HEADER, 4),
        ("a C comment first", b"/* pack.h */\r\n" + h, NOT_HEADER, 1),
    ]
    cases = []
    for what, content, text, line in table_of_cases:
        cases.append(Case("broken header: %s" % what, files={HDR: content},
                          args=[b"list", HDR], status=1, out=say(text, HDR, line)))
    # The same broken header stops every command before it does anything.
    cut = packed(HDR, b"pack_h", 2048, AB[:1], closed=False)[1]
    for args in ([b"check", HDR, OUT], [b"check", HDR, OUT, LIST],
                 [b"extract", HDR, OUT, b"x"], [b"index", HDR, b"index.h"]):
        cases.append(Case("broken header: %s stops before it starts" % args[0].decode(),
                          files={HDR: cut, OUT: AB_IMAGE[:2048], LIST: b"a.bin\n", b"a.bin": A,
                                 b"x": DIR},
                          args=args, status=1, out=say(CUT_SHORT, HDR, 13)))
    cases += [
        Case("[utf-8] broken header: the message in UTF-8", files={HDR: b""},
             args=[b"list", HDR], status=1, out=say(NOT_HEADER, HDR, 1, code="utf-8")),
        Case("a missing header", args=[b"list", HDR], status=1, out=say(HEADER_NOT_OPENED, HDR)),
        Case("a folder as the header", files={HDR: DIR}, args=[b"list", HDR], status=1,
             out=say(HEADER_NOT_OPENED, HDR)),
        Case("a header from a pipe is refused, as any file but a regular one is", native_only=True,
             stdin=AB_HEADER, args=[b"list", b"/dev/stdin"], status=1,
             out=say(HEADER_NOT_OPENED, b"/dev/stdin")),
        Case("a device as the header is refused", native_only=True, args=[b"list", b"/dev/null"],
             status=1, out=say(HEADER_NOT_OPENED, b"/dev/null")),
        Case("the NUL device as the header is refused", windows_only=True, args=[b"list", b"NUL"],
             status=1, out=say(HEADER_NOT_OPENED, b"NUL")),
        Case("a read error on the header", native_only=True, files={HDR: AB_HEADER},
             args=[b"list", HDR], wrap=faulty("pack.h", "error=EIO"), status=1,
             out=say(HEADER_READ_FAILED, HDR)),
    ]
    return cases


def header_rule_cases():
    """Headers that read as headers but that the packer can't have written:
    line ends changed part of the way, and names not derived as the packer
    derives them, which would give a loader another member's bytes."""
    h = AB_HEADER
    lf = h.replace(b"\r\n", b"\n")
    # Two members whose macros a hand swapped (the sed of a careless edit).
    ab_image, ab_header = packed(HDR, b"pack_h", 2048, members_of((b"a.bin", A), (b"b.bin", B)))
    swapped = ab_header.replace(b"_a_bin", b"_TMP").replace(b"_b_bin", b"_a_bin").replace(
        b"_TMP", b"_b_bin")
    renamed = h.replace(b"_a_bin", b"_x_bin")
    other_stem = h.replace(b"pack_h", b"pack_x")
    table_of_cases = [
        ("LF on the first lines, CR LF from line 6",
         b"\n".join(lf.split(b"\n")[:5]) + b"\n" + b"\r\n".join(h.split(b"\r\n")[5:]),
         LINE_END_DIFFERS, 6),
        ("CR LF on the first lines, LF on line 9", h.replace(b"\r\n", b"\n", 9)
         .replace(b"\n", b"\r\n", 8).replace(b"\r\r\n", b"\r\n"), LINE_END_DIFFERS, 9),
        ("CR LF throughout but the closing line", h[:h.index(b"#endif")] + b"#endif\t// "
         b"INCLUDE_pack_h\n\r\n", LINE_END_DIFFERS, 18),
        ("LF throughout but the last line", lf[:-1] + b"\r\n", LINE_END_DIFFERS, 19),
        ("a CR before the CR LF of a blank line is a byte of it", with_line(h, 7, b"\r"),
         NOT_HEADER, 7),
        ("macros swapped between two members", swapped, DEFINE_NOT_OF_LABEL, 9),
        ("a member's macros renamed", renamed, DEFINE_NOT_OF_LABEL, 9),
        ("a label renamed without its macros", with_line(h, 13, b"//\tc.dat"),
         DEFINE_NOT_OF_LABEL, 14),
        ("a label with its folder left in", with_line(h, 8, b"//\tdata\\a.bin"),
         DEFINE_NOT_OF_LABEL, 9),
        ("a stem renamed throughout", other_stem, STEM_NOT_OF_NAME, 4),
        ("a header name that gives another stem", with_line(h, 2, b"//\tpack.c"),
         STEM_NOT_OF_NAME, 4),
    ]
    cases = [Case("header rules: %s" % what, files={HDR: content}, args=[b"list", HDR], status=1,
                  out=say(text, HDR, line)) for what, content, text, line in table_of_cases]
    cases.append(Case("header rules: LF throughout reads as CR LF does", files={HDR: lf},
                      args=[b"list", HDR], status=0, out=table(AB_TABLE, 2048)))
    # Every command stops on such a header before it does anything.
    files = {HDR: swapped, OUT: ab_image, LIST: b"a.bin b.bin\n", b"a.bin": A, b"b.bin": B,
             b"x": DIR}
    for args in ([b"list", HDR], [b"check", HDR, OUT], [b"check", HDR, OUT, LIST],
                 [b"extract", HDR, OUT, b"x"], [b"index", HDR, b"index.h"]):
        cases.append(Case("header rules: swapped macros stop %s" % args[0].decode(),
                          files=dict(files), args=args, status=1,
                          out=say(DEFINE_NOT_OF_LABEL, HDR, 9)))
        cases.append(Case("header rules: a FIFO as the header stops %s without waiting"
                          % args[0].decode(), native_only=True,
                          files=merged(files, {HDR: FIFO}), args=args, status=1,
                          out=say(HEADER_NOT_OPENED, HDR)))
    return cases


def check_cases():
    # A list from Windows: its backslash divides folders wherever it is read.
    files = {HDR: AB_HEADER, OUT: AB_IMAGE, LIST: b"data\\a.bin\r\nb.dat\r\n",
             b"data/a.bin": A, b"b.dat": B}
    passed = say(CHECK_PASSED) + END

    def failed(*lines, code="cp932"):
        return b"".join(lines) + say(CHECK_FAILED, len(lines), code=code) + END

    def padding_set(at):
        image = bytearray(AB_IMAGE)
        image[at] = 0x20
        return bytes(image)

    edited_a = A[:500] + b"\xff" + A[501:]
    other_image, other_header = packed(HDR, b"pack_h", 2048, members_of((b"a.bin", A),
                                                                       (b"z.bin", B * 2)))
    cases = []
    for code in ("cp932", "utf-8"):
        cases += [
            Case("[%s] check: an image as packed" % code, files=dict(files),
                 args=[b"check", HDR, OUT], status=0, out=say(CHECK_PASSED, code=code) + END),
            Case("[%s] check: an image one byte short names the last member" % code,
                 files=merged(files, {OUT: AB_IMAGE[:-1]}), args=[b"check", HDR, OUT],
                 status=1, out=failed(say(LENGTH_DIFFERS, OUT, 6143, 6144, code=code),
                                      say(BEYOND_END, b"b.dat", code=code), code=code)),
        ]
    cases += [
        Case("check: an image and the files it was packed from", files=dict(files),
             args=[b"check", HDR, OUT, LIST], status=0, out=passed),
        Case("check: an empty image of a header naming no member",
             files={HDR: packed(HDR, b"pack_h", 2048, [])[1], OUT: b"", LIST: b""},
             args=[b"check", HDR, OUT, LIST], status=0, out=passed),
        Case("check: an image of empty members only",
             files={HDR: packed(HDR, b"pack_h", 2048, members_of((b"e", b""), (b"f", b"")))[1],
                    OUT: b"", LIST: b"e f", b"e": b"", b"f": b""},
             args=[b"check", HDR, OUT, LIST], status=0, out=passed),
        Case("check: an image a block short names every member past its end",
             files=merged(files, {OUT: AB_IMAGE[:2048]}), args=[b"check", HDR, OUT],
             status=1, out=failed(say(LENGTH_DIFFERS, OUT, 2048, 6144),
                                  say(BEYOND_END, b"b.dat"))),
        Case("check: an empty image", files=merged(files, {OUT: b""}),
             args=[b"check", HDR, OUT], status=1,
             out=failed(say(LENGTH_DIFFERS, OUT, 0, 6144), say(BEYOND_END, b"a.bin"),
                        say(BEYOND_END, b"b.dat"))),
        Case("check: an image with bytes past its last member",
             files=merged(files, {OUT: AB_IMAGE + b"\0"}), args=[b"check", HDR, OUT],
             status=1, out=failed(say(LENGTH_DIFFERS, OUT, 6145, 6144))),
        Case("check: a padding byte set in the first member's block",
             files=merged(files, {OUT: padding_set(1000)}), args=[b"check", HDR, OUT],
             status=1, out=failed(say(PADDING_NOT_ZERO, b"a.bin", 1000))),
        Case("check: the last padding byte of the image set",
             files=merged(files, {OUT: padding_set(6143)}), args=[b"check", HDR, OUT, LIST],
             status=1, out=failed(say(PADDING_NOT_ZERO, b"b.dat", 6143))),
        Case("check: a member edited after packing",
             files=merged(files, {b"data/a.bin": edited_a}), args=[b"check", HDR, OUT, LIST],
             status=1, out=failed(say(BYTES_DIFFER, b"data\\a.bin", 500))),
        Case("check: a member edited after packing, found only with the list",
             files=merged(files, {b"data/a.bin": edited_a}), args=[b"check", HDR, OUT],
             status=0, out=passed),
        Case("check: a member whose size changed",
             files=merged(files, {b"b.dat": B + b"more"}), args=[b"check", HDR, OUT, LIST],
             status=1, out=failed(say(SIZE_DIFFERS, b"b.dat", 3004, 3000))),
        Case("check: a member that is gone",
             files={k: v for k, v in files.items() if k != b"b.dat"},
             args=[b"check", HDR, OUT, LIST], status=1,
             out=failed(say(SOURCE_NOT_OPENED, b"b.dat"))),
        Case("check: a folder where a member was",
             files=merged(files, {b"b.dat": DIR}), args=[b"check", HDR, OUT, LIST], status=1,
             out=failed(say(SOURCE_NOT_OPENED, b"b.dat"))),
        Case("check: a header from another image",
             files=merged(files, {HDR: other_header}), args=[b"check", HDR, OUT, LIST],
             status=1, out=failed(say(LENGTH_DIFFERS, OUT, 6144, 8192),
                                  say(NAME_DIFFERS, b"b.dat", b"z.bin"),
                                  say(SIZE_DIFFERS, b"b.dat", 3000, 6000),
                                  say(BEYOND_END, b"z.bin"))),
        # The other image's second member starts like b.dat: its bytes agree,
        # but they run on into b.dat's padding.
        Case("check: an image from another header",
             files=merged(files, {OUT: other_image[:6144]}), args=[b"check", HDR, OUT, LIST],
             status=1, out=failed(say(PADDING_NOT_ZERO, b"b.dat", 5048))),
        Case("check: the list in another order",
             files=merged(files, {LIST: b"b.dat\ndata\\a.bin\n"}),
             args=[b"check", HDR, OUT, LIST], status=1,
             out=failed(say(NAME_DIFFERS, b"b.dat", b"a.bin"),
                        say(SIZE_DIFFERS, b"b.dat", 3000, 1000),
                        say(NAME_DIFFERS, b"data\\a.bin", b"b.dat"),
                        say(SIZE_DIFFERS, b"data\\a.bin", 1000, 3000))),
        Case("check: a list naming a file more",
             files=merged(files, {LIST: b"data\\a.bin\nb.dat\nc.bin d.bin\n"}),
             args=[b"check", HDR, OUT, LIST], status=1,
             out=failed(say(NOT_IN_HEADER, b"c.bin"), say(NOT_IN_HEADER, b"d.bin"))),
        Case("check: a list naming a file less",
             files=merged(files, {LIST: b"data\\a.bin\n"}), args=[b"check", HDR, OUT, LIST],
             status=1, out=failed(say(NOT_IN_LIST, b"b.dat"))),
        Case("check: an empty list: every member is told",
             files=merged(files, {LIST: b"\r\n"}), args=[b"check", HDR, OUT, LIST],
             status=1, out=failed(say(NOT_IN_LIST, b"a.bin"), say(NOT_IN_LIST, b"b.dat"))),
        Case("check: a verdict whose reader has gone fails the run", native_only=True,
             files=dict(files), args=[b"check", HDR, OUT, LIST], console_gone=True, status=1,
             out=b""),
        Case("check: a missing list", files={HDR: AB_HEADER, OUT: AB_IMAGE},
             args=[b"check", HDR, OUT, LIST], status=1, out=say(LIST_NOT_OPENED, LIST)),
        Case("check: a missing image", files={HDR: AB_HEADER}, args=[b"check", HDR, OUT],
             status=1, out=say(IMAGE_NOT_OPENED, OUT)),
        Case("check: a folder as the image", files={HDR: AB_HEADER, OUT: DIR},
             args=[b"check", HDR, OUT], status=1, out=say(IMAGE_NOT_OPENED, OUT)),
        Case("check: the NUL device as the image is refused", windows_only=True,
             files={HDR: AB_HEADER}, args=[b"check", HDR, b"NUL"], status=1,
             out=say(IMAGE_NOT_OPENED, b"NUL")),
        Case("check: a FIFO as the image is refused without waiting", native_only=True,
             files={HDR: AB_HEADER, OUT: FIFO}, args=[b"check", HDR, OUT], status=1,
             out=say(IMAGE_NOT_OPENED, OUT)),
        Case("check: a read error on the image", native_only=True, files=dict(files),
             args=[b"check", HDR, OUT], wrap=faulty("out.bin", "error=EIO"), status=1,
             out=say(IMAGE_READ_FAILED, OUT)),
        Case("check: an image that yields fewer bytes than its length", native_only=True,
             files=dict(files), args=[b"check", HDR, OUT], wrap=faulty("out.bin", "retval=0"),
             status=1, out=say(IMAGE_READ_FAILED, OUT)),
        Case("check: a read error on a member", native_only=True, files=dict(files),
             args=[b"check", HDR, OUT, LIST], wrap=faulty("b.dat", "error=EIO"), status=1,
             out=say(SOURCE_READ_FAILED, b"b.dat")),
        Case("check: a read error on the list", native_only=True, files=dict(files),
             args=[b"check", HDR, OUT, LIST], wrap=faulty("list.txt", "error=EIO"), status=1,
             out=say(LIST_READ_FAILED, LIST)),
    ]
    return cases


def utf8_name_cases():
    """UTF-8 names in a UTF-8 locale: labels as the packer derives them there,
    a Windows list's backslash between UTF-8 characters."""
    a_utf8 = "あ.bin".encode("utf-8")
    folder = "データ".encode("utf-8")
    kana = [(a_utf8, "あ_bin".encode("utf-8"), A), (b"b.dat", b"b_dat", B)]
    image, header = packed(HDR, b"pack_h", 2048, kana)
    files = {HDR: header, OUT: image, LIST: folder + b"\\" + a_utf8 + b"\nb.dat\n",
             folder + b"/" + a_utf8: A, b"b.dat": B, b"x": DIR}
    return [
        Case("[utf-8] list: UTF-8 labels", files=dict(files), args=[b"list", HDR], status=0,
             out=table([(a_utf8, 1000), (b"b.dat", 3000)], 2048, "utf-8")),
        Case("[utf-8] check: a Windows list of UTF-8 names", files=dict(files),
             args=[b"check", HDR, OUT, LIST], status=0,
             out=say(CHECK_PASSED, code="utf-8") + END),
        Case("[utf-8] check: a UTF-8 name edited after packing",
             files=merged(files, {folder + b"/" + a_utf8: A[:-1] + b"\0"}),
             args=[b"check", HDR, OUT, LIST], status=1,
             out=say(BYTES_DIFFER, folder + b"\\" + a_utf8, 999, code="utf-8")
             + say(CHECK_FAILED, 1, code="utf-8") + END),
        Case("[utf-8] extract: UTF-8 labels", files=dict(files),
             args=[b"extract", HDR, OUT, b"x"], status=0,
             out=say(EXTRACTING, b"x/" + a_utf8, code="utf-8")
             + say(EXTRACTING, b"x/b.dat", code="utf-8") + END,
             new={b"x/" + a_utf8: A, b"x/b.dat": B}),
        Case("[utf-8] extract: a backslash is a folder mark in every UTF-8 label",
             files=merged(files, {HDR: packed(HDR, b"pack_h", 2048, [
                 ("表".encode("cp932"), define_of("表".encode("cp932")), A), kana[1]])[1]}),
             args=[b"extract", HDR, OUT, b"x"], status=1,
             out=say(LABEL_NOT_PLAIN, HDR, 8, code="utf-8")),
    ]


def path_files(label):
    """A header whose first label is a path, as --define-names=path writes
    one, its image, and the folder to extract into."""
    image, header = packed(HDR, b"pack_h", 2048, [(label, define_of(inner_of(label)), A),
                                                  (b"b.dat", b"b_dat", B)])
    return {HDR: header, OUT: image, b"x": DIR}


def inner_of(label):
    parts = label.replace(b"\\", b"/").split(b"/")
    if parts[0][1:2] == b":":
        parts[0] = parts[0][2:]
    return b"/".join(p for p in parts if p not in (b"", b".", b".."))


def path_case(label, inner, folders):
    """Extracts the path `label` to x/`inner`, making `folders`."""
    new = {b"x/" + inner: A, b"x/b.dat": B}
    new.update({folder: DIR for folder in folders})
    return Case("extract: a path label %r goes to its folders inside the folder" % label,
                files=path_files(label), args=[b"extract", HDR, OUT, b"x"], status=0,
                out=say(EXTRACTING, b"x/" + inner) + say(EXTRACTING, b"x/b.dat") + END, new=new)


def extract_cases():
    files = merged(AB_FILES, {b"x": DIR})
    done = say(EXTRACTING, b"x/a.bin") + say(EXTRACTING, b"x/b.dat") + END
    kya = "キャ.bin".encode("cp932")
    hyo = "表".encode("cp932")  # its second byte is 0x5C
    # 表 keeps its 0x5C in the Shift-JIS define name.
    sjis_image, sjis_header = packed(HDR, b"pack_h", 2048, [(kya, define_of(kya), A),
                                                            (hyo, hyo, B)])
    dots_image, dots_header = packed(HDR, b"pack_h", 16, members_of((b"a.b.c", b"abc"),
                                                                    (b".hidden", b"h")))
    limited = pattern(300 * 1024, 6)
    big_image, big_header = packed(HDR, b"pack_h", 2048, members_of((b"big", limited)))
    device_image, device_header = packed(HDR, b"pack_h", 16, members_of((b"a.bin", b"a"),
                                                                        (b"NUL", b"n")))

    # 0x81 leads a Shift-JIS character, but no character has 0x2F for its
    # second byte: the system divides the name there.
    slash_image, slash_header = packed(HDR, b"pack_h", 2048, members_of((b"a\x81/b", A)))
    colon_image, colon_header = packed(HDR, b"pack_h", 2048, members_of((b"a.bin:x", A)))

    def unplain(label, line=8):
        # The label and its own define names, as a packer with looser name
        # rules might have written them.
        relabelled = [(label, define_of(label), A), AB[1]] if line == 8 else [AB[0], (
            label, define_of(label), B)]
        header = packed(HDR, b"pack_h", 2048, relabelled)[1]
        return Case("extract: a label %r is refused before anything is written" % label,
                    files=merged(files, {HDR: header}), args=[b"extract", HDR, OUT, b"x"],
                    status=1, out=say(LABEL_NOT_PLAIN, HDR, line))

    return [
        Case("extract: every member back, byte for byte", files=dict(files),
             args=[b"extract", HDR, OUT, b"x"], status=0, out=done,
             new={b"x/a.bin": A, b"x/b.dat": B}),
        Case("[utf-8] extract: the messages in UTF-8", files=dict(files),
             args=[b"extract", HDR, OUT, b"x"], status=0,
             out=say(EXTRACTING, b"x/a.bin", code="utf-8")
             + say(EXTRACTING, b"x/b.dat", code="utf-8") + END,
             new={b"x/a.bin": A, b"x/b.dat": B}),
        # An escape sequence in a label reaches no terminal; the file written
        # has the label's own bytes.
        Case("extract: a label's control bytes are shown escaped, the file named by them",
             native_only=True,
             files={HDR: packed(HDR, b"pack_h", 2048, [(b"t%1B]0;x%07.bin", b"t__0_x__bin", A)])[1],
                    OUT: packed(HDR, b"pack_h", 2048, [(b"a", b"a", A)])[0], b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=0,
             out=say(EXTRACTING, b"x/t%1B]0;x%07.bin") + END,
             new={b"x/t\x1b]0;x\x07.bin": A}),
        Case("extract: a console whose reader has gone: every member is still written",
             native_only=True, files=dict(files), args=[b"extract", HDR, OUT, b"x"],
             console_gone=True, status=0, out=b"", new={b"x/a.bin": A, b"x/b.dat": B}),
        Case("extract: a folder given with its slash", files=dict(files),
             args=[b"extract", HDR, OUT, b"x/"], status=0, out=done,
             new={b"x/a.bin": A, b"x/b.dat": B}),
        Case("extract: a folder given with a backslash", windows_only=True, files=dict(files),
             args=[b"extract", HDR, OUT, b"x\\"], status=0,
             out=say(EXTRACTING, b"x\\/a.bin") + say(EXTRACTING, b"x\\/b.dat") + END,
             new={b"x/a.bin": A, b"x/b.dat": B}),
        Case("extract: an empty folder name is the working folder", files=dict(AB_FILES),
             args=[b"extract", HDR, OUT, b""], status=0,
             out=say(EXTRACTING, b"./a.bin") + say(EXTRACTING, b"./b.dat") + END,
             new={b"a.bin": A, b"b.dat": B}),
        Case("extract: empty members give empty files",
             files={HDR: packed(HDR, b"pack_h", 512, members_of((b"e", b""), (b"a.bin", A)))[1],
                    OUT: packed(HDR, b"pack_h", 512, members_of((b"e", b""), (b"a.bin", A)))[0],
                    b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=0,
             out=say(EXTRACTING, b"x/e") + say(EXTRACTING, b"x/a.bin") + END,
             new={b"x/e": b"", b"x/a.bin": A}),
        Case("extract: labels with full stops", files={HDR: dots_header, OUT: dots_image,
                                                       b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=0,
             out=say(EXTRACTING, b"x/a.b.c") + say(EXTRACTING, b"x/.hidden") + END,
             new={b"x/a.b.c": b"abc", b"x/.hidden": b"h"}),
        Case("extract: Shift-JIS labels, one ending in 0x5C",
             files={HDR: sjis_header, OUT: sjis_image, b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=0,
             out=say(EXTRACTING, b"x/" + kya) + say(EXTRACTING, b"x/" + hyo) + END,
             new={b"x/" + kya: A, b"x/" + hyo: B}),
        Case("extract: an existing file is left alone and ends the run",
             files=merged(files, {b"x/b.dat": b"keep me"}), args=[b"extract", HDR, OUT, b"x"],
             status=1, out=say(EXTRACTING, b"x/a.bin") + say(FILE_EXISTS, b"x/b.dat"),
             new={b"x/a.bin": A}),
        Case("extract: a symbolic link in the way is not followed", native_only=True,
             files=merged(files, {b"x/a.bin": Symlink(b"../victim"), b"victim": b"keep"}),
             args=[b"extract", HDR, OUT, b"x"], status=1, out=say(FILE_EXISTS, b"x/a.bin")),
        Case("extract: a dangling symbolic link in the way is not followed", native_only=True,
             files=merged(files, {b"x/a.bin": Symlink(b"../nowhere")}),
             args=[b"extract", HDR, OUT, b"x"], status=1, out=say(FILE_EXISTS, b"x/a.bin")),
        Case("extract: a hard link in the way is left alone", native_only=True,
             files=merged(files, {b"victim": b"keep", b"x/a.bin": HardLink(b"victim")}),
             args=[b"extract", HDR, OUT, b"x"], status=1, out=say(FILE_EXISTS, b"x/a.bin")),
        Case("extract: a label that names a Windows device is refused", windows_only=True,
             files={HDR: device_header, OUT: device_image, b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=1,
             out=say(EXTRACTING, b"x/a.bin") + say(FILE_EXISTS, b"x/NUL"), new={b"x/a.bin": b"a"}),
        Case("extract: a folder in the way",
             files=merged(files, {b"x/a.bin": DIR}), args=[b"extract", HDR, OUT, b"x"],
             status=1, out=say(FILE_EXISTS, b"x/a.bin")),
        Case("extract: two members of the same label: the second is refused",
             files={HDR: packed(HDR, b"pack_h", 2048, members_of((b"a.bin", A), (b"a.bin", B)))[1],
                    OUT: packed(HDR, b"pack_h", 2048, members_of((b"a.bin", A), (b"a.bin", B)))[0],
                    b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=1,
             out=say(EXTRACTING, b"x/a.bin") + say(FILE_EXISTS, b"x/a.bin"),
             new={b"x/a.bin": A}),
        Case("extract: a folder that does not exist", files=dict(AB_FILES),
             args=[b"extract", HDR, OUT, b"nowhere"], status=1,
             out=say(FILE_NOT_CREATED, b"nowhere/a.bin")),
        # The packer's rules see a folder there too: it is made.
        Case("extract: a slash after a byte that looks like a lead byte divides folders",
             native_only=True, files={HDR: slash_header, OUT: slash_image, b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=0,
             out=say(EXTRACTING, b"x/a%81/b") + END, new={b"x/a\x81": DIR, b"x/a\x81/b": A}),
        Case("extract: a link planted where a folder would be is not followed out",
             native_only=True, files={HDR: slash_header, OUT: slash_image, b"x": DIR,
                                      b"x/a\x81": Symlink(b"../outside"), b"outside": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=1, out=say(FILE_EXISTS, b"x/a%81")),
        Case("extract: a colon is a byte of a file name", native_only=True,
             files={HDR: colon_header, OUT: colon_image, b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=0,
             out=say(EXTRACTING, b"x/a.bin:x") + END, new={b"x/a.bin:x": A}),
        Case("extract: a colon, which names a stream of a file, is refused", windows_only=True,
             files={HDR: colon_header, OUT: colon_image, b"x": DIR, b"x/a.bin": b"keep"},
             args=[b"extract", HDR, OUT, b"x"], status=1, out=say(LABEL_NOT_PLAIN, HDR, 8)),
        unplain(b".."), unplain(b"."), unplain(b""), unplain(b"sub/..", 13), unplain(b"sub/", 13),
        unplain(b"sub\\", 13),
        path_case(b"stage1/bg.tim", b"stage1/bg.tim", [b"x/stage1"]),
        path_case(b"a\\b\\c.bin", b"a/b/c.bin", [b"x/a", b"x/a/b"]),
        # Nothing outside the folder: ".." and "." parts, a leading mark and
        # a drive are left out, as the packer leaves them out of the name.
        path_case(b"../a.bin", b"a.bin", []),
        path_case(b"/etc/./passwd", b"etc/passwd", [b"x/etc"]),
        path_case(b"C:..\\up\\..\\u.bin", b"up/u.bin", [b"x/up"]),
        Case("extract: a folder already there is written into",
             files=merged(path_files(b"stage1/bg.tim"), {b"x/stage1": DIR}),
             args=[b"extract", HDR, OUT, b"x"], status=0,
             out=say(EXTRACTING, b"x/stage1/bg.tim") + say(EXTRACTING, b"x/b.dat") + END,
             new={b"x/stage1/bg.tim": A, b"x/b.dat": B}),
        Case("extract: a link deeper down where a folder would be is not followed out",
             native_only=True,
             files=merged(path_files(b"stage1/sub/bg.tim"),
                          {b"x/stage1": DIR, b"x/stage1/sub": Symlink(b"../../outside"),
                           b"outside": DIR}),
             args=[b"extract", HDR, OUT, b"x"], status=1, out=say(FILE_EXISTS, b"x/stage1/sub")),
        Case("extract: a file where a folder would be is refused",
             files=merged(path_files(b"stage1/bg.tim"), {b"x/stage1": b"keep"}),
             args=[b"extract", HDR, OUT, b"x"], status=1, out=say(FILE_EXISTS, b"x/stage1")),
        Case("extract: a folder ending in a full stop, which Windows would drop, is refused",
             windows_only=True, files=path_files(b"d./a.bin"),
             args=[b"extract", HDR, OUT, b"x"], status=1, out=say(LABEL_NOT_PLAIN, HDR, 8)),
        Case("extract: an image one byte short is refused before anything is written",
             files=merged(files, {OUT: AB_IMAGE[:-1]}), args=[b"extract", HDR, OUT, b"x"],
             status=1, out=say(LENGTH_DIFFERS, OUT, 6143, 6144)),
        Case("extract: a missing image", files={HDR: AB_HEADER, b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=1, out=say(IMAGE_NOT_OPENED, OUT)),
        Case("extract: a read error on the image", native_only=True, files=dict(files),
             args=[b"extract", HDR, OUT, b"x"], wrap=faulty("out.bin", "error=EIO"), status=1,
             out=say(EXTRACTING, b"x/a.bin") + say(IMAGE_READ_FAILED, OUT),
             new={b"x/a.bin": b""}),
        Case("extract: a file size limit part-way through a member", native_only=True,
             files={HDR: big_header, OUT: big_image, b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], wrap=file_size_limit(100), status=1,
             out=say(EXTRACTING, b"x/big") + say(FILE_WRITE_FAILED, b"x/big"),
             new={b"x/big": limited[:100 * 1024]}),
    ]


def index_text(guard, stem, base, entries, image_size):
    """The index, as written: entries as (C literal, offset, size)."""
    text = (b"/* The members of an image in image order, for lookup by name at run time:\n"
            b"   each one's label (its file name in the offset header), the byte offset\n"
            b"   of its first byte in the image and its true size in bytes. The table\n"
            b"   ends in an entry with a null label. */\n"
            b"#if !defined(INDEX_" + guard + b")\n#define INDEX_" + guard + b"\n\n"
            b"#if !defined(BRELVANTOR_MEMBER_DEFINED)\n#define BRELVANTOR_MEMBER_DEFINED\n"
            b"struct brelvantor_member {\n  const char *label;\n  unsigned long offset;\n"
            b"  unsigned long size;\n};\n#endif\n\n"
            b"#define MEMBERCOUNT_" + stem + b" (%d)\n" % len(entries)
            + b"#define BLOCKSIZE_" + stem + b" (%dUL)\n" % base
            + b"#define IMAGESIZE_" + stem + b" (%dUL)\n\n" % image_size
            + b"static const struct brelvantor_member MEMBERS_" + stem + b"[] = {\n")
    for literal, offset, size in entries:
        text += b"  {\"" + literal + b"\", %dUL, %dUL},\n" % (offset, size)
    text += b"  {0, 0UL, 0UL}\n};\n\n#endif /* INDEX_" + guard + b" */\n"
    return crlf(text)


def index_cases():
    kya = "キャ.bin".encode("cp932")  # 0x83 0x4C 0x83 0x83 . b i n
    hyo = "表".encode("cp932")  # 0x95 0x5C
    sjis_image, sjis_header = packed(HDR, b"pack_h", 2048, [(kya, define_of(kya), A),
                                                            (hyo, hyo, B),
                                                            (b'q"?\\', b"q___", b"")])
    ab_index = index_text(b"index_h", b"pack_h", 2048,
                          [(b"a.bin", 0, 1000), (b"b.dat", 2048, 3000)], 6144)
    # Base size 2147483647 and two blocks: an image of almost 4 GiB, which
    # fits; three blocks don't.
    largest = 0x7FFFFFFF

    def huge(blocks_and_sizes):
        header = header_prologue(HDR, b"pack_h", largest)
        offset = 0
        for i, (count, size) in enumerate(blocks_and_sizes):
            header += header_entry(b"pack_h", b"m%d" % i, b"m%d" % i, offset, count, size)
            offset += count
        return crlf(header + header_epilogue(b"pack_h"))

    return [
        Case("index: the worked example", files=dict(AB_FILES),
             args=[b"index", HDR, b"index.h"], status=0,
             out=say(INDEX_WRITTEN, b"index.h", 2) + END, new={b"index.h": ab_index}),
        Case("[utf-8] index: the message in UTF-8", files=dict(AB_FILES),
             args=[b"index", HDR, b"index.h"], status=0,
             out=say(INDEX_WRITTEN, b"index.h", 2, code="utf-8") + END,
             new={b"index.h": ab_index}),
        Case("index: an existing index is rewritten",
             files=merged(AB_FILES, {b"index.h": b"old" * 10000}),
             args=[b"index", HDR, b"index.h"], status=0,
             out=say(INDEX_WRITTEN, b"index.h", 2) + END, new={b"index.h": ab_index}),
        Case("index: Shift-JIS and C-special bytes of labels become octal escapes",
             files={HDR: sjis_header}, args=[b"index", HDR, b"out-table.h"], status=0,
             out=say(INDEX_WRITTEN, b"out-table.h", 3) + END,
             new={b"out-table.h": index_text(
                 b"out_table_h", b"pack_h", 2048,
                 [(b"\\203L\\203\\203.bin", 0, 1000), (b"\\225\\134", 2048, 3000),
                  (b"q\\042\\077\\134", 6144, 0)], 6144)}),
        Case("index: identifiers from a Shift-JIS stem and index name",
             files={"情報.h".encode("cp932"): packed("情報.h".encode("cp932"),
                                                    "情報_h".encode("cp932"), 2048, AB)[1]},
             args=[b"index", "情報.h".encode("cp932"), "索引.h".encode("cp932")], status=0,
             out=say(INDEX_WRITTEN, "索引.h".encode("cp932"), 2) + END,
             new={"索引.h".encode("cp932"): index_text(
                 b"_____h", b"_____h", 2048, [(b"a.bin", 0, 1000), (b"b.dat", 2048, 3000)],
                 6144)}),
        Case("index: a header naming no member", files={HDR: packed(HDR, b"pack_h", 512, [])[1]},
             args=[b"index", HDR, b"index.h"], status=0,
             out=say(INDEX_WRITTEN, b"index.h", 0) + END,
             new={b"index.h": index_text(b"index_h", b"pack_h", 512, [], 0)}),
        Case("index: an image just under 4 GiB",
             files={HDR: huge([(1, largest - 1), (1, largest - 1)])},
             args=[b"index", HDR, b"index.h"], status=0,
             out=say(INDEX_WRITTEN, b"index.h", 2) + END,
             new={b"index.h": index_text(b"index_h", b"pack_h", largest,
                                         [(b"m0", 0, largest - 1), (b"m1", largest, largest - 1)],
                                         2 * largest)}),
        Case("index: an image of 4 GiB or more is refused",
             files={HDR: huge([(1, 5), (0, 0), (1, 5), (1, largest)])},
             args=[b"index", HDR, b"index.h"], status=1, out=say(INDEX_TOO_LARGE, HDR)),
        Case("index: the header named again as the index is left whole", files=dict(AB_FILES),
             args=[b"index", HDR, b"./pack.h"], status=1, out=say(SAME_FILE, b"./pack.h")),
        Case("index: the header through a hard link as the index is left whole",
             native_only=True, files=merged(AB_FILES, {b"hard.h": HardLink(HDR)}),
             args=[b"index", HDR, b"hard.h"], status=1, out=say(SAME_FILE, b"hard.h")),
        Case("index: an index in a folder that does not exist", files=dict(AB_FILES),
             args=[b"index", HDR, b"nowhere/index.h"], status=1,
             out=say(INDEX_NOT_OPENED, b"nowhere/index.h")),
        Case("index: a console whose reader has gone: the index is still written",
             native_only=True, files=dict(AB_FILES), args=[b"index", HDR, b"index.h"],
             console_gone=True, status=0, out=b"", new={b"index.h": ab_index}),
        Case("index: a full disk under the index", native_only=True, files=dict(AB_FILES),
             args=[b"index", HDR, b"/dev/full"], status=1,
             out=say(INDEX_WRITE_FAILED, b"/dev/full")),
    ]


def system_name_cases():
    """Names as the system meets them: trailing dots and blanks, which
    Windows drops unless asked not to, paths past 260 characters, and
    arguments Shift-JIS can't hold."""
    kya = "キャ.bin".encode("cp932")
    hyo = "表".encode("cp932")  # its second byte is 0x5C
    kya_image, kya_header = packed(HDR, b"pack_h", 2048, [(kya, define_of(kya), A),
                                                          (hyo, hyo, B)])
    odd_image, odd_header = packed(HDR, b"pack_h", 16, members_of((b"x.", b"dot"),
                                                                  (b"x ", b"blank"),
                                                                  (b"x", b"plain")))
    long_index = LONG + b"/index.h"
    return [
        Case("extract: labels ending in a full stop or a blank are made as they are",
             files={HDR: odd_header, OUT: odd_image, b"x": DIR},
             args=[b"extract", HDR, OUT, b"x"], status=0,
             out=say(EXTRACTING, b"x/x.") + say(EXTRACTING, b"x/x ") + say(EXTRACTING, b"x/x")
             + END, new={b"x/x.": b"dot", b"x/x ": b"blank", b"x/x": b"plain"}),
        Case("extract: a label with a trailing full stop is not the file without it",
             files={HDR: odd_header, OUT: odd_image, b"x": DIR, b"x/x": b"keep me"},
             args=[b"extract", HDR, OUT, b"x"], status=1,
             out=say(EXTRACTING, b"x/x.") + say(EXTRACTING, b"x/x ") + say(FILE_EXISTS, b"x/x"),
             new={b"x/x.": b"dot", b"x/x ": b"blank"}),
        Case("extract: into a folder 301 characters deep",
             files=merged(AB_FILES, {LONG: DIR}), args=[b"extract", HDR, OUT, LONG], status=0,
             out=say(EXTRACTING, LONG + b"/a.bin") + say(EXTRACTING, LONG + b"/b.dat") + END,
             new={LONG + b"/a.bin": A, LONG + b"/b.dat": B}),
        Case("extract: a folder with a blank and a closing backslash", windows_only=True,
             files=merged(AB_FILES, {b"my x": DIR}), args=[b"extract", HDR, OUT, b"my x\\"],
             status=0,
             out=say(EXTRACTING, b"my x\\/a.bin") + say(EXTRACTING, b"my x\\/b.dat") + END,
             new={b"my x/a.bin": A, b"my x/b.dat": B}),
        Case("index: the header named as the index by a long path is left whole",
             files={LONG_HDR: AB_HEADER}, args=[b"index", LONG_HDR, LONG + b"/./pack.h"],
             status=1, out=say(SAME_FILE, LONG + b"/./pack.h")),
        Case("index: header and index on long paths",
             files={LONG_HDR: AB_HEADER}, args=[b"index", LONG_HDR, long_index], status=0,
             out=say(INDEX_WRITTEN, long_index, 2) + END,
             new={long_index: index_text(b"index_h", b"pack_h", 2048,
                                         [(b"a.bin", 0, 1000), (b"b.dat", 2048, 3000)], 6144)}),
        Case("list: a header on a long path", files={LONG_HDR: AB_HEADER},
             args=[b"list", LONG_HDR], status=0, out=table(AB_TABLE, 2048)),
        Case("extract: into a folder Shift-JIS can't hold, shown by what Shift-JIS holds",
             windows_only=True, files=merged(AB_FILES, {Typed("résumé"): DIR}),
             args=[b"extract", HDR, OUT, Typed("résumé")], status=0,
             out=say(EXTRACTING, b"rU+00E9sumU+00E9/a.bin")
             + say(EXTRACTING, b"rU+00E9sumU+00E9/b.dat") + END,
             new={Typed("résumé/a.bin"): A, Typed("résumé/b.dat"): B}),
        Case("extract: Japanese labels into a folder Shift-JIS can't hold",
             windows_only=True, files={HDR: kya_header, OUT: kya_image, Typed("résumé"): DIR},
             args=[b"extract", HDR, OUT, Typed("résumé")], status=0,
             out=say(EXTRACTING, b"rU+00E9sumU+00E9/" + kya)
             + say(EXTRACTING, b"rU+00E9sumU+00E9/" + hyo) + END,
             new={Typed("résumé/キャ.bin"): A, Typed("résumé/表"): B}),
        Case("index: named in a folder Shift-JIS can't hold, its guard from its file name",
             windows_only=True, files=merged(AB_FILES, {Typed("résumé"): DIR}),
             args=[b"index", HDR, Typed("résumé\\索引.h")], status=0,
             out=say(INDEX_WRITTEN, b"rU+00E9sumU+00E9\\" + "索引.h".encode("cp932"), 2) + END,
             new={Typed("résumé/索引.h"): index_text(b"_____h", b"pack_h", 2048,
                                                     [(b"a.bin", 0, 1000), (b"b.dat", 2048, 3000)],
                                                     6144)}),
        Case("extract: into a folder of 1,451 bytes in Shift-JIS, 2,171 as typed",
             windows_only=True,
             files=merged(AB_FILES, {Typed("\\".join(["データ" * 20] * 12)): DIR}),
             args=[b"extract", HDR, OUT, Typed("\\".join(["データ" * 20] * 12))], status=0,
             out=say(EXTRACTING, "\\".join(["データ" * 20] * 12).encode("cp932") + b"/a.bin")
             + say(EXTRACTING, "\\".join(["データ" * 20] * 12).encode("cp932") + b"/b.dat") + END,
             new={Typed("/".join(["データ" * 20] * 12) + "/a.bin"): A,
                  Typed("/".join(["データ" * 20] * 12) + "/b.dat"): B}),
        Case("check: an image in a folder Shift-JIS can't hold is named by what Shift-JIS holds",
             windows_only=True,
             files={HDR: AB_HEADER, Typed("résumé\\out.bin"): AB_IMAGE[:-1]},
             args=[b"check", HDR, Typed("résumé\\out.bin")], status=1,
             out=say(LENGTH_DIFFERS, b"rU+00E9sumU+00E9\\out.bin", 6143, 6144)
             + say(BEYOND_END, b"b.dat") + say(CHECK_FAILED, 2) + END),
    ]


def usage_cases():
    cases = [Case("usage screen without arguments", args=[], status=0, out=usage()),
             Case("[utf-8] usage screen in UTF-8", args=[], status=0, out=usage("utf-8"))]
    for args in ([b"list"], [b"list", HDR, HDR], [b"check", HDR], [b"check", HDR, OUT, LIST, LIST],
                 [b"extract", HDR, OUT], [b"index", HDR], [b"lsit", HDR], [b"LIST", HDR],
                 [b""], [b"--"], [b"--", b"lsit", HDR]):
        cases.append(Case("usage screen and status 1 for %r" % b" ".join(args),
                          files=dict(AB_FILES), args=args, status=1, out=usage()))
    cases += [
        Case("--help shows the usage screen, status 0", files=dict(AB_FILES), args=[b"--help"],
             status=0, out=usage()),
        Case("--version", files=dict(AB_FILES), args=[b"--version"], status=0,
             out=b"Brelvantor-inspect 1.0.0\n"),
        Case("an unknown option is refused, status 1", files=dict(AB_FILES),
             args=[b"--bogus", b"list", HDR], status=1,
             out=say("\n%s そのようなオプションはありません。", b"--bogus")),
        Case("-- ends the options: a header named like one", files={},
             args=[b"--", b"list", b"--", b"-h.h"], status=1,
             out=say(HEADER_NOT_OPENED, b"-h.h")),
        Case("options follow their command: a header named like one is refused", files={},
             args=[b"list", b"-h.h"], status=1,
             out=say("\n%s そのようなオプションはありません。", b"-h.h")),
    ]
    return cases


def inspect_cases():
    return (list_cases() + broken_header_cases() + header_rule_cases() + check_cases() + extract_cases()
            + index_cases() + usage_cases() + utf8_name_cases() + system_name_cases())


def in_utf8(case):
    """Whether the case expects the texts of a UTF-8 locale."""
    return case.name.startswith("[utf-8]")
