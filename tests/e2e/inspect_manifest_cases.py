"""End-to-end cases of the inspector's commands for scripts and for images
checked without their sources: check --manifest against each kind of damage
and of broken manifest, check -C, and list --format=json|tsv."""
from e2e_lib import A, B, Case, Typed, packed, pattern
from inspect_cases import (AB_FILES, AB_HEADER, AB_IMAGE, CHECK_FAILED, CHECK_PASSED, END, HDR,
                           LIST, OUT, PADDING_NOT_ZERO, say, usage)
from manifest_cases import escaped, manifest

MAN = b"pack.json"
MANIFEST_NOT_OPENED = "\n%s マニフェストファイルを開けませんでした。"
NOT_MANIFEST = "\n%s %ld行目：マニフェストの形式ではありません。"
LAYOUT_WRONG = "\n%s %ld行目：位置や長さが前の行と合いません。"
LENGTH_DIFFERS = "\n%s 連結ファイルの長さが%sbyteで、マニフェストの%sbyteと違います。"
IMAGE_CUT = "\n%s 連結ファイルがこのファイルの途中で終わっています。"
MEMBER_DIFFERS = "\n%s 内容がマニフェストのSHA-256と違います。"
IMAGE_DIFFERS = "\n%s 連結ファイルのSHA-256がマニフェストと違います。"
OPTION_UNKNOWN = "\n%s そのようなオプションはありません。"
OPTION_VALUE_WRONG = "\n%s オプションの値が正しくありません。"

AB = [(b"a.bin", b"a.bin", b"a_bin", A), (b"data\\b.dat", b"b.dat", b"b_dat", B)]
AB_MANIFEST = manifest(AB)
CHECK = [b"check", b"--manifest=" + MAN, OUT]


def failed(*lines, code="cp932"):
    return b"".join(lines) + say(CHECK_FAILED, len(lines), code=code) + END


def changed(data, at, byte=0x20):
    data = bytearray(data)
    data[at] ^= byte
    return bytes(data)


def with_manifest_line(number, line):
    lines = AB_MANIFEST.split(b"\n")
    lines[number - 1] = line
    return b"\n".join(lines)


def check_manifest_cases():
    files = {MAN: AB_MANIFEST, OUT: AB_IMAGE}
    kanji = "表.bin".encode("cp932")
    kanji_members = [(kanji, kanji, "表_bin".encode("cp932"), A)]
    kanji_image = packed(HDR, b"pack_h", 2048, [m[1:] for m in kanji_members])[0]
    other = [AB[0], (b"b.dat", b"b.dat", b"b_dat", pattern(3000, 9))]
    cases = []
    for code in ("cp932", "utf-8"):
        cases += [
            Case("[%s] check --manifest: an image as packed" % code, files=dict(files),
                 args=CHECK, status=0, out=say(CHECK_PASSED, code=code) + END),
            Case("[%s] check --manifest: a cut image names the member where it falls" % code,
                 files={**files, OUT: AB_IMAGE[:3000]}, args=CHECK, status=1,
                 out=failed(say(LENGTH_DIFFERS, OUT, 3000, 6144, code=code),
                            say(IMAGE_CUT, b"b.dat", code=code), code=code)),
        ]
    cases += [
        Case("check --manifest: a Shift-JIS label is shown in the console's code",
             files={MAN: manifest(kanji_members), OUT: changed(kanji_image, 3)},
             args=CHECK, status=1,
             out=failed(say(MEMBER_DIFFERS, kanji), say(IMAGE_DIFFERS, OUT))),
        Case("[utf-8] check --manifest: the label in UTF-8",
             files={MAN: manifest(kanji_members), OUT: changed(kanji_image, 3)},
             args=CHECK, status=1,
             out=failed(say(MEMBER_DIFFERS, "表.bin".encode("utf-8"), code="utf-8"),
                        say(IMAGE_DIFFERS, OUT, code="utf-8"), code="utf-8")),
        Case("check --manifest: a flipped byte in a member",
             files={**files, OUT: changed(AB_IMAGE, 2048 + 2999)}, args=CHECK, status=1,
             out=failed(say(MEMBER_DIFFERS, b"b.dat"), say(IMAGE_DIFFERS, OUT))),
        Case("check --manifest: a byte in a padding",
             files={**files, OUT: changed(AB_IMAGE, 1000)}, args=CHECK, status=1,
             out=failed(say(PADDING_NOT_ZERO, b"a.bin", 1000), say(IMAGE_DIFFERS, OUT))),
        Case("check --manifest: the manifest of another image",
             files={MAN: manifest(other), OUT: AB_IMAGE}, args=CHECK, status=1,
             out=failed(say(MEMBER_DIFFERS, b"b.dat"), say(IMAGE_DIFFERS, OUT))),
        Case("check --manifest: an image longer than its manifest",
             files={**files, OUT: AB_IMAGE + bytes(2048)}, args=CHECK, status=1,
             out=failed(say(LENGTH_DIFFERS, OUT, 8192, 6144))),
        Case("check --manifest: an image in a folder Shift-JIS can't hold is named by what "
             "Shift-JIS holds", windows_only=True,
             files={MAN: AB_MANIFEST, Typed("résumé\\out.bin"): AB_IMAGE + bytes(2048)},
             args=[b"check", b"--manifest=" + MAN, Typed("résumé\\out.bin")], status=1,
             out=failed(say(LENGTH_DIFFERS, b"rU+00E9sumU+00E9\\out.bin", 8192, 6144))),
        Case("check --manifest: an image hash of another image",
             files={MAN: with_manifest_line(7, b'  "image_sha256": "' + b"0" * 64 + b'",'),
                    OUT: AB_IMAGE},
             args=CHECK, status=1, out=failed(say(IMAGE_DIFFERS, OUT))),
        Case("check --manifest: no members, an empty image",
             files={MAN: manifest([]), OUT: b""}, args=CHECK, status=0,
             out=say(CHECK_PASSED) + END),
        Case("check --manifest: a missing manifest", files={OUT: AB_IMAGE}, args=CHECK,
             status=1, out=say(MANIFEST_NOT_OPENED, MAN)),
        Case("check --manifest: a header given as the manifest",
             files={MAN: AB_HEADER, OUT: AB_IMAGE}, args=CHECK, status=1,
             out=say(NOT_MANIFEST, MAN, 1)),
        Case("check --manifest: a manifest cut short", files={**files, MAN: AB_MANIFEST[:-3]},
             args=CHECK, status=1, out=say(NOT_MANIFEST, MAN, 13)),
        Case("check --manifest: a member moved", status=1, args=CHECK,
             files={**files, MAN: AB_MANIFEST.replace(b'"offset": 2048', b'"offset": 4096')},
             out=say(LAYOUT_WRONG, MAN, 12)),
        Case("check --manifest: a padded length that is no whole number of blocks", status=1,
             args=CHECK, files={**files, MAN: AB_MANIFEST.replace(b'"padded_length": 2048',
                                                                  b'"padded_length": 2000')},
             out=say(LAYOUT_WRONG, MAN, 11)),
        Case("check --manifest: an image length other than the members'", status=1,
             args=CHECK, files={**files, MAN: with_manifest_line(6, b'  "image_length": 8192,')},
             out=say(LAYOUT_WRONG, MAN, 14)),
        Case("check --manifest takes the image alone", files=dict(files),
             args=[b"check", b"--manifest=" + MAN, HDR, OUT], status=1, out=usage()),
        Case("check --manifest and -C go not together", files=dict(files),
             args=[b"check", b"--manifest=" + MAN, b"-C", b"d", OUT], status=1, out=usage()),
        Case("check: an empty --manifest is refused", files=dict(files),
             args=[b"check", b"--manifest=", OUT], status=1,
             out=say(OPTION_VALUE_WRONG, b"--manifest=")),
        Case("list takes no --manifest", files=dict(files),
             args=[b"list", b"--manifest=" + MAN, HDR], status=1,
             out=say(OPTION_UNKNOWN, b"--manifest=" + MAN)),
    ]
    return cases


def directory_cases():
    files = {**AB_FILES, LIST: b"a.bin\r\nsub\\b.dat\r\n", b"assets/a.bin": A,
             b"assets/sub/b.dat": B}
    image, header = packed(HDR, b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                 (b"b.dat", b"b_dat", B)])
    files.update({HDR: header, OUT: image})
    return [
        Case("check -C opens the members under the folder, as the packer's -C",
             files=dict(files), args=[b"check", b"-C", b"assets", HDR, OUT, LIST], status=0,
             out=say(CHECK_PASSED) + END),
        Case("check --directory=, the same", files=dict(files),
             args=[b"check", b"--directory=assets/", HDR, OUT, LIST], status=0,
             out=say(CHECK_PASSED) + END),
        Case("check without -C looks in the working folder", files=dict(files),
             args=[b"check", HDR, OUT, LIST], status=1,
             out=failed(say("\n%s 連結したファイルを開けませんでした。", b"a.bin"),
                        say("\n%s 連結したファイルを開けませんでした。", b"sub\\b.dat"))),
        Case("check: options stand after the command", files=dict(files),
             args=[b"-C", b"assets", b"check", HDR, OUT, LIST], status=1,
             out=say(OPTION_UNKNOWN, b"-C")),
    ]


def list_format_cases():
    kanji = "表.bin".encode("cp932")
    members = [(b"a.bin", b"a_bin", A), (kanji, "表_bin".encode("cp932"), B),
               (b"e%25\x80", b"e__", b"")]
    image, header = packed(HDR, b"pack_h", 512, members)
    labels = [(b"a.bin", b"a_bin"), (kanji, "表_bin".encode("cp932")), (b"e%\x80", b"e__")]
    rows = [(0, 1024, 1000), (1024, 3072, 3000), (4096, 0, 0)]
    json = "[" + ",".join(
        '\n  {"label": %s, "define": %s, "offset": %d, "padded_length": %d, "length": %d}'
        % (escaped(label, "cp932"), escaped(define, "cp932"), *row)
        for (label, define), row in zip(labels, rows)) + "\n]\n"
    tsv = b"label\tdefine\toffset\tpadded_length\tlength" + b"".join(
        b"\n%s\t%s\t%d\t%d\t%d" % (label, define, *row)
        for (label, define), row in zip([(b"a.bin", b"a_bin"), (kanji, "表_bin".encode("cp932")),
                                         (b"e%25%80", b"e__")], rows)) + b"\n"
    files = {HDR: header, OUT: image}
    return [
        Case("list --format=json: one member to a line, names in UTF-8", files=dict(files),
             args=[b"list", b"--format=json", HDR], status=0, out=json.encode("utf-8")),
        Case("[utf-8] list --format json: the same bytes in a UTF-8 locale", files=dict(files),
             args=[b"list", b"--format", b"json", HDR], status=0, out=json.encode("utf-8")),
        Case("list --format=tsv: a line of keys, then the members", files=dict(files),
             args=[b"list", b"--format=tsv", HDR], status=0, out=tsv),
        Case("list --format=json of no members",
             files={HDR: packed(HDR, b"pack_h", 2048, [])[1]},
             args=[b"list", b"--format=json", HDR], status=0, out=b"[\n]\n"),
        Case("list --format=xml is refused", files=dict(files),
             args=[b"list", b"--format=xml", HDR], status=1,
             out=say(OPTION_VALUE_WRONG, b"--format=xml")),
        Case("list: a header named like an option after --", files={},
             args=[b"list", b"--", b"-h.h"], status=1,
             out=say("\n%s 情報ファイルを開けませんでした。", b"-h.h")),
    ]


def inspect_manifest_cases():
    return check_manifest_cases() + directory_cases() + list_format_cases() + shared_cases()


def shared_cases():
    """Headers and manifests of --share-identical: members that share an
    earlier member's blocks, taken by every command."""
    from inspect_cases import (BYTES_DIFFER, DIR, EXTRACTING, INDEX_WRITTEN, OFFSET_WRONG,
                               index_text, table, with_line)
    from share_cases import shared_manifest, shared_pack
    C = pattern(100, 3)
    members = [(b"a.bin", b"a.bin", b"a_bin", A), (b"b.dat", b"b.dat", b"b_dat", B),
               (b"a2.bin", b"a2.bin", b"a2_bin", A), (b"c.bin", b"c.bin", b"c_bin", C)]
    image, header, _ = shared_pack([m[1:] for m in members])
    files = {HDR: header, OUT: image, LIST: b"a.bin b.dat a2.bin c.bin", b"a.bin": A,
             b"b.dat": B, b"a2.bin": A, b"c.bin": C}
    listed = table([(b"a.bin", 1000), (b"b.dat", 3000), (b"a2.bin", 1000, 0),
                    (b"c.bin", 100)], 2048)
    extracted = b"".join(say(EXTRACTING, b"x/" + m[1]) for m in members) + END
    # A member edited to another of the same size after the packing.
    edited = {**files, b"a2.bin": b"z" + A[1:]}
    # The shared member's offset pointing at a member of another size.
    wrong_share = with_line(header, 19, b"#define\tOFFSET_a2_bin\t(BASESIZE_pack_h*1)")
    return [
        Case("list: a member that shares blocks", files=dict(files), args=[b"list", HDR],
             status=0, out=listed),
        Case("check: members that share blocks, against their files", files=dict(files),
             args=[b"check", HDR, OUT, LIST], status=0, out=say(CHECK_PASSED) + END),
        Case("check: a shared member's file edited since", files=edited,
             args=[b"check", HDR, OUT, LIST], status=1,
             out=failed(say(BYTES_DIFFER, b"a2.bin", 0))),
        Case("check: a member that shares the blocks of one of another size",
             files={**files, HDR: wrong_share}, args=[b"check", HDR, OUT], status=1,
             out=say(OFFSET_WRONG, HDR, 19)),
        Case("extract: a member that shares blocks gets its bytes",
             files={**files, b"x": DIR}, args=[b"extract", HDR, OUT, b"x"], status=0,
             out=extracted, new={b"x/" + m[1]: m[3] for m in members}),
        Case("index: a member that shares blocks", files=dict(files),
             args=[b"index", HDR, b"i.h"], status=0, out=say(INDEX_WRITTEN, b"i.h", 4) + END,
             new={b"i.h": index_text(b"i_h", b"pack_h", 2048,
                                     [(b"a.bin", 0, 1000), (b"b.dat", 2048, 3000),
                                      (b"a2.bin", 0, 1000), (b"c.bin", 6144, 100)],
                                     len(image))}),
        Case("check --manifest: members that share blocks",
             files={MAN: shared_manifest(members), OUT: image}, args=CHECK, status=0,
             out=say(CHECK_PASSED) + END),
        Case("check --manifest: a share of another member's bytes is refused",
             files={MAN: shared_manifest(members).replace(b'"shares": 0', b'"shares": 1'),
                    OUT: image}, args=CHECK, status=1, out=say(LAYOUT_WRONG, MAN, 13)),
    ]
