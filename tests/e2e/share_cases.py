"""--share-identical: a member of an earlier member's bytes gets that
member's blocks instead of its own; the header, the console, the manifest
and a C program built with the header all say so, and nothing else
changes."""
import os
import shutil
import subprocess

from e2e_lib import (FIFO, HDR, LIST, MEMBER_OPENED, OUT, RUN, A, B, Case, crlf, header_entry,
                     header_epilogue, header_prologue, opened, opening, packed, pattern, say,
                     units)
from manifest_cases import MAN, opening_with
from option_cases import fifo_reader

MEMBER_SHARED = "\n%s を連結します（前のファイルと同じ内容なので、そのブロックを共有します）。"
BIG = pattern(300000, 6)


def shared_pack(members, base=2048):
    """The image, header and manifest lines' numbers for members given as
    (label, define name, bytes): a member of an earlier non-empty member's
    bytes gets its blocks. Returns the image, the header and, per member,
    the earlier member's index or None."""
    image = b""
    header = header_prologue(HDR, b"pack_h", base)
    first = {}
    shares = []
    for index, (label, define, data) in enumerate(members):
        count = units(len(data), base)
        if data and data in first:
            earlier = first[data]
            shares.append(earlier[0])
            header += header_entry(b"pack_h", label, define, earlier[1], count, len(data))
            continue
        offset = len(image) // base
        if data:
            first[data] = (index, offset)
        shares.append(None)
        header += header_entry(b"pack_h", label, define, offset, count, len(data))
        image += data + bytes(count * base - len(data))
    return image, crlf(header + header_epilogue(b"pack_h")), shares


def console(names, shares):
    return b"".join(say(MEMBER_SHARED if shared is not None else MEMBER_OPENED, name)
                    for name, shared in zip(names, shares))


def shared_manifest(members, base=2048):
    """The manifest of a --share-identical run: "shares" after the hash of a
    member that has an earlier one's blocks."""
    import hashlib
    from manifest_cases import escaped
    image, _, shares = shared_pack([m[1:] for m in members], base)
    lines = []
    offsets = []
    running = 0
    for (name, label, define, data), shared in zip(members, shares):
        padded = units(len(data), base) * base
        offset = offsets[shared] if shared is not None else running
        offsets.append(offset)
        if shared is None:
            running += padded
        lines.append('    {"name": %s, "label": %s, "define": %s, "offset": %d, '
                     '"padded_length": %d, "length": %d, "sha256": "%s"%s}'
                     % (escaped(name, "cp932"), escaped(label, "cp932"),
                        escaped(define, "cp932"), offset, padded, len(data),
                        hashlib.sha256(data).hexdigest(),
                        ', "shares": %d' % shared if shared is not None else ""))
    top = ['  "format": "brelvantor-manifest"', '  "version": 1', '  "tool": "1.0.0"',
           '  "base_size": %d' % base, '  "image_length": %d' % len(image),
           '  "image_sha256": "%s"' % hashlib.sha256(image).hexdigest(),
           '  "header": %s' % escaped(HDR, "cp932"), '  "names": "shift-jis"', '  "members": [']
    text = "{\n" + ",\n".join(top) + "\n" + "".join(
        line + (",\n" if n + 1 < len(lines) else "\n") for n, line in enumerate(lines))
    return (text + "  ]\n}\n").encode("utf-8")


# A C program built with the header: a shared member's offset is the
# earlier one's, its sizes its own.
PROGRAM = b"""#include "pack.h"
#include "pack.h"
typedef char a_copy_shares[OFFSET_a2_bin == OFFSET_a_bin ? 1 : -1];
typedef char b_copy_shares[OFFSET_b2_dat == OFFSET_b_dat ? 1 : -1];
typedef char sizes_its_own[TRUESIZE_a2_bin == 1000 && SECTERSIZE_a2_bin == BASESIZE_pack_h
                           ? 1 : -1];
typedef char after_it[OFFSET_c_bin == BASESIZE_pack_h * 3 ? 1 : -1];
int main(void) { return 0; }
"""


def header_compiles(root):
    compiler = shutil.which("gcc") or shutil.which("cc")
    if compiler is None:
        return ["no C compiler"]
    with open(os.path.join(root, b"reader.c"), "wb") as f:
        f.write(PROGRAM)
    built = subprocess.run([compiler, "-std=c11", "-pedantic-errors", "-Wall", "-Werror",
                            "-fsyntax-only", "reader.c"], cwd=root, capture_output=True)
    os.remove(os.path.join(root, b"reader.c"))
    return [] if built.returncode == 0 else ["the header does not compile: %r" % built.stderr]


def share_cases():
    C = pattern(100, 3)
    members = [(b"a.bin", b"a.bin", b"a_bin", A), (b"b.dat", b"b.dat", b"b_dat", B),
               (b"copies\\a2.bin", b"a2.bin", b"a2_bin", A), (b"e1", b"e1", b"e1", b""),
               (b"e2", b"e2", b"e2", b""), (b"b2.dat", b"b2.dat", b"b2_dat", B),
               (b"c.bin", b"c.bin", b"c_bin", C), (b"a.bin", b"a.bin", b"a_bin", A)]
    files = {LIST: b"\r\n".join(m[0] for m in members) + b"\r\n", b"a.bin": A, b"b.dat": B,
             b"copies/a2.bin": A, b"e1": b"", b"e2": b"", b"b2.dat": B, b"c.bin": C}
    image, header, shares = shared_pack([m[1:] for m in members])
    assert len(image) == 4 * 2048
    names = [m[0] for m in members]
    # The same member listed again is no define name given twice.
    warning = b""

    same_size = pattern(1000, 8)
    other = [(b"a.bin", b"a_bin", A), (b"x.bin", b"x_bin", same_size)]
    other_image, other_header, other_shares = shared_pack(other)

    big = [(b"big", b"big", BIG), (b"a.bin", b"a_bin", A), (b"big2", b"big2", BIG)]
    cases = [
        Case("--share-identical: members of earlier members' bytes share their blocks",
             files=dict(files), args=[b"--share-identical"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + console(names[:7], shares[:7])
             + say(MEMBER_SHARED, b"a.bin") + warning + b"\n\n",
             new={OUT: image, HDR: header}, check=header_compiles, native_only=True),
        Case("--share-identical --manifest: the manifest says which members share",
             files=dict(files), args=[b"--share-identical", b"--manifest=" + MAN] + RUN,
             status=0,
             out=opening_with(MAN) + console(names, shares) + warning + b"\n\n",
             new={OUT: image, HDR: header, MAN: shared_manifest(members)}),
        Case("--share-identical: the same size and other bytes share nothing",
             files={LIST: b"a.bin x.bin", b"a.bin": A, b"x.bin": same_size},
             args=[b"--share-identical"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + console([b"a.bin", b"x.bin"], other_shares)
             + b"\n\n", new={OUT: other_image, HDR: other_header}),
        Case("--share-identical: a member the kernel copies, shared, padding in a hole",
             files={LIST: b"big a.bin big2", b"big": BIG, b"a.bin": A, b"big2": BIG},
             args=[b"--share-identical"] + RUN + [b"65536"], status=0,
             out=opening(LIST, OUT, HDR, 65536) + console([b"big", b"a.bin", b"big2"],
                                                         [None, None, 0]) + b"\n\n",
             new=dict(zip((OUT, HDR), shared_pack(big, 65536)[:2]))),
        # Windows won't open a staged image a second time: there its members
        # get blocks of their own.
        Case("--share-identical --atomic: shared in the staged image too",
             files={LIST: b"big a.bin big2", b"big": BIG, b"a.bin": A, b"big2": BIG,
                    OUT: b"old", HDR: b"old"},
             args=[b"--share-identical", b"--atomic"] + RUN + [b"65536"], status=0,
             out=opening(LIST, OUT, HDR, 65536) + console([b"big", b"a.bin", b"big2"],
                                                         [None, None, 0]) + b"\n\n",
             new=dict(zip((OUT, HDR), shared_pack(big, 65536)[:2])), native_only=True),
        # Nothing shares what can't be compared with the bytes written.
        Case("--share-identical: an image that can't be read back gets every member written",
             files={LIST: b"a.bin a2.bin", b"a.bin": A, b"a2.bin": A, OUT: FIFO},
             args=[b"--share-identical"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin", b"a2.bin") + b"\n\n",
             new={HDR: packed(HDR, b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                    (b"a2.bin", b"a2_bin", A)])[1]},
             companion=lambda root: fifo_reader(os.path.join(root, OUT)), native_only=True),
    ]
    return cases
