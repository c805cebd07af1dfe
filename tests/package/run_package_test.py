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
rules: the README's GNU Make and Meson rules and brelvantor_add_image, with
Ninja and with Unix Makefiles, each in a project inside a folder named R&D,
through the same steps: a first pack, an edit, a member dropped from the
list, a failed pack and a pack cut short by a file size limit; and the same
image and header from brelvantor_add_image whatever the build's environment.
header: checks that generated headers compile, included twice, as C89, C11
and C++17 with -pedantic -Wall -Wextra -Werror, with gcc and with clang:
plain names, names that are no C identifiers as they are, and UTF-8 names
(C11 and C++17 only); and that the offsets of an image past 2 GiB come out
right once the base-size macro is made a long long, as the README shows.
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

# Names escaped as the tool writes them: one rule, shared with the
# end-to-end cases of the dependency file.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from dependency_file_cases import make_name  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


# The tool's message for a member it can't open, in Shift-JIS as it prints
# it under LC_ALL=C.
MEMBER_NOT_OPENED = " 連結するファイルを開けませんでした。".encode("cp932")
# A Shift-JIS character whose second byte is a backslash: 表.
HYO = "表".encode("cp932")
assert HYO == b"\x95\x5c"
GENERATORS = ("Ninja", "Unix Makefiles")


def environment():
    env = dict(os.environ)
    env["LC_ALL"] = "C"
    env.pop("BRELVANTOR_DEPFILE", None)
    return env


def run(command, fail=False, **kwargs):
    """Runs a command and returns what it printed, as bytes. It must succeed,
    or, with `fail`, fail."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env=kwargs.pop("env", environment()), **kwargs)
    if (result.returncode != 0) != fail:
        sys.stdout.write(result.stdout.decode(errors="replace"))
        raise SystemExit("FAIL: %s %s" % ("succeeded:" if fail else "failed:",
                                          " ".join(str(c) for c in command)))
    return result.stdout


def write(path, data, old=False):
    """Writes a file now, or as one written long before any build (`old`)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if old:
        earlier = time.time() - 1000
        os.utime(path, (earlier, earlier))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check(condition, what):
    if isinstance(what, bytes):
        what = what.decode("cp932", errors="replace")
    if not condition:
        raise SystemExit("FAIL: " + what)
    print("ok   " + what)


def compiled(output):
    return b"Building C object" in output


def copy_source(checkout, destination):
    """The checkout's files (tracked and new, as git lists them; everything
    but build/ where git is not at hand)."""
    try:
        names = subprocess.run(["git", "-C", checkout, "ls-files", "-z", "--cached", "--others",
                                "--exclude-standard"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, check=True).stdout.split(b"\0")
    except (OSError, subprocess.CalledProcessError):
        shutil.copytree(checkout, destination, ignore=shutil.ignore_patterns("build"))
        return
    for name in names:
        source = os.path.join(checkout.encode(), name)
        if name and os.path.isfile(source):
            target = os.path.join(destination.encode(), name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(source, target)


def consumer(root, configure_arguments, generator="Ninja", launcher=(), kanji=True):
    """Builds tests/package/consumer and follows it through the edits a user
    makes: members, the list, a generated list, a deleted member."""
    print("-- %s" % generator)
    project = os.path.join(root, "consumer")
    shutil.copytree(os.path.join(HERE, "consumer"), project)
    data = os.path.join(project, "data")
    names = b"hello.txt\r\nsub/numbers.bin\r\nempty.dat\r\n"
    write(os.path.join(data, "hello.txt"), b"Hello, image.\n", old=True)
    write(os.path.join(data, "sub", "numbers.bin"), bytes(range(256)) * 5, old=True)
    write(os.path.join(data, "empty.dat"), b"", old=True)
    kanji_path = os.path.join(data.encode(), HYO, b"kanji.bin")
    if kanji:
        write(kanji_path, b"k" * 600, old=True)
        names += HYO + b"/kanji.bin\r\n"
    write(os.path.join(data, "list.txt"), names, old=True)
    write(os.path.join(data, "list.in"), b"hello.txt\r\nempty.dat\r\n", old=True)

    build = os.path.join(root, "build")
    run(["cmake", "-S", project, "-B", build, "-G", generator] + configure_arguments)
    run(["cmake", "--build", build])
    image = os.path.join(build, "assets.bin")
    header = os.path.join(build, "include", "assets.h")
    reader = list(launcher) + [os.path.join(build, "reader.exe" if launcher else "reader")]
    check(b"all members read back" in run(reader), "the reader reads every member back")
    blocks = 1 + 3 + (2 if kanji else 0)
    check(len(read(image)) == blocks * 512, "the image holds the members in blocks of 512")
    manifest = os.path.join(build, "manifest", "assets.json")

    def manifest_proves_image():
        found = json.loads(read(manifest))
        return (found["image_sha256"] == hashlib.sha256(read(image)).hexdigest()
                and [m["label"] for m in found["members"]][:2] == ["hello.txt", "numbers.bin"])
    check(manifest_proves_image(), "MANIFEST writes the image's manifest in its own folder")
    check(b"#define\tTRUESIZE_hello_txt\t(14)\r\n" in read(os.path.join(build, "generated.h")),
          "ALL packs an image that nothing links, from a list the build makes")

    def unchanged(what):
        output = run(["cmake", "--build", build])
        if b"Packing" in output or compiled(output):
            sys.stdout.write(output.decode(errors="replace"))
        check(b"Packing" not in output and not compiled(output)
              and (generator != "Ninja" or b"no work to do" in output),
              "a build after %s does nothing" % what)

    unchanged("the first")

    header_before = read(header)
    header_time = os.stat(header).st_mtime_ns
    write(os.path.join(data, "hello.txt"), b"Hello, IMAGE.\n")
    output = run(["cmake", "--build", build])
    check(b"Packing" in output and read(image)[:14] == b"Hello, IMAGE.\n",
          "editing a member packs the image again")
    check(read(header) == header_before and os.stat(header).st_mtime_ns == header_time,
          "a member edit that keeps its size leaves the header as it was")
    check(not compiled(output), "and compiles nothing")
    check(manifest_proves_image(), "and the manifest is the new image's")
    unchanged("a member edit")

    write(os.path.join(data, "hello.txt"), b"Hello again, a longer member this time.\n" * 20)
    output = run(["cmake", "--build", build])
    check(read(image)[:40] == b"Hello again, a longer member this time.\n" and compiled(output),
          "a member edit that changes its size compiles the reader again")
    check(b"all members read back" in run(reader), "the rebuilt reader reads every member back")

    if kanji:
        write(kanji_path, b"K" * 600)
        output = run(["cmake", "--build", build])
        check(b"Packing" in output and b"K" * 600 in read(image),
              "editing a member in a folder named with a 0x5C byte packs again")
        unchanged("that edit")

    write(os.path.join(data, "extra.dat"), b"x" * 700)
    write(os.path.join(data, "list.txt"), names + b"extra.dat\r\n")
    run(["cmake", "--build", build])
    check(b"#define\tTRUESIZE_extra_dat\t(700)\r\n" in read(header),
          "editing the list packs the new member")
    write(os.path.join(data, "extra.dat"), b"y" * 900)
    run(["cmake", "--build", build])
    check(b"#define\tTRUESIZE_extra_dat\t(900)\r\n" in read(header),
          "a member added to the list is followed too")
    unchanged("the list edit")

    write(os.path.join(data, "list.in"), b"hello.txt\r\nsub/numbers.bin\r\n")
    run(["cmake", "--build", build])
    check(b"#define\tTRUESIZE_numbers_bin\t(1280)\r\n" in read(os.path.join(build, "generated.h")),
          "editing the source of a generated list packs its image again")

    os.remove(os.path.join(data, "extra.dat"))
    output = run(["cmake", "--build", build], fail=True)
    check(b"extra.dat" + MEMBER_NOT_OPENED in output,
          "a deleted member fails the build with the packer's own message")
    write(os.path.join(data, "list.txt"), names)
    run(["cmake", "--build", build])
    check(b"all members read back" in run(reader),
          "with the member taken off the list the build works again")
    unchanged("that")


def installed(build_folder):
    with tempfile.TemporaryDirectory(prefix="brelvantor-package-") as root:
        prefix = os.path.join(root, "prefix")
        run(["cmake", "--install", build_folder, "--prefix", prefix])
        for path in ("bin/brelvantor", "bin/brelvantor-inspect", "share/man/man1/brelvantor.1.gz",
                     "share/man/man1/brelvantor-inspect.1.gz",
                     "share/doc/brelvantor/README.md", "share/doc/brelvantor/copyright",
                     "share/doc/brelvantor/docs/names.md",
                     "share/doc/brelvantor/docs/build-systems.md",
                     "share/cmake/Brelvantor/BrelvantorConfig.cmake",
                     "share/cmake/Brelvantor/BrelvantorFinishImage.cmake"):
            check(os.path.exists(os.path.join(prefix, path)), "installed " + path)
        for generator in GENERATORS:
            with tempfile.TemporaryDirectory(prefix="consumer-", dir=root) as folder:
                consumer(folder, ["-DCMAKE_PREFIX_PATH=" + prefix], generator)


def source(checkout):
    with tempfile.TemporaryDirectory(prefix="brelvantor-source-") as root:
        consumer(root, ["-DBRELVANTOR_SOURCE_DIR=" + os.path.abspath(checkout)])


def cross(checkout, toolchain):
    """A Windows build of a consumer, from a copy of the source tree: the
    image is packed by a packer built for this machine, and the Windows
    reader, run under Wine, reads it back. An edit of the packer's sources
    builds that packer again."""
    os.environ.update(WINEDEBUG="-all")
    with tempfile.TemporaryDirectory(prefix="brelvantor-cross-") as root:
        os.environ.setdefault("WINEPREFIX", os.path.join(root, "wineprefix"))
        copy = os.path.join(root, "brelvantor")
        copy_source(os.path.abspath(checkout), copy)
        # The reader runs under Wine, which maps names through code page 932:
        # no member named by raw Shift-JIS bytes here.
        consumer(root, ["-DBRELVANTOR_SOURCE_DIR=" + copy,
                        "-DCMAKE_TOOLCHAIN_FILE=" + os.path.abspath(toolchain)], launcher=["wine"],
                 kanji=False)
        build = os.path.join(root, "build")
        packer = os.path.join(build, "brelvantor", "host-packer", "brelvantor")
        before = os.stat(packer).st_mtime_ns
        with open(os.path.join(copy, "src", "cli", "main.cpp"), "ab") as f:
            f.write(b"// edited\n")
        output = run(["cmake", "--build", build])
        check(os.stat(packer).st_mtime_ns != before and b"Packing" in output,
              "an edit of the packer's sources builds the host packer again and repacks")
        output = run(["cmake", "--build", build])
        check(b"Packing" not in output and not compiled(output),
              "and the build after that packs nothing")


def installed_cross(build_folder, toolchain):
    """The installed package, found from a build with the MinGW-w64
    toolchain file, as the README says."""
    os.environ.update(WINEDEBUG="-all")
    with tempfile.TemporaryDirectory(prefix="brelvantor-installed-cross-") as root:
        os.environ.setdefault("WINEPREFIX", os.path.join(root, "wineprefix"))
        prefix = os.path.join(root, "prefix")
        run(["cmake", "--install", build_folder, "--prefix", prefix])
        consumer(root, ["-DBrelvantor_DIR=" + os.path.join(prefix, "share", "cmake", "Brelvantor"),
                        "-DCMAKE_TOOLCHAIN_FILE=" + os.path.abspath(toolchain)],
                 launcher=["wine"], kanji=False)


GUEST = """cmake_minimum_required(VERSION 3.21)
project(Parent C)
enable_testing()
add_test(NAME parent_test COMMAND "${CMAKE_COMMAND}" -E echo parent)
%s
brelvantor_add_image(assets ALL LIST list.txt IMAGE assets.bin HEADER assets.h)
install(FILES list.txt DESTINATION share/parent)
message(STATUS "parent build type: [${CMAKE_BUILD_TYPE}]")
"""


def readme_fetch_tag():
    found = re.findall(rb"\n  GIT_TAG +([^\s)]+)", read(os.path.join(SOURCE, "README.md")))
    check(len(found) == 1, "the README's FetchContent example names one GIT_TAG")
    return found[0].decode()


def check_ref_exists(checkout, ref):
    """The README's ref names a commit in a clone of the repository, as a
    user who copies the example has one; a tree that is no git checkout (an
    unpacked archive) can't tell."""
    git = ["git", "-C", checkout]
    inside = subprocess.run(git + ["rev-parse", "--is-inside-work-tree"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    if inside.returncode != 0:
        print("--   not a git checkout: the ref %s is not looked for" % ref)
        return
    found = subprocess.run(git + ["rev-parse", "--verify", "-q", ref + "^{commit}"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(found.returncode == 0, "the README's FetchContent ref %s is a commit here" % ref)


def guest(checkout):
    """Brelvantor inside another project changes nothing of that project:
    its build type, its tests, its install and its packages."""
    checkout = os.path.abspath(checkout)
    with tempfile.TemporaryDirectory(prefix="brelvantor-guest-") as root:
        repository = os.path.join(root, "repository")
        copy_source(checkout, repository)
        git = ["git", "-C", repository, "-c", "user.name=test", "-c", "user.email=test@invalid"]
        run(git[:3] + ["init", "-q"])
        run(git + ["add", "-A"])
        run(git + ["commit", "-q", "-m", "snapshot"])
        # The README's FetchContent example, with its ref, fetched from the
        # snapshot's branch of that name; the ref must exist in the checkout.
        tag = readme_fetch_tag()
        check_ref_exists(checkout, tag)
        run(git + ["branch", "-M", tag])
        ways = {
            "add_subdirectory": "add_subdirectory(\"%s\" brelvantor)" % checkout,
            "FetchContent": "include(FetchContent)\n"
                            "FetchContent_Declare(brelvantor GIT_REPOSITORY \"file://%s\""
                            " GIT_TAG %s)\nFetchContent_MakeAvailable(brelvantor)"
                            % (repository, tag),
        }
        for way, include in ways.items():
            project = os.path.join(root, way, "parent")
            write(os.path.join(project, "CMakeLists.txt"), (GUEST % include).encode())
            write(os.path.join(project, "list.txt"), b"a.bin\r\n", old=True)
            write(os.path.join(project, "a.bin"), b"a" * 10, old=True)
            build = os.path.join(root, way, "build")
            output = run(["cmake", "-S", project, "-B", build, "-G", "Ninja"])
            check(b"parent build type: []" in output, way + ": the parent's build type is left alone")
            run(["cmake", "--build", build])
            check(os.path.exists(os.path.join(build, "assets.bin")), way + ": the image is packed")
            tests = run(["ctest", "--test-dir", build, "-N"])
            check(b"parent_test" in tests and b"Total Tests: 1" in tests,
                  way + ": ctest holds the parent's tests alone")
            cache = read(os.path.join(build, "CMakeCache.txt"))
            check(b"GTest_DIR" not in cache, way + ": no GoogleTest is looked for")
            check(not os.path.exists(os.path.join(build, "CPackConfig.cmake")),
                  way + ": CPack is not included")
            prefix = os.path.join(root, way, "prefix")
            run(["cmake", "--install", build, "--prefix", prefix])
            found = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                           for folder, _, files in os.walk(prefix) for name in files)
            check(found == ["share/parent/list.txt"], way + ": the install holds the parent's alone")
        # Those who want it ask for it.
        build = os.path.join(root, "add_subdirectory", "build")
        run(["cmake", "-S", os.path.join(root, "add_subdirectory", "parent"), "-B", build,
             "-DBRELVANTOR_INSTALL=ON"])
        prefix = os.path.join(root, "installed")
        run(["cmake", "--install", build, "--prefix", prefix])
        check(os.path.exists(os.path.join(prefix, "bin", "brelvantor")),
              "BRELVANTOR_INSTALL=ON installs the program from the parent's build")


def depfile(program):
    """The dependency file the packer writes, read back by Ninja and by GNU
    Make themselves, for members in a folder whose name holds '$', '#', ':'
    and a Shift-JIS character whose second byte is 0x5C."""
    program = os.path.abspath(program)
    with tempfile.TemporaryDirectory(prefix="brelvantor-depfile-") as root:
        root = os.path.realpath(root).encode()
        folder = b"d$o#l:" + HYO
        members = [folder + b"/a.bin", folder + b"/" + HYO + b".bin", b"plain.bin"]
        for member in members:
            write(os.path.join(root, member), member, old=True)
        write(os.path.join(root, b"list.txt"), b"\r\n".join(members) + b"\r\n", old=True)
        # By the paths that opened them, from the folder the packer ran in.
        expected = [b"list.txt"] + members

        # Ninja, as a build.ninja that runs the packer directly.
        write(os.path.join(root, b"build.ninja"), (
            "rule pack\n  command = %s --depfile=out.d list.txt out.bin out.h\n"
            "  depfile = out.d\n  deps = gcc\n"
            "build out.bin out.h: pack\n" % program).encode())
        run(["ninja"], cwd=root)
        # Per output, its line, then one line per path, then an empty line.
        deps = run(["ninja", "-t", "deps", "out.bin"], cwd=root).split(b"\n\n")[0].splitlines()
        check([line.strip() for line in deps[1:]] == expected,
              "Ninja reads the dependency file back as the exact bytes of every path")
        check(b"no work to do" in run(["ninja"], cwd=root), "Ninja: nothing changed, no work")
        for member in members:
            write(os.path.join(root, member), member + b" edited")
            check(b"no work to do" not in run(["ninja"], cwd=root),
                  b"Ninja packs again after an edit of %s" % member)
        os.remove(os.path.join(root, members[1]))
        output = run(["ninja"], cwd=root, fail=True)
        check(members[1] + MEMBER_NOT_OPENED in output,
              "Ninja: a deleted member runs the packer, which says what is missing")

        # GNU Make, including the file as compilers' files are included.
        write(os.path.join(root, b"list.txt"), b"\r\n".join(members) + b"\r\n", old=True)
        for member in members:
            write(os.path.join(root, member), member, old=True)
        os.remove(os.path.join(root, b"out.bin"))
        write(os.path.join(root, b"Makefile"), (
            "out.bin:\n\t%s --depfile=out.d list.txt out.bin out.h\n"
            "-include out.d\n" % program).encode())
        run(["make"], cwd=root)
        content = read(os.path.join(root, b"out.d"))
        rule, *alone = content.rstrip(b"\n").split(b"\n\n")
        lines = rule.split(b" \\\n  ")
        check(lines[0] == b"out.bin out.h:", "the targets are the names given")
        check(lines[1:] == [make_name(path) for path in expected],
              "the prerequisites: the list and the members, as opened and escaped")
        check(alone == [make_name(path) + b":" for path in expected],
              "each prerequisite also a target without a rule")
        check(subprocess.run(["make", "-q"], cwd=root).returncode == 0,
              "Make: nothing changed, nothing to do")
        for member in members:
            write(os.path.join(root, member), member + b" edited")
            check(subprocess.run(["make", "-q"], cwd=root).returncode == 1,
                  b"Make packs again after an edit of %s" % member)
            run(["make"], cwd=root)
        os.remove(os.path.join(root, members[1]))
        output = run(["make"], cwd=root, fail=True)
        check(members[1] + MEMBER_NOT_OPENED in output,
              "Make: a deleted member runs the packer, which says what is missing")


RULE_MEMBERS = [(b"hello.txt", b"hello_txt", b"Hello, image.\n"),
                (b"sub/numbers.bin", b"numbers_bin", bytes(range(256)) * 5),
                (b"empty.dat", b"empty_dat", b""),
                # 表: its second byte is 0x5C, no folder mark in Shift-JIS.
                (HYO + b"/kanji.bin", b"kanji_bin", b"k" * 600),
                # Each of these needs its escape in the dependency file.
                (b"a:b$c#d.bin", b"a_b_c_d_bin", b"odd" * 300)]


def readme_block(first_line):
    """The README's code block that starts with `first_line`: the rule the
    test runs is the rule users copy."""
    text = read(os.path.join(SOURCE, "README.md")).decode()
    for block in re.findall(r"```[a-z]*\n(.*?)```", text, re.S):
        if block.startswith(first_line):
            return block.encode()
    raise SystemExit("FAIL: no README block starting with " + first_line)


def expected_image(members, block=2048):
    image = b""
    for _, _, data in members:
        image += data + b"\0" * (-len(data) % block)
    return image


def complete(header, stem, members):
    """The header of a run that completed, for exactly these members."""
    sizes = re.findall(rb"#define\tTRUESIZE_(\S+)\t\((\d+)\)\r\n", header)
    return (sizes == [(define, b"%d" % len(data)) for _, define, data in members]
            and header.endswith(b"#endif\t// INCLUDE_" + stem + b"\r\n\r\n"))


def kept(path):
    """A file's bytes, or None without it: Ninja deletes a dependency file
    once it has read it into its own log."""
    return read(path) if os.path.exists(path) else None


def names(folders):
    """The files in these folders (not below them)."""
    return [sorted(os.listdir(folder)) for folder in folders]


def file_size_limit(limit):
    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return limited


def follow_rule(what, project, build, image, header, stem, depfile, folders):
    """The steps every build rule must take right, `build(fail=False,
    limit=None)` building once. `project` holds data/, `image` and `header`
    are the outputs' paths (with `stem` the header's), `depfile` the
    packer's dependency file, and `folders` those the packer writes in."""
    print("-- " + what)
    data = os.path.join(project.encode(), b"data")
    members = list(RULE_MEMBERS)
    old = time.time() - 1000

    def write_members(chosen, touch_old=True):
        for name, _, content in chosen:
            write(os.path.join(data, name), content, old=touch_old)
        write(os.path.join(data, b"list.txt"),
              b"".join(name + b"\r\n" for name, _, _ in chosen), old=touch_old)

    def outputs():
        return [(os.stat(path).st_ino, os.stat(path).st_mtime_ns, read(path))
                for path in (image, header)]

    def packed_right(step):
        check(read(image) == expected_image(members), what + ": " + step + ": the image is right")
        check(complete(read(header), stem, members),
              what + ": " + step + ": the header is complete and right")

    def nothing_to_do(step):
        before = outputs()
        build()
        check(outputs() == before, what + ": a build after " + step + " packs nothing")

    write_members(members)
    build()
    packed_right("first build")
    nothing_to_do("the first")

    members[0] = (b"hello.txt", b"hello_txt", b"Hello, IMAGE.\n")
    write(os.path.join(data, b"hello.txt"), members[0][2])
    build()
    packed_right("an edited member")
    nothing_to_do("the edit")

    dropped = members.pop(1)
    write(os.path.join(data, b"list.txt"), b"".join(name + b"\r\n" for name, _, _ in members))
    build()
    packed_right("a member dropped from the list")
    os.remove(os.path.join(data, dropped[0]))
    nothing_to_do("deleting the dropped member")

    # A member missing: the run fails and leaves the earlier outputs, times
    # and all, and no file beside them.
    before = outputs(), kept(depfile), names(folders)
    missing = os.path.join(data, b"hello.txt")
    os.remove(missing)
    output = build(fail=True)
    check(b"hello.txt" + MEMBER_NOT_OPENED in output,
          what + ": a missing member fails the build with the packer's message")
    check((outputs(), kept(depfile), names(folders)) == before,
          what + ": the failed pack leaves the earlier image, header and dependency file, "
          "and no file beside them")
    # Back with its old time: older than the image the failed run kept.
    write(missing, members[0][2])
    os.utime(missing, (old, old))
    build()
    packed_right("the member restored with its old time")
    nothing_to_do("that")

    # A file size limit stops the pack part-way through the image: the short
    # image must not stay, or a build would take it as up to date.
    members[0] = (b"hello.txt", b"hello_txt", b"h" * (3 << 20))
    write(os.path.join(data, b"hello.txt"), members[0][2])
    before = outputs(), kept(depfile), names(folders)
    build(fail=True, limit=1 << 20)
    check((outputs(), kept(depfile), names(folders)) == before,
          what + ": a pack cut short by a file size limit leaves the earlier image, header "
          "and dependency file, and no file beside them")
    build()
    packed_right("the limit lifted")
    nothing_to_do("that")


def builder(command, cwd, env=None):
    def build(fail=False, limit=None):
        output = run(command, fail=fail, cwd=cwd, env=env or environment(),
                     preexec_fn=file_size_limit(limit) if limit else None)
        # An edit right after must be newer than the outputs, past the
        # clock's coarse tick that file times are taken from.
        time.sleep(0.02)
        return output
    return build


# The followed image is packed in a folder of its own: there the build
# tool's folder and the current binary folder differ.
RULES_CMAKE = b"""cmake_minimum_required(VERSION 3.21)
project(Game NONE)
find_package(Brelvantor 1 REQUIRED)
add_subdirectory(assets)
brelvantor_add_image(utf8_data ALL LIST utf8/list.txt IMAGE utf8.bin HEADER utf8.h CHARSET utf-8)
brelvantor_add_image(stages ALL LIST stages/list.txt IMAGE stages.bin HEADER stages.h
                     DEFINE_NAMES path)
"""
# A subdirectory whose own policies stop before CMP0116 (CMake 3.20): the
# function sets what it needs, and nothing warns.
RULES_CMAKE_ASSETS = b"""cmake_minimum_required(VERSION 3.16)
brelvantor_add_image(game_data ALL LIST data/list.txt
                     IMAGE game.bin HEADER game.h)
"""
# For the UTF-8 image, a name that the Shift-JIS rules read otherwise: the
# last byte of ぁ is a lead byte there, which would take the '\\' after it.
UTF8_MEMBERS = [("ぁ\\x.bin".encode(), "ぁ/x.bin".encode(), b"x" * 3000),
                ("絵/ん.dat".encode(), "絵/ん.dat".encode(), b"n" * 10)]
# Files of one name in two folders, and one of them named again otherwise,
# which collides; and a UTF-8 name in the Shift-JIS list.
STAGE_MEMBERS = [b"stage1/bg.tim", b"stage2/bg.tim", b"./stage1/bg.tim", "絵.bin".encode()]


def rules(build_folder, program):
    program = os.path.abspath(program)
    with tempfile.TemporaryDirectory(prefix="brelvantor-rules-") as root:
        top = os.path.join(root, "R&D")
        prefix = os.path.join(root, "prefix")
        run(["cmake", "--install", build_folder, "--prefix", prefix])
        env = environment()
        env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + env.get("PATH", "")

        project = os.path.join(top, "make")
        write(os.path.join(project, "Makefile"), readme_block("# Makefile"))
        follow_rule("GNU Make", project,
                    builder(["make", "BRELVANTOR=" + program], project, env),
                    os.path.join(project, "game.bin"), os.path.join(project, "game.h"), b"game_h",
                    os.path.join(project, "game.d"), [project])

        project = os.path.join(top, "meson")
        build = os.path.join(top, "meson-build")
        write(os.path.join(project, "meson.build"), readme_block("# meson.build"))
        write(os.path.join(project, "data", "list.txt"), b"")
        run(["meson", "setup", build, project], env=env)
        follow_rule("Meson", project, builder(["ninja", "-C", build], top, env),
                    os.path.join(build, "game.bin"), os.path.join(build, "game.h"), b"game_h",
                    os.path.join(build, "game.d"), [build])

        results = []
        for generator in GENERATORS:
            project = os.path.join(top, "cmake-" + generator.replace(" ", "-"))
            build = os.path.join(project, "build")
            write(os.path.join(project, "CMakeLists.txt"), RULES_CMAKE)
            write(os.path.join(project, "assets", "CMakeLists.txt"), RULES_CMAKE_ASSETS)
            for listed, on_disk, content in UTF8_MEMBERS:
                write(os.path.join(project.encode(), b"utf8", on_disk), content, old=True)
            write(os.path.join(project, "utf8", "list.txt"),
                  b"".join(listed + b"\r\n" for listed, _, _ in UTF8_MEMBERS), old=True)
            write(os.path.join(project, "assets", "data", "list.txt"), b"", old=True)
            for name in STAGE_MEMBERS:
                write(os.path.join(project.encode(), b"stages", name), b"s" * 100, old=True)
            write(os.path.join(project, "stages", "list.txt"),
                  b"".join(name + b"\r\n" for name in STAGE_MEMBERS), old=True)
            output = run(["cmake", "-S", project, "-B", build, "-G", generator,
                          "-DCMAKE_PREFIX_PATH=" + prefix])
            check(b"Warning" not in output, "%s: configure warns of nothing" % generator)
            assets = os.path.join(build, "assets")
            state = os.path.join(assets, "CMakeFiles", "brelvantor_game_data.dir")
            follow_rule("brelvantor_add_image, " + generator, os.path.join(project, "assets"),
                        builder(["cmake", "--build", build], top),
                        os.path.join(assets, "game.bin"), os.path.join(assets, "game.h"),
                        b"game_h", os.path.join(state, "packer.d"), [assets, state])
            # The same bytes whatever the environment the build runs in.
            cmake = shutil.which("cmake")
            for name, variables in (("env -i", {}), ("LC_ALL=C", {"LC_ALL": "C"}),
                                    ("a UTF-8 locale", {"LC_ALL": "C.UTF-8"}),
                                    ("LANG alone", {"LANG": "ja_JP.UTF-8"})):
                for stale in ("assets/game.bin", "utf8.bin"):
                    os.remove(os.path.join(build, stale))
                run([cmake, "--build", build], env=variables)
                outputs = [read(os.path.join(build, f))
                           for f in ("assets/game.bin", "assets/game.h", "utf8.bin", "utf8.h")]
                check(outputs[2] == expected_image([(a, b, c) for a, b, c in UTF8_MEMBERS]),
                      "%s, %s: the UTF-8 list packs by its own code" % (generator, name))
                check(b"TRUESIZE_x_bin" in outputs[3],
                      "%s, %s: and its names read as UTF-8" % (generator, name))
                results.append(outputs)
            # The packer runs quiet, and its warnings still reach the build's
            # output.
            os.remove(os.path.join(build, "stages.bin"))
            output = run(["cmake", "--build", build])
            header = read(os.path.join(build, "stages.h"))
            check(b"TRUESIZE_stage1_bg_tim\t" in header and b"TRUESIZE_stage2_bg_tim\t" in header,
                  "%s: DEFINE_NAMES path names the members by their folders" % generator)
            check(b" ./stage1/bg.tim " in output and b" stage1_bg_tim " in output,
                  "%s: a collision shows in the build's output" % generator)
            check("絵.bin".encode() + b" " in output and b"--charset=utf-8" in output,
                  "%s: so does a UTF-8 name in a Shift-JIS list" % generator)
        project = os.path.join(top, "cmake-bad-charset")
        write(os.path.join(project, "CMakeLists.txt"), RULES_CMAKE.replace(
            b"add_subdirectory(assets)\n", b"").replace(b"CHARSET utf-8", b"CHARSET euc-jp"))
        output = run(["cmake", "-S", project, "-B", os.path.join(project, "build"),
                      "-DCMAKE_PREFIX_PATH=" + prefix], fail=True)
        check(b"CHARSET is shift-jis or utf-8, not 'euc-jp'" in b" ".join(output.split()),
              "brelvantor_add_image refuses a CHARSET it doesn't know, at configure time")
        write(os.path.join(project, "CMakeLists.txt"), RULES_CMAKE.replace(
            b"add_subdirectory(assets)\n", b"").replace(b"DEFINE_NAMES path", b"DEFINE_NAMES dir"))
        output = run(["cmake", "-S", project, "-B", os.path.join(project, "build2"),
                      "-DCMAKE_PREFIX_PATH=" + prefix], fail=True)
        check(b"DEFINE_NAMES is file or path, not 'dir'" in b" ".join(output.split()),
              "brelvantor_add_image refuses a DEFINE_NAMES it doesn't know, at configure time")
        check(all(outputs == results[0] for outputs in results),
              "brelvantor_add_image gives the same image and header under every generator and "
              "environment")


def deb(build_folder):
    """The .deb CPack makes from the native build."""
    with tempfile.TemporaryDirectory(prefix="brelvantor-deb-") as root:
        run(["cpack", "-G", "DEB", "-B", root], cwd=build_folder)
        package = [name for name in os.listdir(root) if name.endswith(".deb")]
        check(len(package) == 1, "CPack makes one .deb")
        package = os.path.join(root, package[0])
        contents = run(["dpkg-deb", "-c", package])
        for path in (b"./usr/bin/brelvantor", b"./usr/share/man/man1/brelvantor.1.gz",
                     b"./usr/bin/brelvantor-inspect",
                     b"./usr/share/man/man1/brelvantor-inspect.1.gz",
                     b"./usr/share/doc/brelvantor/copyright",
                     b"./usr/share/doc/brelvantor/README.md",
                     b"./usr/share/cmake/Brelvantor/BrelvantorConfig.cmake",
                     b"./usr/share/cmake/Brelvantor/BrelvantorConfigVersion.cmake"):
            check(b" " + path + b"\n" in contents, b"the .deb holds " + path)
        check(b"brelvantor.1\n" not in contents, "no uncompressed man page")
        unpacked = os.path.join(root, "unpacked")
        run(["dpkg-deb", "-x", package, unpacked])
        man = gzip.decompress(read(os.path.join(unpacked, "usr/share/man/man1/brelvantor.1.gz")))
        check(man == read(os.path.join(SOURCE, "docs", "brelvantor.1")),
              "the man page is the source's, compressed")
        copyright = read(os.path.join(unpacked, "usr/share/doc/brelvantor/copyright"))
        check(copyright.startswith(b"Format: https://www.debian.org/doc/packaging-manuals/"
                                   b"copyright-format/1.0/\n")
              and b"\nLicense: MIT\n" in copyright and b"\nCopyright: " in copyright,
              "the copyright file is in Debian's machine-readable form")
        description = run(["dpkg-deb", "-f", package, "Description"]).splitlines()
        check(len(description) > 3 and all(line.startswith(b" ") for line in description[1:]),
              "the description has a long part")
        depends = run(["dpkg-deb", "-f", package, "Depends"]).strip()
        # Computed, they carry the versions the program needs; what it links
        # differs between builds (a sanitizer build links more).
        check(b"libc6 (>= " in depends, "dependencies computed from the program: "
              + depends.decode())
        for program in ("brelvantor", "brelvantor-inspect"):
            sections = run(["readelf", "-S", "-W", os.path.join(unpacked, "usr/bin", program)])
            check(b".text" in sections and b".symtab" not in sections
                  and b".debug" not in sections, program + " is stripped")


def pe_is_stripped(path):
    """No symbols in the COFF header and no debugging sections, as the
    toolchain's objdump lists them."""
    data = read(path)
    coff = struct.unpack_from("<I", data, 0x3C)[0] + 4
    symbols, = struct.unpack_from("<I", data, coff + 12)
    sections = run(["i686-w64-mingw32-objdump", "-h", path])
    return symbols == 0 and b".debug" not in sections and b".text" in sections


def zip_package(build_folder):
    """The .zip CPack makes from the Windows build: a stripped program and a
    CMake package that find_package takes from the unpacked folder."""
    with tempfile.TemporaryDirectory(prefix="brelvantor-zip-") as root:
        run(["cpack", "-G", "ZIP", "-B", root], cwd=build_folder)
        package = [name for name in os.listdir(root) if name.endswith(".zip")]
        check(len(package) == 1, "CPack makes one .zip")
        unpacked = os.path.join(root, "unpacked")
        with zipfile.ZipFile(os.path.join(root, package[0])) as archive:
            names = archive.namelist()
            archive.extractall(unpacked)
        top = names[0].split("/")[0]
        for name in ("brelvantor.exe", "brelvantor-inspect.exe", "README.md", "LICENSE",
                     "docs/names.md", "docs/build-systems.md",
                     "cmake/BrelvantorConfig.cmake",
                     "cmake/BrelvantorConfigVersion.cmake", "cmake/BrelvantorTargets.cmake",
                     "cmake/BrelvantorFunctions.cmake", "cmake/BrelvantorFinishImage.cmake"):
            check(top + "/" + name in names, "the .zip holds " + name)
        folder = os.path.join(unpacked, top)
        for program in ("brelvantor.exe", "brelvantor-inspect.exe"):
            check(pe_is_stripped(os.path.join(folder, program)), program + " is stripped")
        project = os.path.join(root, "finder")
        write(os.path.join(project, "CMakeLists.txt"), b"""cmake_minimum_required(VERSION 3.21)
project(finder NONE)
find_package(Brelvantor 1 REQUIRED)
get_target_property(location Brelvantor::brelvantor IMPORTED_LOCATION_RELEASE)
message(STATUS "packer: [${location}]")
if(NOT COMMAND brelvantor_add_image)
  message(FATAL_ERROR "no brelvantor_add_image")
endif()
""")
        output = run(["cmake", "-S", project, "-B", os.path.join(root, "finder-build"),
                      "-DCMAKE_PREFIX_PATH=" + folder])
        found = re.search(rb"packer: \[(.*)\]", output)
        check(found and os.path.normpath(found.group(1).decode())
              == os.path.join(folder, "brelvantor.exe"),
              "find_package finds the unpacked folder's package and program")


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
    # Define names from the paths: files of one name in several folders.
    ("C", "include/stages.h", "stages_h",
     [("stage1/bg.tim", "stage1/bg.tim", "stage1_bg_tim", 3000),
      ("stage2/bg.tim", "stage2\\bg.tim", "stage2_bg_tim", 10),
      ("up/x.bin", "./up/../up/x.bin", "up_up_x_bin", 5)], ["--define-names=path"]),
    ("C.UTF-8", "include/面.h", "面_h",
     [("ステージ1/背景.tim", "ステージ1/背景.tim", "ステージ1_背景_tim", 3000),
      ("絵/ん.dat", "絵\\ん.dat", "絵_ん_dat", 7)], ["--define-names=path"]),
]


def header(program):
    for number, header_set in enumerate(HEADER_SETS):
        locale, header_path, stem, members = header_set[:4]
        options = header_set[4] if len(header_set) > 4 else []
        with tempfile.TemporaryDirectory(prefix="brelvantor-header-") as root:
            compile_header(program, root, locale, header_path, stem, members, number, options)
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


def compile_header(program, root, locale, header_path, stem, members, number, options):
    for disk_name, _, _, size in members:
        os.makedirs(os.path.dirname(os.path.join(root, disk_name)), exist_ok=True)
        write(os.path.join(root, disk_name), b"m" * size)
    write(os.path.join(root, "list.txt"),
          "".join(name + "\r\n" for _, name, _, _ in members).encode())
    os.makedirs(os.path.join(root, "include"))
    environment = dict(os.environ, LC_ALL=locale)
    run([os.path.abspath(program)] + options + ["list.txt", "data.bin", header_path], cwd=root,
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
    parser.add_argument("mode", choices=["installed", "source", "cross", "installed-cross",
                                         "guest", "depfile", "deb", "zip", "header", "rules"])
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
    elif options.mode == "installed-cross":
        installed_cross(options.build, options.toolchain)
    elif options.mode == "guest":
        guest(options.source)
    elif options.mode == "depfile":
        depfile(options.program)
    elif options.mode == "deb":
        deb(options.build)
    elif options.mode == "rules":
        rules(options.build, options.program)
    elif options.mode == "zip":
        zip_package(options.build)
    else:
        header(options.program)
    return 0


if __name__ == "__main__":
    sys.exit(main())
