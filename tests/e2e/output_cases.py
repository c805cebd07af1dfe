"""A member named as an output, under every spelling that leads to it: the
run fails before any output is opened, and every file stays as it was, with
or without --atomic. And the staged files --atomic leaves only when killed:
a later run of the same outputs removes them, and nothing else."""
from e2e_lib import (DEPFILE_NOT_WRITTEN, DIR, GONE, HDR, LIST, LIST_OPENED, OUT, RUN, SAME_FILE,
                     Case, HardLink, Symlink, opened, opening, packed, pattern, say)
from dependency_file_cases import dependency_file
from manifest_cases import opening_with
from option_cases import aged, untouched

DEPS = b"deps.d"
M5000 = pattern(5000, 3)
M3000 = pattern(3000, 4)
OLD = {OUT: b"the image of an earlier run", HDR: b"// the header of an earlier run\r\n",
       DEPS: b"out.bin pack.h: list.txt\n"}
ROOT = b"@ROOT@"


def windows_root(command, root):
    """Puts the case's folder, as Windows names it, where a spelling needs
    an absolute path."""
    folder = b"Z:" + root.replace(b"/", b"\\")
    return [part.replace(ROOT, folder) if isinstance(part, bytes) else part for part in command]


def member_as_output_cases():
    files = {LIST: b"a.bin\nb.bin\n", b"a.bin": M5000, b"b.bin": M3000, **OLD}
    # What names a.bin, with what it needs beside it and which build has it.
    spellings = [
        ("by its own name", b"a.bin", {}, None),
        ("through ./", b"./a.bin", {}, None),
        ("through a folder and ..", b"sub/../a.bin", {b"sub/x": b""}, None),
        ("through a hard link", b"hard.bin", {b"hard.bin": HardLink(b"a.bin")}, "native"),
        ("through a symbolic link", b"link.bin", {b"link.bin": Symlink(b"a.bin")}, "native"),
        ("in another letter case", b"A.BIN", {}, "windows"),
        ("with a trailing dot", b"a.bin.", {}, "windows"),
        ("with a trailing blank", b"a.bin ", {}, "windows"),
        ("by its drive path", ROOT + b"\\a.bin", {}, "windows"),
        ("by its \\\\?\\ path", b"\\\\?\\" + ROOT + b"\\a.bin", {}, "windows"),
        ("by its \\\\.\\ path", b"\\\\.\\" + ROOT + b"\\a.bin", {}, "windows"),
    ]
    cases = []
    for what, spelling, extra, build in spellings:
        # Files a run must leave as they were, times included: a link's own
        # time is its target's.
        kept = [name for name in sorted(set(files) | set(extra))
                if not isinstance(extra.get(name), Symlink)]
        # The dependency file's message names it as given, which for an
        # absolute spelling depends on where the case runs.
        roles = ("image", "header") if ROOT in spelling else ("image", "header", "dependency file")
        for role in roles:
            for atomic in (False, True):
                outputs = {"image": [spelling, HDR], "header": [OUT, spelling]}.get(role, [OUT, HDR])
                options = [b"--atomic"] if atomic else []
                if role == "dependency file":
                    options.append(b"--depfile=" + spelling)
                    failure = say(DEPFILE_NOT_WRITTEN, spelling)
                else:
                    failure = say(SAME_FILE, b"a.bin")
                cases.append(Case(
                    "a member named as the %s %s%s is refused, every file kept"
                    % (role, what, " (--atomic)" if atomic else ""),
                    files={**files, **extra}, args=options + [LIST] + outputs, status=1,
                    out=say(LIST_OPENED, LIST) + failure,
                    native_only=build == "native", windows_only=build == "windows",
                    wrap=windows_root if ROOT in spelling else None,
                    prepare=aged(*kept), check=untouched(*kept)))
    return cases


def left_staged_file_cases():
    ab_image, ab_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", M5000),
                                                             (b"b.bin", b"b_bin", M3000)])
    ab_files = {LIST: b"a.bin\nb.bin\n", b"a.bin": M5000, b"b.bin": M3000}
    ab_out = opening(LIST, OUT, HDR) + opened(b"a.bin", b"b.bin") + b"\n\n"
    left = {b".brelvantor-out.bin.0123abcd.tmp": b"a killed run's image",
            b".brelvantor-pack.h.89abcdef.tmp": b"a killed run's header",
            b".brelvantor-deps.d.00000000.tmp": b"a killed run's dependency file"}
    # Names of another shape, or of another output, and a folder: not ours.
    others = {b".brelvantor-out.bin.0123abcg.tmp": b"x", b".brelvantor-out.bin.0123abc.tmp": b"x",
              b".brelvantor-out.bin.0123abcde.tmp": b"x", b"out.bin.0123abcd.tmp": b"x",
              b".brelvantor-out.bin.0123abcd.tmp~": b"x", b"brelvantor-out.bin.0123abcd.tmp": b"x",
              b".brelvantor-other.bin.0123abcd.tmp": b"x", b".brelvantor-out.bin.fedcba98.tmp": DIR,
              b"sub/.brelvantor-out.bin.0123abcd.tmp": b"x"}
    return [
        Case("--atomic removes the staged files a killed run of its outputs left, and no others",
             files={**ab_files, **OLD, **left, **others},
             args=[b"--atomic", b"--depfile=deps.d"] + RUN, status=0, out=ab_out,
             new={OUT: ab_image, HDR: ab_header, DEPS: dependency_file([OUT, HDR], [LIST], [b"a.bin", b"b.bin"]),
                  **{name: GONE for name in left}}),
        Case("a run without --atomic leaves staged files alone",
             files={**ab_files, **left}, args=RUN, status=0, out=ab_out,
             new={OUT: ab_image, HDR: ab_header}),
    ]


def alias_cases():
    """Under --atomic, outputs that are one new file by two names: an output
    that is a symbolic link leading nowhere yet, or two spellings of one
    name. The run fails, and leaves no header beside outputs it does not
    describe."""
    files = {LIST: b"a.bin\nb.bin\n", b"a.bin": M5000, b"b.bin": M3000}
    begun = opening(LIST, OUT, HDR) + opened(b"a.bin", b"b.bin") + b"\n\n"
    image = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", M5000),
                                               (b"b.bin", b"b_bin", M3000)])[0]
    return [
        Case("--atomic: a header that is a link to the new image's name fails, the image kept",
             native_only=True, files={**files, HDR: Symlink(OUT)},
             args=[b"--atomic"] + RUN, status=1, out=begun + say(SAME_FILE, HDR),
             new={OUT: image}),
        Case("--atomic: a dependency file that is a link to the new image's name fails",
             native_only=True, files={**files, DEPS: Symlink(OUT)},
             args=[b"--atomic", b"--depfile=deps.d"] + RUN, status=1,
             out=begun + say(DEPFILE_NOT_WRITTEN, DEPS), new={OUT: image}),
        Case("--atomic: a dependency file that is a link to the new header's name fails, "
             "no header left", native_only=True, files={**files, DEPS: Symlink(HDR)},
             args=[b"--atomic", b"--depfile=deps.d"] + RUN, status=1,
             out=begun + say(SAME_FILE, HDR), new={OUT: image}),
        Case("--atomic: a dependency file named as the new header fails, no header left",
             native_only=True, files=dict(files),
             args=[b"--atomic", b"--depfile=pack.h", LIST, OUT, b"./pack.h"], status=1,
             out=opening(LIST, OUT, b"./pack.h") + opened(b"a.bin", b"b.bin") + b"\n\n"
             + say(SAME_FILE, b"./pack.h"), new={OUT: image}),
        Case("--atomic: a header that is a link leading nowhere yet gets its target made",
             native_only=True, files={**files, HDR: Symlink(b"sub/new.h"), b"sub": DIR},
             args=[b"--atomic"] + RUN, status=0, out=begun,
             new={OUT: image, b"sub/new.h": packed(b"pack.h", b"pack_h", 2048, [
                 (b"a.bin", b"a_bin", M5000), (b"b.bin", b"b_bin", M3000)])[1]}),
    ]


def long_name_and_manifest_name_cases():
    files = {LIST: b"a.bin\n", b"a.bin": M5000}
    a_image, a_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", M5000)])
    long_image = b"x" * 240 + b".bin"
    return [
        # A staged file's name holds as much of the output's as fits.
        Case("--atomic: an image of a 244-byte name replaces the earlier one",
             native_only=True, files={**files, long_image: b"old", HDR: b"old"},
             args=[b"--atomic", LIST, long_image, HDR], status=0,
             out=opening(LIST, long_image, HDR) + opened(b"a.bin") + b"\n\n",
             new={long_image: a_image, HDR: a_header}),
        # Make would take the manifest's name for its special target.
        Case("--atomic: a manifest named as Make's special target is refused, nothing left",
             files=dict(files), args=[b"--atomic", b"--manifest=.PHONY", b"--depfile=deps.d"]
             + RUN, status=1,
             out=opening_with(b".PHONY") + opened(b"a.bin") + b"\n\n"
             + say("\n%s この名前は依存ファイルに書けません。", b".PHONY")),
    ]
