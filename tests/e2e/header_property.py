#!/usr/bin/env python3
"""Every header the packer writes compiles and reads back.

First, names of every class (letters of many scripts, kana, kanji, symbols,
punctuation, spaces, combining marks, bytes that are no character, control
bytes and '%') are packed in both codes, and the header is compiled by gcc
and clang as C11 and as C++17 with -pedantic-errors, a program using every
macro it defines: a UTF-8 header as it is, a Shift-JIS one by gcc with
-finput-charset=cp932 and by clang after iconv made it UTF-8 (which must
take every byte of it).

Then random lists, of names made of such pieces in both codes, from a list
file (NUL bytes dividing names there) and typed at a terminal (with Ctrl-Z
inside names), are packed, and the header must compile the same way,
`list` must show every label as packed, `check` (with the list, where there
is one) must pass, `extract` must give every member back under its own
bytes, and `index` must give a table that gcc and g++ compile and whose
labels are the names' bytes.

    header_property.py --packer build/brelvantor --inspect build/brelvantor-inspect
                       [--sets 24] [--seed 18]
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TERMINAL = os.path.join(HERE, "on_terminal.py")

# Names of each class, as text; each code takes those it can write.
CLASSES = [
    "「タイトル」.bin", "会話、一.txt", "★ボス♪.bin", "※注意.txt", "【BGM】.ogg", "2×2.bin",
    "©.txt", "¥.bin", "\u3000全角空白.bin", "キャラ・データ", "ｷｬﾗ･ﾃﾞｰﾀ.bin", "ＡＢＣ１２３.bin",
    "Crème-brûlée.txt", "αβγ.bin", "Жук.bin", "漢字々〆.bin", "①Ⅱ㈱.bin", "ヴァ゛ゞ.bin",
    "e\u0301.bin", "\u1100\u1161.bin", "\u212b.bin", "\U0001f600.png", "50%.bin", "表ソ能.bin",
]
# Bytes of no character, control bytes and '%', in each code.
ODD_BYTES = {
    "cp932": [b"\x80", b"\xa0", b"\xfd", b"\xfe", b"\xff", b"\x85\x40", b"\xeb\x40", b"\x83",
              b"\xf0\x40", b"\x01", b"\x1b", b"\x7f", b"\r", b"%", b"%41", b"\x81\x5c"],
    "utf-8": [b"\x80", b"\xc0\xaf", b"\xe3\x81", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xff",
              b"\x01", b"\x1b", b"\x7f", b"\r", b"%", b"%41"],
}
# Random names take no piece with a 0x5C: after a lone lead byte, or with a
# Ctrl-Z put before it, it would be a folder mark.
TEXT_PIECES = ["a", "bin", ".", "-", "_", "キャ", "音", "・", "★", "ｱ", "Ａ", "α", "©", "\u3000",
               "é", "e\u0301", "①", "々"]
LOCALES = {"cp932": "C", "utf-8": "C.UTF-8"}
BUILDS = [("gcc", "c11", ".c"), ("clang", "c11", ".c"), ("g++", "c++17", ".cpp"),
          ("clang++", "c++17", ".cpp")]


def fail(message):
    raise SystemExit("FAIL: " + message)


def run(command, what, **options):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **options)
    if result.returncode != 0:
        fail("%s: status %d\n%s" % (what, result.returncode,
                                    result.stdout.decode("utf-8", "replace")[-3000:]))
    return result.stdout


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pack(packer, root, code, names, terminal):
    """Packs members of `names` (bytes, each its own file) into out.bin and
    pack.h; from list.txt or typed at a terminal."""
    for i, name in enumerate(names):
        write(os.path.join(root, os.fsdecode(name)), b"m" * (i * 37 % 3000))
    environment = dict(os.environ, LC_ALL=LOCALES[code])
    if terminal:
        typed = b"\n".join(names) + b"\n\x00"
        command = [sys.executable, TERMINAL, typed.hex(), packer, "/dev/stdin", "out.bin",
                   "pack.h"]
    else:
        # A zero byte divides names as a line end does.
        write(os.path.join(root, "list.txt"), b"\x00".join(names) + b"\r\n")
        command = [packer, "list.txt", "out.bin", "pack.h"]
    run(command, "packing %r" % names, cwd=root, env=environment)


def compile_header(root, code, what):
    """Compiles a program that uses every macro of pack.h with each compiler."""
    header = read(os.path.join(root, "pack.h"))
    defines = re.findall(rb"^#define\t(OFFSET_|SECTERSIZE_|TRUESIZE_)(\S+)\t", header, re.M)
    stem = re.search(rb"^#define\tINCLUDE_(\S+)\r$", header, re.M).group(1)
    uses = b", ".join(prefix + name for prefix, name in defines) or b"0"
    # The program in the header's own code.
    program = (b'#include "pack.h"\n#include "pack.h"\n'
               b"static const long table[] = {" + uses + b", BASESIZE_" + stem + b"};\n"
               b"int main(void) { return table[0] >= 0 ? 0 : 1; }\n")
    utf8_folder = os.path.join(root, "utf8")
    os.makedirs(utf8_folder, exist_ok=True)
    write(os.path.join(utf8_folder, "use.c"), program)
    if code == "cp932":
        for name in ("pack.h", "use.c"):
            path = os.path.join(root if name == "pack.h" else utf8_folder, name)
            converted = run(["iconv", "-f", "CP932", "-t", "UTF-8", path],
                            "iconv takes the Shift-JIS %s of %s" % (name, what))
            write(os.path.join(utf8_folder, name), converted)
    else:
        shutil.copy(os.path.join(root, "pack.h"), utf8_folder)
    utf8_program = read(os.path.join(utf8_folder, "use.c"))
    for compiler, standard, suffix in BUILDS:
        # A source finds the header beside it first.
        if code == "cp932" and compiler in ("gcc", "g++"):
            # Read as gcc reads a Shift-JIS source: the whole file converted.
            source = os.path.join(root, "use" + suffix)
            write(source, program)
            options = ["-finput-charset=cp932"]
        else:
            source = os.path.join(utf8_folder, "use" + suffix)
            write(source, utf8_program)
            options = []
        run([compiler, "-std=" + standard, "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
             "-fsyntax-only"] + options + [source], "%s -std=%s on %s" % (compiler, standard, what))


def labels_of(names):
    return [name.rsplit(b"/", 1)[-1] for name in names]


def inspect(inspect_program, root, code, names, what):
    environment = dict(os.environ, LC_ALL=LOCALES[code])
    listing = run([inspect_program, "list", "pack.h"], "list of " + what, cwd=root,
                  env=environment)
    # The console shows each label as the header's comment line above its
    # block does, escapes and all.
    comments = re.findall(rb"^//\t(.*)\r$", read(os.path.join(root, "pack.h")), re.M)[1:]
    for label in comments:
        if b"  " + label + b"\n" not in listing:
            fail("list of %s does not show %r" % (what, label))
    check = [inspect_program, "check", "pack.h", "out.bin"]
    # With the list too, where there is one: its members are compared with
    # the image byte for byte.
    if os.path.exists(os.path.join(root, "list.txt")):
        check.append("list.txt")
    run(check, "check of " + what, cwd=root, env=environment)
    os.makedirs(os.path.join(root, "x"))
    run([inspect_program, "extract", "pack.h", "out.bin", "x"], "extract of " + what, cwd=root,
        env=environment)
    for name, label in zip(names, labels_of(names)):
        if read(os.path.join(root, "x", os.fsdecode(label))) != read(os.path.join(
                root, os.fsdecode(name))):
            fail("extract of %s gives another %r" % (what, label))
    run([inspect_program, "index", "pack.h", "index.h"], "index of " + what, cwd=root,
        env=environment)
    expected = b"".join(b"%d " % len(label) + b" ".join(b"%d" % c for c in label) + b"\n"
                        for label in labels_of(names))
    program = (b'#include <stdio.h>\n#include <string.h>\n#include "index.h"\n'
               b"int main(void) {\n"
               b"  const struct brelvantor_member *m;\n"
               b"  size_t i;\n"
               b"  for (m = MEMBERS_" + stem_of(root) + b"; m->label != 0; ++m) {\n"
               b"    printf(\"%u\", (unsigned)strlen(m->label));\n"
               b"    for (i = 0; m->label[i] != 0; ++i)"
               b" printf(\" %u\", (unsigned)(unsigned char)m->label[i]);\n"
               b"    printf(\"\\n\");\n"
               b"  }\n  return 0;\n}\n")
    write(os.path.join(root, "labels.c"), program)
    write(os.path.join(root, "labels.cpp"), program)
    for compiler, standard, suffix in (("gcc", "c11", ".c"), ("g++", "c++17", ".cpp")):
        out = os.path.join(root, "labels")
        run([compiler, "-std=" + standard, "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
             "-I", root, os.path.join(root, "labels" + suffix), "-o", out],
            "%s -std=%s on the index of %s" % (compiler, standard, what))
        if run([out], "the index program of " + what) != expected:
            fail("the index of %s does not hold the labels' bytes" % what)


def stem_of(root):
    index = read(os.path.join(root, "index.h"))
    return re.search(rb"MEMBERS_(\w+)\[\]", index).group(1)


def class_sets():
    for code in ("cp932", "utf-8"):
        names = []
        for text in CLASSES:
            try:
                encoded = text.encode(code)
            except UnicodeEncodeError:
                continue
            names.append(b"%02d" % len(names) + encoded)
        for piece in ODD_BYTES[code]:
            names.append(b"%02d" % len(names) + piece + b".bin")
        yield code, names


def random_name(rng, code, number):
    pieces = []
    for _ in range(rng.randint(1, 6)):
        if rng.random() < 0.4:
            pieces.append(rng.choice([p for p in ODD_BYTES[code] if b"\\" not in p]))
        else:
            text = rng.choice(TEXT_PIECES)
            try:
                pieces.append(text.encode(code))
            except UnicodeEncodeError:
                pieces.append(b"_")
    # A number first: no two members of one define name (a redefinition
    # would be an error under -pedantic-errors), and no name "." or "..".
    name = b"%03d" % number + b"".join(pieces)
    if name.endswith(b"\r"):
        name += b"x"  # a CR before the line end would be part of it
    if rng.random() < 0.2:
        name = b"d/" + name
    return name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packer", required=True)
    parser.add_argument("--inspect", required=True)
    parser.add_argument("--sets", type=int, default=24)
    parser.add_argument("--seed", type=int, default=18)
    options = parser.parse_args()
    packer = os.path.abspath(options.packer)
    inspect_program = os.path.abspath(options.inspect)
    for compiler in ["iconv"] + [build[0] for build in BUILDS]:
        if shutil.which(compiler) is None:
            fail("%s not found" % compiler)

    for code, names in class_sets():
        with tempfile.TemporaryDirectory(prefix="brelvantor-header-") as root:
            what = "names of every class in %s" % code
            pack(packer, root, code, names, terminal=False)
            compile_header(root, code, what)
            inspect(inspect_program, root, code, names, what)
            print("ok   %s" % what)

    rng = random.Random(options.seed)
    for number in range(options.sets):
        code = "cp932" if number % 2 == 0 else "utf-8"
        terminal = number % 4 >= 2
        names = [random_name(rng, code, i) for i in range(rng.randint(1, 8))]
        if terminal:
            # Ctrl-Z typed at a terminal is a byte of the name.
            names = [name[:-3] + b"\x1a" + name[-3:] if rng.random() < 0.6 else name
                     for name in names]
        what = "random set %d (%s, %s)" % (number + 1, code,
                                           "typed at a terminal" if terminal else "a list file")
        with tempfile.TemporaryDirectory(prefix="brelvantor-header-") as root:
            os.makedirs(os.path.join(root, "d"))
            pack(packer, root, code, names, terminal)
            compile_header(root, code, what)
            inspect(inspect_program, root, code, names, what)
        print("ok   %s" % what)
    print("%d class sets and %d random sets passed" % (2, options.sets))


if __name__ == "__main__":
    main()
