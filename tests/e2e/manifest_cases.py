"""The manifest --manifest writes: its bytes for names of both codes, an
empty member, bytes that are no character and members the kernel copies;
its place among the outputs (cut with them, staged under --atomic, a target
of the dependency file, never one of the run's other files); and every
failure to write it."""
import hashlib
import shutil

from dependency_file_cases import dependency_file
from e2e_lib import (BASE_SIZE, DEPFILE_NOT_WRITTEN, DIR, HDR, HEADER_OPENED, IMAGE_OPENED, LIST,
                     LIST_OPENED, MEMBER_NOT_OPENED, OUT, RUN, SAME_FILE, UTF8, A, B, Case,
                     opened, packed, pattern, say, sjis, units)
from option_cases import OLD_HEADER, OLD_IMAGE, OPTION_VALUE_WRONG, aged, untouched

MANIFEST_OPENED = "\n%s  マニフェストファイルを開きます。"
MANIFEST_NOT_OPENED = "\n%s マニフェストファイルを開けませんでした。"
MANIFEST_WRITE_FAILED = "\n%s マニフェストファイルに書き込めませんでした。"
MAN = b"pack.json"
OLD_MANIFEST = b'{"format": "brelvantor-manifest", "of": "an earlier run"}\n'
BIG = pattern(200000, 5)


def escaped(name, code):
    """A name as the manifest shows it: '%', control bytes and bytes that are
    no character of the names' code as %XX, every character in UTF-8, then
    quoted for JSON."""
    out = ""
    i = 0
    while i < len(name):
        byte = name[i]
        size, text = 1, None
        if byte < 0x80:
            text = chr(byte) if byte >= 0x20 and byte not in (0x25, 0x7F) else None
        elif code == UTF8:
            size = 4 if byte >= 0xF0 else 3 if byte >= 0xE0 else 2
            try:
                text = name[i:i + size].decode("utf-8")
            except UnicodeDecodeError:
                size = 1
        elif 0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC:
            if i + 1 < len(name) and (0x40 <= name[i + 1] <= 0x7E or 0x80 <= name[i + 1] <= 0xFC):
                size = 2
                try:
                    text = name[i:i + 2].decode("cp932")
                except UnicodeDecodeError:
                    pass
        elif 0xA1 <= byte <= 0xDF:
            text = name[i:i + 1].decode("cp932")
        if text is None:
            text = "".join("%%%02X" % b for b in name[i:i + size])
        out += text
        i += size
    return '"' + out.replace("\\", "\\\\").replace('"', '\\"') + '"'


def manifest(members, header=HDR, base=2048, code="cp932"):
    """The manifest's bytes for members given as (name as listed, label,
    define name, bytes), packed in turn."""
    lines = []
    image = b""
    for name, label, define, data in members:
        padded = units(len(data), base) * base
        lines.append('    {"name": %s, "label": %s, "define": %s, "offset": %d, '
                     '"padded_length": %d, "length": %d, "sha256": "%s"}'
                     % (escaped(name, code), escaped(label, code), escaped(define, code),
                        len(image), padded, len(data), hashlib.sha256(data).hexdigest()))
        image += data + bytes(padded - len(data))
    top = ['  "format": "brelvantor-manifest"', '  "version": 1', '  "tool": "1.0.0"',
           '  "base_size": %d' % base, '  "image_length": %d' % len(image),
           '  "image_sha256": "%s"' % hashlib.sha256(image).hexdigest(),
           '  "header": %s' % escaped(header, code),
           '  "names": "%s"' % ("utf-8" if code == UTF8 else "shift-jis"), '  "members": [']
    text = "{\n" + ",\n".join(top) + "\n" + "".join(
        line + (",\n" if n + 1 < len(lines) else "\n") for n, line in enumerate(lines))
    return (text + "  ]\n}\n").encode("utf-8")


def opening_with(manifest_arg, list_arg=LIST, image_arg=OUT, header_arg=HDR, base=2048,
                 code="cp932"):
    return (say(LIST_OPENED, list_arg, code) + say(IMAGE_OPENED, image_arg, code)
            + say(HEADER_OPENED, header_arg, code) + say(MANIFEST_OPENED, manifest_arg, code)
            + say(BASE_SIZE, base, code))


AB = [(b"a.bin", b"a.bin", b"a_bin", A), (b"b.dat", b"b.dat", b"b_dat", B)]
AB_FILES = {LIST: b"a.bin\nb.dat\n", b"a.bin": A, b"b.dat": B}
AB_IMAGE, AB_HEADER = packed(HDR, b"pack_h", 2048, [m[1:] for m in AB])
AB_MANIFEST = manifest(AB)
AB_OUT = opening_with(MAN) + opened(b"a.bin", b"b.dat") + b"\n\n"


def content_cases():
    hyo = "表\\x.bin".encode("cp932")
    kya = "キャ.bin".encode("cp932")
    nochar = b"n\x80o%.bin"  # 0x80 is no character of code page 932
    sjis_members = [(b"data\\a.bin", b"a.bin", b"a_bin", A), (hyo, b"x.bin", b"x_bin", B),
                    (b"empty", b"empty", b"empty", b""), (kya, kya, sjis("キャ_bin"), A),
                    (nochar, nochar, b"n_o__bin", B)]
    sjis_files = {LIST: b"\r\n".join(m[0] for m in sjis_members) + b"\r\n", b"data/a.bin": A,
                  sjis("表/x.bin"): B, b"empty": b"", kya: A, nochar: B}
    jouhou = "情報.h".encode("cp932")
    sjis_image, sjis_header = packed(jouhou, sjis("情報_h"), 2048, [
        (b"a.bin", b"a_bin", A), (b"x.bin", b"x_bin", B), (b"empty", b"empty", b""),
        (kya, sjis("キャ_bin"), A), (b"n%80o%25.bin", b"n_o__bin", B)])

    cafe = "café.bin".encode("utf-8")
    broken = b"x\xff.bin"
    utf8_members = [(b"d/" + cafe, cafe, "café_bin".encode("utf-8"), A),
                    (broken, broken, b"x__bin", B), (b"empty", b"empty", b"empty", b"")]
    utf8_image, utf8_header = packed(HDR, b"pack_h", 2048, [
        (cafe, "café_bin".encode("utf-8"), A), (b"x%FF.bin", b"x__bin", B),
        (b"empty", b"empty", b"")])

    deep = b"/".join([b"d" * 200] * 11)
    deep_header = deep + b"/pack.h"
    cases = [
        Case("manifest: Shift-JIS names, an empty member and a byte of no character",
             files=sjis_files, args=[b"--manifest=" + MAN, LIST, OUT, jouhou], status=0,
             out=opening_with(MAN, header_arg=jouhou) + opened(*[m[0] for m in sjis_members])
             + b"\n\n",
             new={OUT: sjis_image, jouhou: sjis_header,
                  MAN: manifest(sjis_members, header=jouhou)}),
        Case("manifest: UTF-8 names, and a byte that is no UTF-8", utf8=True,
             files={LIST: b"\n".join(m[0] for m in utf8_members) + b"\n", b"d/" + cafe: A,
                    broken: B, b"empty": b""},
             args=[b"--manifest", MAN] + RUN, status=0,
             out=opening_with(MAN, code=UTF8) + opened(*[m[0] for m in utf8_members], code=UTF8)
             + b"\n\n",
             new={OUT: utf8_image, HDR: utf8_header, MAN: manifest(utf8_members, code=UTF8)}),
        Case("manifest: no members", files={LIST: b""}, args=[b"--manifest=" + MAN] + RUN,
             status=0, out=opening_with(MAN) + b"\n\n",
             new={**dict(zip((OUT, HDR), packed(HDR, b"pack_h", 2048, []))), MAN: manifest([])}),
        Case("manifest: --quiet says nothing of it", files=dict(AB_FILES),
             args=[b"-q", b"--manifest=" + MAN] + RUN, status=0, out=b"",
             new={OUT: AB_IMAGE, HDR: AB_HEADER, MAN: AB_MANIFEST}),
        # A path is not a name: past a name's 2048 bytes it is kept whole.
        Case("manifest: a header's path of 2217 bytes is given whole", native_only=True,
             files={**AB_FILES, deep: DIR}, args=[b"-q", b"--manifest=" + MAN, LIST, OUT, deep_header],
             status=0, out=b"",
             new={OUT: AB_IMAGE, deep_header: AB_HEADER, MAN: manifest(AB, header=deep_header)}),
    ]
    # Members the kernel copies, and padding left as a hole: the hashes are
    # of the bytes all the same.
    for base in (2048, 65536, 1):
        members = [(b"big", b"big", b"big", BIG), (b"a.bin", b"a.bin", b"a_bin", A),
                   (b"big2", b"big2", b"big2", BIG[:70000])]
        image, header = packed(HDR, b"pack_h", base, [m[1:] for m in members])
        cases.append(Case("manifest: members of 64 KiB and more at base size %d" % base,
                          files={LIST: b"big a.bin big2", b"big": BIG, b"a.bin": A,
                                 b"big2": BIG[:70000]},
                          args=[b"--manifest=" + MAN] + RUN + [str(base).encode()], status=0,
                          out=opening_with(MAN, base=base) + opened(b"big", b"a.bin", b"big2")
                          + b"\n\n",
                          new={OUT: image, HDR: header, MAN: manifest(members, base=base)}))
    # The hashes run beside the copy on every processor the run may use: on
    # one alone the bytes are the same.
    if shutil.which("taskset"):
        members = [(b"big", b"big", b"big", BIG), (b"a.bin", b"a.bin", b"a_bin", A),
                   (b"big2", b"big2", b"big2", BIG[:70000])]
        image, header = packed(HDR, b"pack_h", 2048, [m[1:] for m in members])
        cases.append(Case("manifest: the same bytes on one processor", native_only=True,
                          files={LIST: b"big a.bin big2", b"big": BIG, b"a.bin": A,
                                 b"big2": BIG[:70000]},
                          args=[b"--manifest=" + MAN] + RUN,
                          wrap=lambda command, root: ["taskset", "-c", "0"] + command, status=0,
                          out=opening_with(MAN) + opened(b"big", b"a.bin", b"big2") + b"\n\n",
                          new={OUT: image, HDR: header, MAN: manifest(members)}))
    return cases


def output_cases():
    a_image, a_header = packed(HDR, b"pack_h", 2048, [(b"a.bin", b"a_bin", A)], closed=False)
    missing = {LIST: b"a.bin\nmissing.bin\n", b"a.bin": A}
    missing_out = opening_with(MAN) + opened(b"a.bin") + say(MEMBER_NOT_OPENED, b"missing.bin")
    cases = [
        Case("manifest: a target of the dependency file", files=dict(AB_FILES),
             args=[b"--manifest=" + MAN, b"--depfile=deps.d"] + RUN, status=0, out=AB_OUT,
             new={OUT: AB_IMAGE, HDR: AB_HEADER, MAN: AB_MANIFEST,
                  b"deps.d": dependency_file([OUT, HDR, MAN], [LIST], [b"a.bin", b"b.dat"])}),
        Case("manifest: an earlier one is replaced", files={**AB_FILES, MAN: OLD_MANIFEST},
             args=[b"--manifest=" + MAN] + RUN, status=0, out=AB_OUT,
             new={OUT: AB_IMAGE, HDR: AB_HEADER, MAN: AB_MANIFEST}),
        Case("manifest: a failed run leaves no earlier manifest beside the outputs it cut",
             files={**missing, MAN: OLD_MANIFEST}, args=[b"--manifest=" + MAN] + RUN, status=1,
             out=missing_out, new={OUT: a_image, HDR: a_header, MAN: b""}),
        Case("manifest --atomic: a completed run replaces it with the other outputs",
             files={**AB_FILES, OUT: OLD_IMAGE, HDR: OLD_HEADER, MAN: OLD_MANIFEST},
             args=[b"--atomic", b"--manifest=" + MAN] + RUN, status=0, out=AB_OUT,
             new={OUT: AB_IMAGE, HDR: AB_HEADER, MAN: AB_MANIFEST}),
        Case("manifest --atomic: a failed run leaves the earlier one and its time",
             files={**missing, OUT: OLD_IMAGE, HDR: OLD_HEADER, MAN: OLD_MANIFEST},
             args=[b"--atomic", b"--manifest=" + MAN] + RUN, status=1, out=missing_out,
             prepare=aged(OUT, HDR, MAN), check=untouched(OUT, HDR, MAN)),
        Case("manifest --atomic: a member named as the manifest is refused, nothing cut",
             files={LIST: b"a.bin\n", b"a.bin": A, OUT: OLD_IMAGE},
             args=[b"--atomic", b"--manifest=a.bin"] + RUN, status=1,
             out=say(LIST_OPENED, LIST) + say(SAME_FILE, b"a.bin"),
             prepare=aged(b"a.bin", OUT), check=untouched(b"a.bin", OUT)),
        Case("manifest: in a folder that does not exist", files=dict(AB_FILES),
             args=[b"--manifest=nowhere/m.json"] + RUN, status=1,
             out=say(LIST_OPENED, LIST) + say(IMAGE_OPENED, OUT) + say(HEADER_OPENED, HDR)
             + say(MANIFEST_NOT_OPENED, b"nowhere/m.json"), new={OUT: b"", HDR: b""}),
        Case("manifest: a folder named as it", files={**AB_FILES, MAN: DIR},
             args=[b"--manifest=" + MAN] + RUN, status=1,
             out=say(LIST_OPENED, LIST) + say(IMAGE_OPENED, OUT) + say(HEADER_OPENED, HDR)
             + say(MANIFEST_NOT_OPENED, MAN), new={OUT: b"", HDR: b""}),
        Case("manifest: on a full disk, after the image and header are complete",
             files=dict(AB_FILES), args=[b"--manifest=/dev/full"] + RUN, status=1,
             out=opening_with(b"/dev/full") + opened(b"a.bin", b"b.dat") + b"\n\n"
             + say(MANIFEST_WRITE_FAILED, b"/dev/full"),
             new={OUT: AB_IMAGE, HDR: AB_HEADER}, native_only=True),
        Case("manifest: the dependency file named as it is a failure", files=dict(AB_FILES),
             args=[b"--manifest=" + MAN, b"--depfile=" + MAN] + RUN, status=1,
             out=AB_OUT + say(DEPFILE_NOT_WRITTEN, MAN),
             new={OUT: AB_IMAGE, HDR: AB_HEADER, MAN: AB_MANIFEST}),
        Case("manifest: an empty name is refused before anything is opened",
             files=dict(AB_FILES), args=[b"--manifest="] + RUN, status=1,
             out=say(OPTION_VALUE_WRONG, b"--manifest=")),
        # The header takes its name last: a failure before leaves none.
        Case("manifest --atomic: a new manifest named again as the image fails, no header left",
             files=dict(AB_FILES), args=[b"--atomic", b"--manifest=./out.bin"] + RUN, status=1,
             out=opening_with(b"./out.bin") + opened(b"a.bin", b"b.dat") + b"\n\n"
             + say(SAME_FILE, b"./out.bin"), new={OUT: AB_IMAGE},
             native_only=True),
        Case("manifest: a member named as it is refused, every file kept",
             files={LIST: b"a.bin\n", b"a.bin": A, OUT: OLD_IMAGE},
             args=[b"--manifest=./a.bin"] + RUN, status=1,
             out=say(LIST_OPENED, LIST) + say(SAME_FILE, b"a.bin"),
             prepare=aged(b"a.bin", OUT), check=untouched(b"a.bin", OUT)),
    ]
    # Named as one of the run's other files: refused before it is cut. The
    # list is there before the run; the image and header become the same
    # file only once they are made.
    cases.append(Case("manifest: named as the list", files=dict(AB_FILES),
                      args=[b"--manifest=" + LIST] + RUN, status=1,
                      out=say(LIST_OPENED, LIST) + say(SAME_FILE, LIST)))
    for what, name, cut in (("the image", OUT, {OUT: b"", HDR: b""}),
                            ("the header", HDR, {OUT: b"", HDR: b""})):
        cases.append(Case("manifest: named as %s" % what, files=dict(AB_FILES),
                          args=[b"--manifest=" + name] + RUN, status=1,
                          out=say(LIST_OPENED, LIST) + say(IMAGE_OPENED, OUT)
                          + say(HEADER_OPENED, HDR) + say(SAME_FILE, name), new=cut))
    return cases


def manifest_cases():
    return content_cases() + output_cases()
