#!/usr/bin/env python3
"""Writes src/pack/name_tables.cpp: the characters a define name keeps, and
code page 932 as glibc's iconv reads it (the table gcc's -finput-charset=cp932
uses), one code point for each lead and trail byte.

The identifier characters are found by asking the compilers: one file holds
one candidate per line, in a #define and in a declaration, and is compiled
with gcc and clang as C11 and as C++17 with -pedantic-errors; a line that
gets an error in any of them refuses its character. Candidates are the
assigned characters beyond ASCII that keep a name in Unicode normal form NFC
wherever they stand: no combining mark (canonical combining class other than
0), nothing that NFC changes, and nothing that NFC could join to the
character before it (NFC_Quick_Check Maybe). Nothing newer than Unicode
13.0, the version g++ 12 was built with, may stay: python's own data is a
later version, and g++ refuses what is newer; where perl's Unicode::UCD is
there, the script checks the result against its age data as well.

Run with gcc 12, clang 14 and glibc's iconv:
    scripts/generate_name_tables.py
With --check it writes nothing: it derives the tables again and compares
them with the file there is, exiting 1 where they differ and 77 (skipped)
where the tools that made the file are not all there.
"""
import argparse
import bisect
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "pack",
                      "name_tables.cpp")
COMPILERS = [("gcc", "c11", ".c"), ("clang", "c11", ".c"), ("g++", "c++17", ".cpp"),
             ("clang++", "c++17", ".cpp")]
# The major versions whose identifiers the table holds: another version
# takes other characters, so it can't check the file.
COMPILER_VERSIONS = {"gcc": "12", "clang": "14", "g++": "12", "clang++": "14"}
SKIPPED = 77

# Shift-JIS lead bytes and trail bytes, in the order of the table's rows and
# columns.
LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))


def maybe_after_starter():
    """Characters NFC may join to the one before them: the second of every
    canonical pair that composes, and the Hangul vowel and final jamo."""
    second = set(range(0x1161, 0x1176)) | set(range(0x11A8, 0x11C3))
    for code in range(0x110000):
        decomposition = unicodedata.decomposition(chr(code))
        if not decomposition or decomposition.startswith("<"):
            continue
        parts = [int(part, 16) for part in decomposition.split()]
        if len(parts) == 2 and unicodedata.normalize("NFC", chr(code)) == chr(code):
            second.add(parts[1])
    return second


def candidates():
    maybe = maybe_after_starter()
    found = []
    for code in range(0x80, 0x110000):
        if 0xD800 <= code <= 0xDFFF:
            continue
        character = chr(code)
        if unicodedata.category(character) in ("Cn", "Cs", "Co", "Cc"):
            continue
        if unicodedata.combining(character) != 0 or code in maybe:
            continue
        if unicodedata.normalize("NFC", character) != character:
            continue
        found.append(code)
    return found


def refused_lines(root, compiler, standard, suffix, text):
    source = os.path.join(root, "candidates" + suffix)
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    # By its full path: gcc finds its own parts from where it was started.
    command = [shutil.which(compiler), "-std=" + standard, "-pedantic-errors", "-fsyntax-only",
               "-finput-charset=UTF-8", source]
    if compiler.startswith("clang"):
        command.insert(1, "-ferror-limit=0")
    else:
        command.insert(1, "-fmax-errors=0")
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = result.stdout.decode("utf-8", "replace")
    pattern = re.compile(r"^" + re.escape(source) + r":(\d+):\d+: (?:fatal )?error",
                         re.MULTILINE)
    lines = {int(line) for line in pattern.findall(output)}
    # A compiler that failed without refusing a line failed to run at all,
    # and would have taken every candidate.
    if result.returncode != 0 and not lines:
        raise SystemExit("%s failed:\n%s" % (compiler, output[:2000]))
    return lines


# Candidates per compile: a compiler's hints for an unknown name look at
# every name declared before it, which makes one file of them all slow.
CHUNK = 4000


def accepted_by_compilers(codes):
    # Each candidate after an ASCII prefix, as in the header: defined as a
    # macro, then used in a declaration.
    refused = set()
    with tempfile.TemporaryDirectory() as root:
        for compiler, standard, suffix in COMPILERS:
            count = 0
            for start in range(0, len(codes), CHUNK):
                chunk = codes[start:start + CHUNK]
                text = "".join("#define M_%s 1\nint v_%s = M_%s;\n" % ((chr(code),) * 3)
                               for code in chunk)
                lines = refused_lines(root, compiler, standard, suffix, text)
                chunk_refused = {chunk[(line - 1) // 2] for line in lines}
                count += len(chunk_refused)
                refused |= chunk_refused
            sys.stderr.write("%s -std=%s refuses %d candidates\n" % (compiler, standard, count))
    return [code for code in codes if code not in refused]


def check_unicode_13(identifier):
    """Every kept character is in Unicode 13.0, by perl's copy of Unicode's
    DerivedAge, where there is one."""
    try:
        listing = subprocess.run(["perl", "-MUnicode::UCD=prop_invlist", "-e",
                                  'print join(" ", prop_invlist("In=13.0"))'],
                                 stdout=subprocess.PIPE, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        sys.stderr.write("no perl Unicode::UCD: the Unicode 13.0 check is skipped\n")
        return
    bounds = [int(value) for value in listing.split()]
    for first, last in identifier:
        at = bisect.bisect_right(bounds, first)
        if at % 2 == 0 or (at < len(bounds) and bounds[at] <= last):
            raise SystemExit("U+%04X..U+%04X is not all Unicode 13.0" % (first, last))
    sys.stderr.write("every kept character is in Unicode 13.0\n")


def ranges(codes):
    out = []
    for code in sorted(codes):
        if out and out[-1][1] == code - 1:
            out[-1][1] = code
        else:
            out.append([code, code])
    return out


class Iconv:
    """glibc's iconv, called directly: one conversion per byte sequence."""

    def __init__(self):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        libc.iconv_open.restype = ctypes.c_void_p
        libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        char_pp = ctypes.POINTER(ctypes.c_char_p)
        size_p = ctypes.POINTER(ctypes.c_size_t)
        libc.iconv.argtypes = [ctypes.c_void_p, char_pp, size_p, char_pp, size_p]
        libc.iconv.restype = ctypes.c_size_t
        self.libc = libc
        self.handle = libc.iconv_open(b"UTF-32LE", b"CP932")
        if self.handle in (None, ctypes.c_void_p(-1).value):
            raise SystemExit("glibc iconv has no CP932")

    def convert(self, data):
        libc = self.libc
        libc.iconv(self.handle, None, None, None, None)
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(16)
        source_at = ctypes.c_char_p(ctypes.addressof(source))
        target_at = ctypes.c_char_p(ctypes.addressof(target))
        source_left = ctypes.c_size_t(len(data))
        target_left = ctypes.c_size_t(16)
        result = libc.iconv(self.handle, ctypes.byref(source_at), ctypes.byref(source_left),
                            ctypes.byref(target_at), ctypes.byref(target_left))
        if result == ctypes.c_size_t(-1).value or source_left.value != 0:
            return None
        out = target.raw[:16 - target_left.value]
        if len(out) != 4:
            raise SystemExit("CP932 %s gives %d code points" % (data.hex(), len(out) // 4))
        return int.from_bytes(out, "little")


def cp932_table():
    """Every two-byte sequence glibc's CP932 maps, and every single byte."""
    iconv = Iconv()
    singles = {}
    for byte in range(0x80, 0x100):
        code = iconv.convert(bytes([byte]))
        if code is not None:
            singles[byte] = code
    pairs = {}
    for lead in LEADS:
        for trail in TRAILS:
            code = iconv.convert(bytes([lead, trail]))
            if code is None:
                continue
            if code > 0xFFFF:
                raise SystemExit("CP932 %02X%02X maps beyond the BMP" % (lead, trail))
            pairs[lead << 8 | trail] = code
    # The command-line iconv reads the same table: all pairs at once.
    joined = b"".join(bytes([key >> 8, key & 0xFF]) for key in sorted(pairs))
    converted = subprocess.run(["iconv", "-f", "CP932", "-t", "UTF-32LE"], input=joined,
                               stdout=subprocess.PIPE, check=True).stdout
    if [int.from_bytes(converted[i:i + 4], "little") for i in range(0, len(converted), 4)] \
            != [pairs[key] for key in sorted(pairs)]:
        raise SystemExit("iconv -f CP932 disagrees with glibc's iconv()")
    differences = []
    for key in sorted(pairs):
        try:
            python = ord(bytes([key >> 8, key & 0xFF]).decode("cp932"))
        except UnicodeDecodeError:
            python = None
        if python != pairs[key]:
            differences.append((key, pairs[key], python))
    return singles, pairs, differences


def missing_tools():
    """What of the tools the file was made with is not here, as a message;
    None where all are."""
    for compiler, version in COMPILER_VERSIONS.items():
        if shutil.which(compiler) is None:
            return "no %s" % compiler
        try:
            found = subprocess.run([shutil.which(compiler), "-dumpversion"],
                                   stdout=subprocess.PIPE, check=True).stdout.decode().strip()
        except (OSError, subprocess.CalledProcessError):
            return "%s -dumpversion failed" % compiler
        if found.split(".")[0] != version:
            return "%s is version %s, not %s" % (compiler, found, version)
    if subprocess.run(["iconv", "-f", "CP932", "-t", "UTF-8"], input=b"",
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return "no iconv with CP932"
    return None


def rows_of(items, per_row, indent="    "):
    lines = []
    for start in range(0, len(items), per_row):
        lines.append(indent + " ".join(items[start:start + per_row]))
    return lines


def table_text(identifier, pairs, differences):
    if any(code == 0 for code in pairs.values()):
        raise SystemExit("CP932 maps a pair to U+0000, which the table keeps for none")
    lines = [
        "// Generated by scripts/generate_name_tables.py; do not edit.",
        "//",
        "// kIdentifierRanges: the characters beyond ASCII that gcc 12 and clang 14",
        "// both accept after an ASCII start, in a #define and in a declaration, as",
        "// C11 and as C++17 with -pedantic-errors, left with only those that keep a",
        "// name in NFC wherever they stand (no combining mark, nothing NFC changes",
        "// or joins to the character before), from Unicode 13.0 or older.",
        "//",
        "// kCp932Codes: code page 932 as glibc's iconv maps it, the table gcc's",
        "// -finput-charset=cp932 uses; a row for each lead byte, a column for each",
        "// trail byte, 0 where the pair is no character. Of single bytes beyond",
        "// ASCII only 0xA1 to 0xDF map, to U+FF61 onwards. %d pairs; python's cp932"
        % len(pairs),
        "// codec differs in %d." % len(differences),
        "#include \"pack/name_tables.h\"",
        "",
        "// Data, laid out a few entries to a line.",
        "// clang-format off",
        "const CodeRange kIdentifierRanges[] = {",
    ]
    lines += rows_of(["{0x%04X, 0x%04X}," % (first, last) for first, last in identifier], 5)
    lines += ["};", "const size_t kIdentifierRangeCount = sizeof kIdentifierRanges / "
              "sizeof kIdentifierRanges[0];", "",
              "const uint16_t kCp932Codes[kSjisLeadCount * kSjisTrailCount] = {"]
    for lead in LEADS:
        lines.append("    // 0x%02X" % lead)
        lines += rows_of(["0x%04X," % pairs.get(lead << 8 | trail, 0) for trail in TRAILS], 12)
    lines += ["};", "// clang-format on", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the file there is instead of writing it")
    options = parser.parse_args()
    missing = missing_tools()
    if missing:
        sys.stderr.write("%s: the name tables can't be derived here\n" % missing)
        sys.exit(SKIPPED if options.check else 1)
    codes = candidates()
    sys.stderr.write("%d candidates keep NFC\n" % len(codes))
    accepted = accepted_by_compilers(codes)
    sys.stderr.write("%d accepted by every compiler\n" % len(accepted))
    identifier = ranges(accepted)
    check_unicode_13(identifier)
    singles, pairs, differences = cp932_table()
    single_low = min(singles)
    single_high = max(singles)
    if sorted(singles) != list(range(single_low, single_high + 1)) or any(
            singles[byte] != 0xFF61 + byte - 0xA1 for byte in singles):
        raise SystemExit("CP932 single bytes are not the halfwidth katakana 0xA1 to 0xDF")
    text = table_text(identifier, pairs, differences)
    sys.stderr.write("%d identifier ranges, %d CP932 pairs, %d differ from python's cp932\n"
                     % (len(identifier), len(pairs), len(differences)))
    for key, code, python in differences:
        sys.stderr.write("  %04X: iconv U+%04X, python %s\n"
                         % (key, code, "none" if python is None else "U+%04X" % python))
    if options.check:
        with open(OUTPUT, encoding="ascii", newline="") as f:
            if f.read() != text:
                sys.exit("%s is not what the tools here derive: run %s" %
                         (os.path.normpath(OUTPUT), os.path.basename(__file__)))
        sys.stderr.write("%s is what the tools here derive\n" % os.path.normpath(OUTPUT))
        return
    with open(OUTPUT, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
