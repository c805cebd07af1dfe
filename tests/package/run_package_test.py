#!/usr/bin/env python3
"""Brelvantor as a build tool, tested as its users meet it.

    run_package_test.py installed --build <brelvantor build folder>
    run_package_test.py source --source <checkout>
    run_package_test.py cross --source <checkout> --toolchain <toolchain file>
    run_package_test.py header --program <brelvantor>

installed: installs the build into a temporary prefix and builds the consumer
project in tests/package/consumer against it with find_package(Brelvantor).
source: builds the same consumer with add_subdirectory() of the checkout.
cross: the same for Windows with the MinGW-w64 toolchain, the reader under Wine.
Both build, run the consumer's reader (which reads every member back by the
header's macros), then edit a member and the list and check that the next
build picks up each, and that a build with nothing changed does nothing.
header: checks that generated headers compile, included twice, as C89, C11
and C++17 with -pedantic -Wall -Wextra -Werror, with gcc and with clang:
plain names, names that are no C identifiers as they are, and UTF-8 names
(C11 and C++17 only); and that the offsets of an image past 2 GiB come out
right once the base-size macro is made a long long, as the README shows.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)
    if result.returncode != 0:
        sys.stdout.write(result.stdout.decode(errors="replace"))
        raise SystemExit("failed: %s" % " ".join(command))
    return result.stdout.decode(errors="replace")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    # Later than anything built so far, however coarse the file system's clock.
    later = os.stat(path).st_mtime + 2
    os.utime(path, (later, later))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check(condition, what):
    if not condition:
        raise SystemExit("FAIL: " + what)
    print("ok   " + what)


def consumer(root, configure_arguments, launcher=()):
    project = os.path.join(root, "consumer")
    shutil.copytree(os.path.join(HERE, "consumer"), project)
    data = os.path.join(project, "data")
    write(os.path.join(data, "hello.txt"), b"Hello, image.\n")
    write(os.path.join(data, "sub", "numbers.bin"), bytes(range(256)) * 5)
    write(os.path.join(data, "empty.dat"), b"")
    write(os.path.join(data, "list.txt"), b"hello.txt\r\nsub/numbers.bin\r\nempty.dat\r\n")

    build = os.path.join(root, "build")
    run(["cmake", "-S", project, "-B", build, "-G", "Ninja"] + configure_arguments)
    run(["cmake", "--build", build])
    image = os.path.join(build, "assets.bin")
    header = os.path.join(build, "include", "assets.h")
    reader = list(launcher) + [os.path.join(build, "reader.exe" if launcher else "reader")]
    check("all members read back" in run(reader), "the reader reads every member back")
    check(len(read(image)) == (1 + 3) * 512, "the image holds the members in blocks of 512")

    again = run(["cmake", "--build", build])
    check("Packing" not in again, "a build with nothing changed packs nothing")

    write(os.path.join(data, "hello.txt"), b"Hello again, a longer member this time.\n" * 20)
    output = run(["cmake", "--build", build])
    check("Packing" in output, "editing a member packs the image again")
    check(read(image)[:40] == b"Hello again, a longer member this time.\n",
          "the image holds the edited member")
    check("all members read back" in run(reader),
          "the reader, rebuilt with the new header, reads every member back")

    write(os.path.join(data, "extra.dat"), b"x" * 700)
    write(os.path.join(data, "list.txt"),
          b"hello.txt\r\nsub/numbers.bin\r\nempty.dat\r\nextra.dat\r\n")
    run(["cmake", "--build", build])
    check(b"#define\tTRUESIZE_extra_dat\t(700)\r\n" in read(header),
          "editing the list packs the new member")
    write(os.path.join(data, "extra.dat"), b"y" * 900)
    run(["cmake", "--build", build])
    check(b"#define\tTRUESIZE_extra_dat\t(900)\r\n" in read(header),
          "a member added to the list is followed too")
    check("all members read back" in run(reader), "the reader still reads them back")


def installed(build_folder):
    with tempfile.TemporaryDirectory(prefix="brelvantor-package-") as root:
        prefix = os.path.join(root, "prefix")
        run(["cmake", "--install", build_folder, "--prefix", prefix])
        for path in ("bin/brelvantor", "share/man/man1/brelvantor.1",
                     "share/doc/brelvantor/README.md", "share/doc/brelvantor/LICENSE",
                     "lib/cmake/Brelvantor/BrelvantorConfig.cmake"):
            check(os.path.exists(os.path.join(prefix, path)), "installed " + path)
        consumer(root, ["-DCMAKE_PREFIX_PATH=" + prefix])


def source(checkout):
    with tempfile.TemporaryDirectory(prefix="brelvantor-source-") as root:
        consumer(root, ["-DBRELVANTOR_SOURCE_DIR=" + os.path.abspath(checkout)])


def cross(checkout, toolchain):
    """A Windows build of a consumer, from the source tree: the image is
    packed by a packer built for this machine, and the Windows reader, run
    under Wine, reads it back."""
    os.environ.update(WINEDEBUG="-all")
    with tempfile.TemporaryDirectory(prefix="brelvantor-cross-") as root:
        os.environ.setdefault("WINEPREFIX", os.path.join(root, "wineprefix"))
        consumer(root, ["-DBRELVANTOR_SOURCE_DIR=" + os.path.abspath(checkout),
                        "-DCMAKE_TOOLCHAIN_FILE=" + os.path.abspath(toolchain)], ["wine"])


# Headers to compile: the locale the packer runs in, the header's path, its
# stem, and the members as (file on disk, name in the list, define name,
# size). The second and third sets hold names that are no C identifiers as
# they are: hyphens, plus, parentheses, @, $, a leading digit, and UTF-8
# names with folders.
HEADER_SETS = [
    ("C", "include/data.h", "data_h",
     [("title.tim", "title.tim", "title_tim", 3000), ("bgm01.adp", "bgm01.adp", "bgm01_adp", 10),
      ("zero", "zero", "zero", 0)]),
    ("C", "include/2nd-game+data(v1)@$.h", "2nd_game_data_v1____h",
     [("my-data.bin", "my-data.bin", "my_data_bin", 3000),
      ("my-music.bin", "my-music.bin", "my_music_bin", 10),
      ("c++.txt", "c++.txt", "c___txt", 1), ("f(1).bin", "f(1).bin", "f_1__bin", 2),
      ("x@y.bin", "x@y.bin", "x_y_bin", 3), ("$d.bin", "$d.bin", "_d_bin", 4),
      ("1st.bin", "1st.bin", "1st_bin", 5)]),
    ("C.UTF-8", "include/データ-1.h", "データ_1_h",
     [("あ.bin", "あ.bin", "あ_bin", 3000), ("絵/ん.dat", "絵\\ん.dat", "ん_dat", 7),
      ("絵/x-y.bin", "絵/x-y.bin", "x_y_bin", 8)]),
]


def header(program):
    for number, (locale, header_path, stem, members) in enumerate(HEADER_SETS):
        with tempfile.TemporaryDirectory(prefix="brelvantor-header-") as root:
            compile_header(program, root, locale, header_path, stem, members, number)
    with tempfile.TemporaryDirectory(prefix="brelvantor-header-") as root:
        large_image_header(program, root)


def large_image_header(program, root):
    """An image past 2 GiB: the second member's byte offset is 2^31, past
    int. Used as it is, the offset macro overflows; with the base-size macro
    made a long long after the #include, it is right."""
    with open(os.path.join(root, "huge"), "wb") as f:
        f.truncate(2 * 1024 * 1024 * 1024 - 1)  # sparse: no room taken on disk
    write(os.path.join(root, "next.bin"), b"n" * 10)
    write(os.path.join(root, "list.txt"), b"huge\r\nnext.bin\r\n")
    os.makedirs(os.path.join(root, "include"))
    run([os.path.abspath(program), "list.txt", "/dev/null", "include/big.h"], cwd=root,
        env=dict(os.environ, LC_ALL="C"))
    plain = ("#include \"big.h\"\n"
             "static const long long offset = OFFSET_next_bin;\n"
             "int main(void) { return offset == 2147483648LL ? 0 : 1; }\n")
    mended = plain.replace("#include \"big.h\"\n", "#include \"big.h\"\n#undef BASESIZE_big_h\n"
                           "#define BASESIZE_big_h 2048LL\n")
    flags = ["-pedantic", "-Wall", "-Wextra", "-Werror", "-I", "include"]
    out = os.path.join(root, "a.out")
    for compiler, standard, suffix in (("gcc", "c11", ".c"), ("g++", "c++17", ".cpp"),
                                       ("clang", "c11", ".c"), ("clang++", "c++17", ".cpp")):
        source_file = os.path.join(root, "big" + suffix)
        write(source_file, plain.encode())
        command = [compiler, "-std=" + standard] + flags + [source_file, "-o", out]
        result = subprocess.run(command, cwd=root, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        overflowed = result.returncode != 0 and b"overflow" in result.stdout
        check(overflowed, "past 2 GiB the plain offset macro overflows int with %s" % compiler)
        write(source_file, mended.encode())
        run(command, cwd=root)
        run([out])
        check(True, "past 2 GiB a long long base size gives the offset with %s" % compiler)


def compile_header(program, root, locale, header_path, stem, members, number):
    for disk_name, _, _, size in members:
        write(os.path.join(root, disk_name), b"m" * size)
    write(os.path.join(root, "list.txt"),
          "".join(name + "\r\n" for _, name, _, _ in members).encode())
    os.makedirs(os.path.join(root, "include"))
    environment = dict(os.environ, LC_ALL=locale)
    run([os.path.abspath(program), "list.txt", "data.bin", header_path], cwd=root,
        env=environment)
    include_name = os.path.basename(header_path)
    macros = []
    for _, _, define, _ in members:
        macros += ["OFFSET_" + define, "SECTERSIZE_" + define, "TRUESIZE_" + define]
    test = ("#include \"%s\"\n#include \"%s\"\n" % (include_name, include_name)
            + "static const long table[] = {%s, BASESIZE_%s};\n" % (", ".join(macros), stem)
            + "int main(void) { return table[0] == 0 && table[%d] == 2048 && table[2] == %d"
              " ? 0 : 1; }\n" % (len(macros), members[0][3]))
    write(os.path.join(root, "test.c"), test.encode())
    write(os.path.join(root, "test.cpp"), test.encode())
    flags = ["-pedantic", "-Wall", "-Wextra", "-Werror"]
    # UTF-8 names make identifiers of characters beyond ASCII, which C takes
    # from C99 on.
    standards = ["c11"] if locale.endswith("UTF-8") else ["c89", "c11"]
    for compiler in ("gcc", "clang"):
        builds = [(compiler, standard, "test.c") for standard in standards]
        builds.append((compiler.replace("gcc", "g++").replace("clang", "clang++"), "c++17",
                       "test.cpp"))
        for build_compiler, standard, source_file in builds:
            if not shutil.which(build_compiler):
                raise SystemExit("FAIL: %s not found" % build_compiler)
            # The header's // comments are not C89, which compilers forgive in
            # system headers: brelvantor_add_image gives its folder as one.
            include = ["-isystem" if standard == "c89" else "-I", "include"]
            out = os.path.join(root, "a.out")
            run([build_compiler, "-std=" + standard] + flags + include + [source_file, "-o", out],
                cwd=root)
            run([out])
            check(True, "header %d (%s) compiles and works as %s with %s"
                  % (number + 1, include_name, standard, build_compiler))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["installed", "source", "cross", "header"])
    parser.add_argument("--toolchain")
    parser.add_argument("--build")
    parser.add_argument("--source", default=SOURCE)
    parser.add_argument("--program")
    options = parser.parse_args()
    if options.mode == "installed":
        installed(options.build)
    elif options.mode == "source":
        source(options.source)
    elif options.mode == "cross":
        cross(options.source, options.toolchain)
    else:
        header(options.program)
    return 0


if __name__ == "__main__":
    sys.exit(main())
