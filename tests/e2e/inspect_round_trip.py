#!/usr/bin/env python3
"""Round trips on random sets of members: the real packer packs them, then
brelvantor-inspect `list` must agree with what was packed, `check` with the
list must pass, `extract` must give back every member byte for byte, and a
C program built with `index`'s header must find every member by its name
and read it back out of the image. The index is compiled as C89 from a
system include folder, as C11 and as C++17, with -pedantic -Wall -Wextra
-Werror, by gcc and clang (by MinGW-w64's gcc for the Windows build, the
program then run under Wine).

    inspect_round_trip.py --packer build/brelvantor --inspect build/brelvantor-inspect
                          [--launcher wine] [--sets 12] [--seed 13]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

from e2e_lib import Runner
from inspect_cases import CHECK_PASSED, END, table, say

# Pieces of member names: full stops in every place a name can have one,
# and Shift-JIS characters, three of them with 0x5C as their second byte.
ASCII_PIECES = ["a", "bin", "Data", "x1", "_", "-", ".", "..", "v2.0", "7"]
SJIS_PIECES = ["表", "ソ", "能", "キャ", "データ", "音声"]
BASE_SIZES = [1, 2, 3, 7, 512, 2048, 2048, 4096, 65536]

PROGRAM = r"""/* Finds every member of the index by name and reads it back from the
   image, comparing it with the file it was packed from. */
#include <stdio.h>
#include <string.h>

#include "index.h"
#include "index.h" /* the guard allows it twice */

static const char *const names[] = {%(names)s0};
static const char *const sources[] = {%(sources)s0};

static const struct brelvantor_member *find(const char *label) {
  const struct brelvantor_member *member;
  for (member = MEMBERS_%(stem)s; member->label != 0; ++member) {
    if (strcmp(member->label, label) == 0) return member;
  }
  return 0;
}

static int same(FILE *image, const struct brelvantor_member *member, const char *source) {
  FILE *file = fopen(source, "rb");
  unsigned long i;
  int bad = 0;
  if (file == 0 || fseek(image, (long)member->offset, SEEK_SET) != 0) return 0;
  for (i = 0; i < member->size && !bad; ++i) bad = getc(image) != getc(file);
  if (getc(file) != EOF) bad = 1;
  fclose(file);
  return !bad;
}

int main(int argc, char **argv) {
  FILE *image;
  int i;
  int count = 0;
  if (argc != 2 || (image = fopen(argv[1], "rb")) == 0) return 2;
  for (i = 0; names[i] != 0; ++i) {
    const struct brelvantor_member *member = find(names[i]);
    if (member == 0) {
      printf("member %%d not found\n", i);
      return 1;
    }
    if (!same(image, member, sources[i])) {
      printf("member %%d differs\n", i);
      return 1;
    }
    ++count;
  }
  if (count != MEMBERCOUNT_%(stem)s || MEMBERS_%(stem)s[count].label != 0) return 1;
  if (fseek(image, 0, SEEK_END) != 0 || (unsigned long)ftell(image) != IMAGESIZE_%(stem)s) {
    printf("image size differs\n");
    return 1;
  }
  if (IMAGESIZE_%(stem)s %% BLOCKSIZE_%(stem)s != 0) return 1;
  printf("all members found\n");
  return 0;
}
"""

NATIVE_COMPILES = [("gcc", "c89", "-isystem"), ("gcc", "c11", "-I"), ("g++", "c++17", "-I"),
                   ("clang", "c89", "-isystem"), ("clang", "c11", "-I"),
                   ("clang++", "c++17", "-I")]
WINDOWS_COMPILES = [("i686-w64-mingw32-gcc", "c89", "-isystem")]


def c_literal(data):
    return '"' + "".join("\\%03o" % b for b in data) + '"'


def random_name(rng, taken):
    while True:
        pieces = [rng.choice(ASCII_PIECES + SJIS_PIECES) for _ in range(rng.randint(1, 4))]
        label = "".join(pieces)
        # Windows drops trailing full stops from file names; "." and ".." are
        # no file names at all.
        if label.endswith(".") or label in taken:
            continue
        taken.add(label)
        return label.encode("cp932")


def random_size(rng, base):
    return rng.choice([0, 1, base - 1, base, base + 1, 2 * base, rng.randint(0, 5000),
                       rng.randint(0, 200000)])


def random_set(rng):
    base = rng.choice(BASE_SIZES)
    taken = set()
    members = []
    for _ in range(rng.randint(0, 10)):
        label = random_name(rng, taken)
        folder = rng.choice([b"", b"", b"sub", "表".encode("cp932")])
        # Lists from Windows divide folders with backslashes on Linux too.
        mark = rng.choice([b"/", b"\\"])
        name = folder + mark + label if folder else label
        disk_path = folder + b"/" + label if folder else label
        size = max(random_size(rng, base), 0)
        members.append((name, disk_path, label, rng.randbytes(size)))
    return base, members


def run(runner, program, args, root, status=0):
    command = runner.launcher + [program] + [runner.argument(a) for a in args]
    result = subprocess.run(command, cwd=root, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=runner.environment, timeout=600)
    if result.returncode != status:
        raise AssertionError("%r gave status %d: %r %r" % (args, result.returncode,
                                                           result.stdout[-2000:],
                                                           result.stderr[-2000:]))
    return result.stdout


def files_under(folder):
    """The files below `folder`, as paths relative to it with '/'."""
    found = []
    for top, _, files in os.walk(folder):
        for name in files:
            found.append(os.path.relpath(os.path.join(top, name), folder).replace(os.sep.encode(), b"/"))
    return sorted(found)


def with_copies(number, members):
    """A set for --share-identical: a few of its members again, under names
    of their own."""
    rng = random.Random(number)
    # Nor the name of a folder of the set's.
    taken = {label.decode("cp932") for _, _, label, _ in members} | {"sub", "表"}
    copies = []
    for _, _, _, data in rng.sample(members, min(3, len(members))):
        label = random_name(rng, taken)
        copies.append((label, label, label, data))
    return members + copies


def shared_table(members, base):
    """`list`'s rows for a set packed with --share-identical: a member of an
    earlier one's bytes (not empty) at that one's blocks."""
    rows = []
    first = {}
    offset = 0
    for _, _, label, data in members:
        if data and data in first:
            rows.append((label, len(data), first[data]))
            continue
        if data:
            first[data] = offset
        rows.append((label, len(data)))
        offset += (len(data) + base - 1) // base
    return rows


def round_trip(options, runner, number, base, members, compiles, paths=False, share=False):
    # With define names from the paths, each label is the name as listed and
    # extract makes its folders; its inner path is the path on disk.
    if paths:
        members = [(name, disk_path, name, data) for name, disk_path, _, data in members]
    with tempfile.TemporaryDirectory(prefix="brelvantor-round-trip-") as root:
        root = root.encode()
        for _, disk_path, _, data in members:
            path = os.path.join(root, runner.disk_name(disk_path))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        with open(os.path.join(root, b"list.txt"), "wb") as f:
            f.write(b"".join(name + b"\r\n" for name, _, _, _ in members))
        define_names = b"--define-names=path" if paths else b"--define-names=file"
        share_option = [b"--share-identical"] if share else []
        run(runner, options.packer, [define_names] + share_option
            + [b"--manifest=pack.json", b"list.txt", b"out.bin", b"pack.h", b"%d" % base], root)

        listed = run(runner, options.inspect, [b"list", b"pack.h"], root)
        expected = table(shared_table(members, base), base)
        assert listed == runner.console(expected), "list differs: %r\n%r" % (listed, expected)

        checked = run(runner, options.inspect, [b"check", b"pack.h", b"out.bin", b"list.txt"],
                      root)
        assert checked == runner.console(say(CHECK_PASSED) + END), "check: %r" % checked
        # The packer's manifest proves its image without the sources.
        checked = run(runner, options.inspect, [b"check", b"--manifest=pack.json", b"out.bin"],
                      root)
        assert checked == runner.console(say(CHECK_PASSED) + END), "check --manifest: %r" % checked

        os.mkdir(os.path.join(root, b"x"))
        run(runner, options.inspect, [b"extract", b"pack.h", b"out.bin", b"x"], root)
        extracted = files_under(os.path.join(root, b"x"))
        where = [disk_path if paths else label for _, disk_path, label, _ in members]
        assert extracted == sorted(runner.disk_name(w) for w in where), extracted
        for (_, _, label, data), path in zip(members, where):
            with open(os.path.join(root, b"x", runner.disk_name(path)), "rb") as f:
                assert f.read() == data, "extracted %r differs" % label

        os.mkdir(os.path.join(root, b"include"))
        run(runner, options.inspect, [b"index", b"pack.h", b"include/index.h"], root)
        source = PROGRAM % {
            "names": "".join(c_literal(label) + ", " for _, _, label, _ in members),
            "sources": "".join(c_literal(disk_path) + ", " for _, disk_path, _, _ in members),
            "stem": "pack_h"}
        for compiler, standard, include in compiles:
            suffix = ".cpp" if standard.startswith("c++") else ".c"
            with open(os.path.join(root, b"lookup" + suffix.encode()), "w") as f:
                f.write(source)
            out = os.path.join(root, b"lookup.exe" if runner.windows else b"lookup")
            subprocess.run([compiler, "-std=" + standard, "-pedantic", "-Wall", "-Wextra",
                            "-Werror", include, "include", "lookup" + suffix, "-o", out],
                           cwd=root, check=True)
            found = subprocess.run(runner.launcher + [out, "out.bin"], cwd=root,
                                   stdout=subprocess.PIPE, env=runner.environment, timeout=600)
            assert found.returncode == 0 and b"all members found" in found.stdout, (
                "%s %s: %r" % (compiler, standard, found.stdout))
        print("ok   set %d: %d members, base size %d, define names from %s"
              % (number, len(members), base, "paths" if paths else "file names"))


TWO_INDEXES = r"""/* Two images' indexes in one program: one member type, two tables. */
#include "sound_index.h"
#include "graphics_index.h"

int main(void) {
  if (MEMBERCOUNT_sound_h != 1 || MEMBERCOUNT_graphics_h != 2) return 1;
  if (MEMBERS_sound_h[0].size != 3 || MEMBERS_graphics_h[1].offset != 512) return 1;
  return MEMBERS_graphics_h[2].label == 0 ? 0 : 1;
}
"""


# A source that includes an index and uses none of it must compile as
# quietly: the table is static, and its users' other files include it too.
UNUSED_INDEX = r"""#include "sound_index.h"

int main(void) { return 0; }
"""


def two_indexes(options, runner, compiles):
    """The indexes of two images compile side by side in one program."""
    with tempfile.TemporaryDirectory(prefix="brelvantor-two-indexes-") as root:
        root = root.encode()
        for name, data in ((b"s.raw", b"abc"), (b"g1.tim", b"g" * 500), (b"g2.tim", b"h")):
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)
        os.makedirs(os.path.join(root, b"include"))
        for names, header in ((b"s.raw", b"sound.h"), (b"g1.tim\ng2.tim", b"graphics.h")):
            index = b"include/" + header.replace(b".h", b"_index.h")
            with open(os.path.join(root, b"list.txt"), "wb") as f:
                f.write(names + b"\n")
            run(runner, options.packer, [b"list.txt", header + b".bin", header, b"512"], root)
            run(runner, options.inspect, [b"index", header, index], root)
        for compiler, standard, include in compiles:
            for program, source in ((b"two", TWO_INDEXES), (b"unused", UNUSED_INDEX)):
                suffix = b".cpp" if standard.startswith("c++") else b".c"
                with open(os.path.join(root, program + suffix), "w") as f:
                    f.write(source)
                out = os.path.join(root, program + (b".exe" if runner.windows else b""))
                subprocess.run([compiler, "-std=" + standard, "-pedantic", "-Wall", "-Wextra",
                                "-Werror", include, "include", program + suffix, "-o", out],
                               cwd=root, check=True)
                assert subprocess.run(runner.launcher + [out], cwd=root, env=runner.environment,
                                      timeout=600).returncode == 0, (compiler, standard)
    print("ok   two images' indexes in one program")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packer", required=True)
    parser.add_argument("--inspect", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--sets", type=int, default=12)
    parser.add_argument("--seed", type=int, default=13)
    options = parser.parse_args()
    options.packer = os.path.abspath(options.packer)
    options.inspect = os.path.abspath(options.inspect)
    runner = Runner(options.inspect, options.launcher)
    if not runner.windows:
        runner.environment.update(LC_ALL="C")
    compiles = WINDOWS_COMPILES if runner.windows else NATIVE_COMPILES
    for compiler, _, _ in compiles:
        if not shutil.which(compiler):
            raise SystemExit("FAIL: %s not found" % compiler)
    rng = random.Random(options.seed)
    for number in range(options.sets):
        base, members = random_set(rng)
        # Sets 1 and 3 (of every four) take define names from the paths, 2
        # and 3 pack members of the same bytes into the same blocks, which
        # every command must take as it takes any other.
        paths = number % 2 == 1
        share = number // 2 % 2 == 1
        if share:
            members = with_copies(number, members)
        round_trip(options, runner, number, base, members, compiles, paths, share)
    two_indexes(options, runner, compiles)
    print("%d sets passed" % options.sets)
    return 0


if __name__ == "__main__":
    sys.exit(main())
