"""Cases of the locale's code and of names: every console text in a UTF-8
locale, UTF-8 names, lists written on Windows packed on Linux, Shift-JIS
names read a character at a time, and define names that are C identifiers.
"""
import os
import subprocess

from e2e_lib import (FIFO, HDR, HEADER_NOT_OPENED, HEADER_WRITE_FAILED, IMAGE_NOT_OPENED,
                     IMAGE_OPENED, IMAGE_WRITE_FAILED, LIST, LIST_NOT_OPENED, LIST_OPENED,
                     LIST_READ_FAILED, MEMBER_NOT_OPENED, MEMBER_READ_FAILED, MEMBER_TOO_LARGE,
                     NO_BUFFER, OFFSET_OUT_OF_RANGE, OUT, RUN, SAME_FILE, SJIS, USAGE_UTF8, UTF8, A,
                     B, Case, Sparse, collides, other_code, crlf, header_entry,
                     header_prologue, opened, opening, packed, pattern, say, sjis)
from soundness_cases import GIB, faulty, header_with

C = pattern(100, 3)
D = pattern(600, 4)
E = pattern(5000, 5)


def u(text):
    return text.encode("utf-8")


def image_of(*datas):
    return packed(b"x", b"x", 2048, [(b"m", b"m", data) for data in datas])[0]


def utf8_console_cases():
    """In a UTF-8 locale every text the tool prints is UTF-8: the usage
    screen, the run's messages and each failure's message."""
    cases = [Case("UTF-8 locale: usage screen for %d arguments" % len(args), utf8=True,
                  files={LIST: b"a.bin\n", b"a.bin": A}, args=args, status=0 if not args else 1,
                  out=USAGE_UTF8)
             for args in ([], [LIST], RUN + [b"2048", b"extra"])]
    ab_image, ab_header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A),
                                                             (b"b.dat", b"b_dat", B)])
    cases.append(Case("UTF-8 locale: a whole run's messages", utf8=True,
                      files={LIST: b"a.bin\nb.dat\n", b"a.bin": A, b"b.dat": B}, args=RUN,
                      status=0, out=opening(LIST, OUT, HDR, code=UTF8)
                      + opened(b"a.bin", b"b.dat", code=UTF8) + b"\n\n",
                      new={OUT: ab_image, HDR: ab_header}))

    def said(*parts):
        return b"".join(say(template, value, UTF8) for template, value in parts)

    a_list = {LIST: b"a.bin\n", b"a.bin": A}
    begun = opening(LIST, OUT, HDR, code=UTF8)
    largest = 0x7FFFFFFF
    failures = [
        ("the list can't be opened", {}, RUN, said((LIST_NOT_OPENED, LIST)), {}, None),
        ("the list named again as the image", a_list, [LIST, LIST, HDR],
         said((LIST_OPENED, LIST), (SAME_FILE, LIST)), {}, None),
        ("the image can't be created", a_list, [LIST, b"nowhere/out.bin", HDR],
         said((LIST_OPENED, LIST), (IMAGE_NOT_OPENED, None)), {}, None),
        ("the header can't be created", a_list, [LIST, OUT, b"nowhere/pack.h"],
         said((LIST_OPENED, LIST), (IMAGE_OPENED, OUT), (HEADER_NOT_OPENED, None)),
         {OUT: b""}, None),
        ("no block buffer", a_list, RUN + [b"-1"],
         opening(LIST, OUT, HDR, -1, code=UTF8) + said((NO_BUFFER, -1)), {OUT: b"", HDR: b""},
         None),
        ("a member can't be opened", {LIST: b"gone\n"}, RUN,
         begun + said((MEMBER_NOT_OPENED, b"gone")), {OUT: b"", HDR: header_with()}, None),
        ("a member of 2 GiB", {LIST: b"huge\n", b"huge": Sparse(2 * GIB)}, RUN,
         begun + opened(b"huge", code=UTF8) + said((MEMBER_TOO_LARGE, b"huge")),
         {OUT: b"", HDR: header_with()}, None),
        ("an offset past the range",
         {LIST: b"huge one a.bin", b"huge": Sparse(largest), b"one": b"1", b"a.bin": A},
         [LIST, b"/dev/null", HDR, b"1"],
         opening(LIST, b"/dev/null", HDR, 1, code=UTF8)
         + opened(b"huge", b"one", b"a.bin", code=UTF8) + said((OFFSET_OUT_OF_RANGE, b"a.bin")),
         {HDR: crlf(header_prologue(b"pack.h", b"pack_h", 1)
                    + header_entry(b"pack_h", b"huge", b"huge", 0, largest, largest)
                    + header_entry(b"pack_h", b"one", b"one", largest, 1, 1))}, None),
        ("a member's read fails", a_list, RUN,
         begun + opened(b"a.bin", code=UTF8) + said((MEMBER_READ_FAILED, b"a.bin")),
         {OUT: b"", HDR: header_with((b"a.bin", b"a_bin", A))}, faulty("a.bin", "error=EIO")),
        ("the list's read fails", a_list, RUN,
         said((LIST_OPENED, LIST), (LIST_READ_FAILED, LIST)), {}, faulty("list.txt", "error=EIO")),
        ("the image's write fails", a_list, [LIST, b"/dev/full", HDR],
         opening(LIST, b"/dev/full", HDR, code=UTF8) + opened(b"a.bin", code=UTF8) + b"\n\n"
         + said((IMAGE_WRITE_FAILED, None)), {HDR: header_with((b"a.bin", b"a_bin", A))}, None),
        ("the header's write fails", a_list, [LIST, OUT, b"/dev/full"],
         opening(LIST, OUT, b"/dev/full", code=UTF8) + opened(b"a.bin", code=UTF8) + b"\n\n"
         + said((HEADER_WRITE_FAILED, None)), {OUT: image_of(A)}, None),
    ]
    for what, files, args, out, new, wrap in failures:
        cases.append(Case("UTF-8 locale: %s" % what, utf8=True, files=dict(files), args=args,
                          status=1, out=out, new=new, wrap=wrap))
    return cases


def utf8_name_cases():
    # あ is E3 81 82 and ん is E3 82 93: the byte before the full stop lies
    # in a Shift-JIS lead-byte range, which says nothing in UTF-8. データ\絵
    # is a folder with a Japanese name in a list written on Windows.
    names = [u("あ.bin"), u("あ/x.bin"), u("データ\\絵.bin"), u("ん.dat"), b"my-data.bin"]
    on_disk = [u("あ.bin"), u("あ/x.bin"), u("データ/絵.bin"), u("ん.dat"), b"my-data.bin"]
    datas = [A, B, C, D, E]
    labels = [(u("あ.bin"), u("あ_bin")), (b"x.bin", b"x_bin"), (u("絵.bin"), u("絵_bin")),
              (u("ん.dat"), u("ん_dat")), (b"my-data.bin", b"my_data_bin")]
    header_name = u("情報.h")
    image, header = packed(header_name, u("情報_h"), 2048,
                           [label + (data,) for label, data in zip(labels, datas)])
    files = dict(zip(on_disk, datas))
    files[LIST] = b"\r\n".join(names) + b"\r\n"
    # A Shift-JIS list in a UTF-8 locale: the 0x5C of 表 is a backslash like
    # any other, so such a list wants a Shift-JIS or the C locale.
    hyo = sjis("表\\x.bin")
    hyo_image, hyo_header = packed(b"pack.h", b"pack_h", 2048, [(b"x.bin", b"x_bin", A)])
    return [
        Case("UTF-8 names in the list, the arguments and the header", utf8=True, files=files,
             args=[LIST, OUT, header_name], status=0,
             out=opening(LIST, OUT, header_name, code=UTF8) + opened(*names, code=UTF8) + b"\n\n",
             new={OUT: image, header_name: header}),
        Case("UTF-8 locale: no lead-byte rule for the bytes of a Shift-JIS name", utf8=True,
             files={LIST: hyo + b"\n", b"\x95/x.bin": A}, args=RUN, status=0,
             out=opening(LIST, OUT, HDR, code=UTF8) + opened(hyo, code=UTF8)
             + other_code(hyo, b"--charset=shift-jis", code=UTF8) + b"\n\n",
             new={OUT: hyo_image, HDR: hyo_header}),
    ]


def windows_list_cases():
    # 表 is 0x95 0x5C and ソ 0x83 0x5C: their 0x5C is no folder mark, and a
    # file of that name is opened by its own bytes.
    names = [b"data\\a.bin", b"sub\\dir\\b.dat", sjis("表.bin"), sjis("表\\ソ.bin")]
    on_disk = [b"data/a.bin", b"sub/dir/b.dat", sjis("表.bin"), sjis("表/ソ.bin")]
    datas = [A, B, C, D]
    labels = [(b"a.bin", b"a_bin"), (b"b.dat", b"b_dat"), (sjis("表.bin"), sjis("表_bin")),
              (sjis("ソ.bin"), sjis("ソ_bin"))]
    image, header = packed(b"pack.h", b"pack_h", 2048,
                           [label + (data,) for label, data in zip(labels, datas)])
    files = dict(zip(on_disk, datas))
    files[LIST] = b"\r\n".join(names) + b"\r\n"
    return [
        Case("a list written on Windows: backslashes divide folders", files=files, args=RUN,
             status=0, out=opening(LIST, OUT, HDR) + opened(*names) + b"\n\n",
             new={OUT: image, HDR: header}),
        Case("a file whose own name holds a backslash is not what a list names",
             native_only=True, files={LIST: b"data\\a.bin\n", b"data\\a.bin": A}, args=RUN,
             status=1, out=opening(LIST, OUT, HDR) + say(MEMBER_NOT_OPENED, b"data\\a.bin"),
             new={OUT: b"", HDR: header_with()}),
    ]


def character_cases():
    # The second bytes of ャ (0x83), ラ (0x89) and ん (0xF1) lie in the
    # lead-byte ranges; the full stop or backslash after them is a mark all
    # the same.
    names = [sjis("キャラ.bin"), sjis("キャラ\\ボイス.wav"), sjis("ん.dat")]
    on_disk = [sjis("キャラ.bin"), sjis("キャラ/ボイス.wav"), sjis("ん.dat")]
    datas = [A, B, C]
    labels = [(sjis("キャラ.bin"), sjis("キャラ_bin")), (sjis("ボイス.wav"), sjis("ボイス_wav")),
              (sjis("ん.dat"), sjis("ん_dat"))]
    header_name = sjis("キャラ.h")
    image, header = packed(header_name, sjis("キャラ_h"), 2048,
                           [label + (data,) for label, data in zip(labels, datas)])
    files = dict(zip(on_disk, datas))
    files[LIST] = b"\r\n".join(names) + b"\r\n"

    # A name of 2048 bytes whose last byte is a lead byte: the name ends
    # there, the byte alone is its last character, and no character of code
    # page 932 (escaped in the label, an underscore in the define name).
    folders = (b"d" * 250 + b"/") * 8
    last = b"long-name" + b"x" * 28 + b".b\x83"
    long_name = folders + last
    assert len(long_name) == 2048
    long_image, long_header = packed(b"pack.h", b"pack_h", 2048, [
        (last[:-1] + b"%83", b"long_name" + b"x" * 28 + b"_b_", A), (b"b.dat", b"b_dat", B)])
    # A lead byte right before the zero byte that ends a name: the zero byte
    # still ends it.
    zero_image, zero_header = packed(b"pack.h", b"pack_h", 2048, [
        (b"z-%83", b"z__", A), (b"b.dat", b"b_dat", B)])
    return [
        Case("Shift-JIS names are read a character at a time", files=files,
             args=[LIST, OUT, header_name], status=0,
             out=opening(LIST, OUT, header_name) + opened(*names) + b"\n\n",
             new={OUT: image, header_name: header}),
        Case("a lead byte as a name's 2048th byte", native_only=True,
             files={LIST: long_name + b"\r\nb.dat\r\n", long_name: A, b"b.dat": B}, args=RUN,
             status=0, out=opening(LIST, OUT, HDR) + opened(long_name, b"b.dat") + b"\n\n",
             new={OUT: long_image, HDR: long_header}),
        # 0x81 before a slash: no second byte, so the slash is the folder
        # mark the file system takes it for, and the label holds no slash.
        Case("a lead byte before a slash stands alone", native_only=True,
             files={LIST: b"d\x81/b-1.bin\r\n", b"d\x81/b-1.bin": A}, args=RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"d\x81/b-1.bin") + b"\n\n",
             new={OUT: packed(b"x", b"x", 2048, [(b"a", b"a", A)])[0],
                  HDR: packed(b"pack.h", b"pack_h", 2048, [(b"b-1.bin", b"b_1_bin", A)])[1]}),
        Case("a lead byte before the zero byte that ends a name", native_only=True,
             files={LIST: b"z-\x83\x00b.dat\n", b"z-\x83": A, b"b.dat": B}, args=RUN,
             status=0, out=opening(LIST, OUT, HDR) + opened(b"z-\x83", b"b.dat") + b"\n\n",
             new={OUT: zero_image, HDR: zero_header}),
    ]


def identifier_cases():
    members = [(b"my-data.bin", b"my_data_bin", A), (b"my-music.bin", b"my_music_bin", B)]
    image, header = packed(b"game-data.h", b"game_data_h", 2048, members)
    odd = [(b"c++.txt", b"c___txt", A), (b"f(1).bin", b"f_1__bin", B),
           (b"x@y.bin", b"x_y_bin", C), (b"$d.bin", b"_d_bin", D), (b"1st.bin", b"1st_bin", E)]
    odd_header_name = b"2nd-game+data(v1)@$.h"
    odd_image, odd_header = packed(odd_header_name, b"2nd_game_data_v1____h", 2048, odd)
    return [
        Case("a hyphen in member and header names becomes an underscore",
             files={LIST: b"my-data.bin\nmy-music.bin\n", b"my-data.bin": A, b"my-music.bin": B},
             args=[LIST, OUT, b"game-data.h"], status=0,
             out=opening(LIST, OUT, b"game-data.h") + opened(b"my-data.bin", b"my-music.bin")
             + b"\n\n", new={OUT: image, b"game-data.h": header}),
        Case("plus, parentheses, @, $ and a leading digit in member and header names",
             files=dict([(LIST, b"\n".join(m[0] for m in odd) + b"\n")]
                        + [(m[0], m[2]) for m in odd]),
             args=[LIST, OUT, odd_header_name], status=0,
             out=opening(LIST, OUT, odd_header_name) + opened(*[m[0] for m in odd]) + b"\n\n",
             new={OUT: odd_image, odd_header_name: odd_header}),
    ]


def character_class_cases():
    """Names of each class in both codes: what a compiler refuses in an
    identifier becomes an underscore per character, letters stay, and the
    label shows every byte, escaped where it is no text."""
    classes = [("「タイトル」.bin", "_タイトル__bin"), ("会話、一.txt", "会話_一_txt"),
               ("★ボス♪.bin", "_ボス__bin"), ("※注意.txt", "_注意_txt"),
               ("【BGM】.ogg", "_BGM__ogg"), ("2×2.bin", "2_2_bin"), ("\u3000.bin", "__bin"),
               ("キャラ・データ", "キャラ_データ"), ("ｷｬﾗ.bin", "ｷｬﾗ_bin"),
               ("ＡＢ１ａ.bin", "ＡＢ１ａ_bin"), ("αΩЖя.bin", "αΩЖя_bin")]
    cases = []
    for code, utf8 in ((SJIS, False), (UTF8, True)):
        names = [name.encode(code) for name, _ in classes]
        members = [(name, define.encode(code), pattern(100 + i, i))
                   for i, (name, (_, define)) in enumerate(zip(names, classes))]
        header_name = "情報・一覧.h".encode(code)
        image, header = packed(header_name, "情報_一覧_h".encode(code), 2048, members)
        files = {name: data for name, _, data in members}
        files[LIST] = b"\r\n".join(names) + b"\r\n"
        cases.append(Case("%s: symbols, punctuation and spaces become underscores, letters stay"
                          % code, utf8=utf8, files=files, args=[LIST, OUT, header_name],
                          status=0, out=opening(LIST, OUT, header_name, code=code)
                          + opened(*names, code=code) + b"\n\n",
                          new={OUT: image, header_name: header}))

    # Bytes that are no text: a CR, control bytes and '%' in any code, and
    # in Shift-JIS single bytes and pairs code page 932 has no character for.
    # Each is one underscore in the define name and %XX in the label.
    sjis_odd = [(b"a\rb.bin", b"a%0Db.bin", b"a_b_bin"), (b"50%.bin", b"50%25.bin", b"50__bin"),
                (b"t\x01\x7f.bin", b"t%01%7F.bin", b"t___bin"),
                (b"k\x80\xa0\xfd.bin", b"k%80%A0%FD.bin", b"k____bin"),
                (b"u\x85\x40.bin", b"u%85%40.bin", b"u___bin"),
                (b"g\xf0\x40.bin", b"g\xf0\x40.bin", b"g__bin")]
    utf8_odd = [(b"a\rb.bin", b"a%0Db.bin", b"a_b_bin"),
                (b"c\xe3\x81.bin", b"c%E3%81.bin", b"c___bin"),
                (b"s\x95\x83.bin", b"s%95%83.bin", b"s___bin")]
    # The second UTF-8 name is Shift-JIS text (c縺.bin), and is told as such.
    for title, odd, utf8, told in (
            ("Shift-JIS: control bytes, '%' and bytes of no character are escaped", sjis_odd,
             False, b""),
            ("UTF-8: control bytes and bytes of no character are escaped", utf8_odd, True,
             other_code(b"c\xe3\x81.bin", b"--charset=shift-jis", code=UTF8))):
        code = UTF8 if utf8 else SJIS
        image, header = packed(b"pack.h", b"pack_h", 2048,
                               [(label, define, pattern(10 + i, i))
                                for i, (_, label, define) in enumerate(odd)])
        files = {name: pattern(10 + i, i) for i, (name, _, _) in enumerate(odd)}
        files[LIST] = b"\n".join(name for name, _, _ in odd) + b"\n"
        cases.append(Case(title, native_only=True, utf8=utf8, files=files, args=RUN, status=0,
                          out=opening(LIST, OUT, HDR, code=code)
                          + opened(*[n for n, _, _ in odd[:2]], code=code) + told
                          + opened(*[n for n, _, _ in odd[2:]], code=code) + b"\n\n",
                          new={OUT: image, HDR: header}))
    return cases


def reads_all(name):
    """A reader of the FIFO `name` that takes everything written to it."""
    def start(root):
        return subprocess.Popen(["cat", os.path.join(root, name)], stdout=subprocess.DEVNULL)
    return start


def collision_cases():
    star, note = sjis("★.bin"), sjis("♪.bin")
    image, header = packed(b"pack.h", b"pack_h", 2048, [
        (star, b"__bin", A), (b"b.dat", b"b_dat", B), (note, b"__bin", C)])
    twice_image, twice_header = packed(b"pack.h", b"pack_h", 2048, [
        (b"a.bin", b"a_bin", A), (b"b.dat", b"b_dat", B), (b"a.bin", b"a_bin", A)])
    folders_image, folders_header = packed(b"pack.h", b"pack_h", 2048, [
        (b"x.bin", b"x_bin", A), (b"x.bin", b"x_bin", B), (b"x.bin", b"x_bin", A),
        (b"x.bin", b"x_bin", C)])
    # The earlier member is named by its bytes as listed, not as the header
    # escapes them.
    cr, ctrl = b"a\rb.bin", b"a\x01b.bin"
    escaped_image, escaped_header = packed(b"pack.h", b"pack_h", 2048, [
        (b"a%0Db.bin", b"a_b_bin", A), (b"b.dat", b"b_dat", B), (b"a%01b.bin", b"a_b_bin", C)])
    return [
        Case("a collision names the earlier member by its bytes, not its escapes",
             native_only=True, files={LIST: cr + b"\nb.dat\n" + ctrl + b"\n", cr: A,
                                      b"b.dat": B, ctrl: C},
             args=RUN, status=0, out=opening(LIST, OUT, HDR) + opened(cr, b"b.dat", ctrl)
             + collides(cr, ctrl, b"a_b_bin") + b"\n\n",
             new={OUT: escaped_image, HDR: escaped_header}),
        # Nothing is read back from the header: a FIFO changes nothing.
        Case("a collision in a header that is a FIFO names both members", native_only=True,
             files={LIST: star + b"\n" + note + b"\n", star: A, note: C, HDR: FIFO},
             companion=reads_all(HDR), args=RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(star, note) + collides(star, note, b"__bin")
             + b"\n\n", new={OUT: image_of(A, C)}),
        Case("two names of one define name: a warning names both, the run succeeds",
             files={LIST: star + b"\nb.dat\n" + note + b"\n", star: A, b"b.dat": B, note: C},
             args=RUN, status=0, out=opening(LIST, OUT, HDR) + opened(star, b"b.dat", note)
             + collides(star, note, b"__bin") + b"\n\n", new={OUT: image, HDR: header}),
        # Not from the earlier run's header either.
        Case("--atomic: a collision still names both members",
             files={LIST: star + b"\nb.dat\n" + note + b"\n", star: A, b"b.dat": B, note: C,
                    HDR: b"// an earlier run's header\r\n"},
             args=[b"--atomic"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(star, b"b.dat", note)
             + collides(star, note, b"__bin") + b"\n\n", new={OUT: image, HDR: header}),
        Case("--quiet: a collision is no failure, and is still told",
             files={LIST: star + b"\nb.dat\n" + note + b"\n", star: A, b"b.dat": B, note: C},
             args=[b"-q"] + RUN, status=0, out=collides(star, note, b"__bin"),
             new={OUT: image, HDR: header}),
        Case("a member listed twice under the same name gives no warning",
             files={LIST: b"a.bin\nb.dat\na.bin\n", b"a.bin": A, b"b.dat": B}, args=RUN,
             status=0, out=opening(LIST, OUT, HDR) + opened(b"a.bin", b"b.dat", b"a.bin")
             + b"\n\n", new={OUT: twice_image, HDR: twice_header}),
        Case("files of one name in several folders: a warning for each new one",
             files={LIST: b"d1/x.bin\nd2/x.bin\nd1/x.bin\nd3/x.bin\n", b"d1/x.bin": A,
                    b"d2/x.bin": B, b"d3/x.bin": C}, args=RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"d1/x.bin", b"d2/x.bin")
             + collides(b"d1/x.bin", b"d2/x.bin", b"x_bin") + opened(b"d1/x.bin", b"d3/x.bin")
             + collides(b"d1/x.bin", b"d3/x.bin", b"x_bin") + b"\n\n",
             new={OUT: folders_image, HDR: folders_header}),
    ]


def path_cases():
    # Files of one name in several folders, as games lay them out; a "."
    # part and a drive are left out of the define name, the label keeps them.
    names = [b"stage1/bg.tim", b"stage2\\bg.tim", sjis("表\\面.bin"), b"./stage1/bg.tim",
             b"C:x.bin"]
    on_disk = {b"stage1/bg.tim": A, b"stage2/bg.tim": B, sjis("表/面.bin"): C, b"C:x.bin": D}
    defines = [b"stage1_bg_tim", b"stage2_bg_tim", sjis("表_面_bin"), b"stage1_bg_tim",
               b"x_bin"]
    datas = [A, B, C, A, D]
    image, header = packed(b"pack.h", b"pack_h", 2048, list(zip(names, defines, datas)))
    file_image, file_header = packed(b"pack.h", b"pack_h", 2048, [
        (b"bg.tim", b"bg_tim", A), (b"bg.tim", b"bg_tim", B)])
    return [
        # A drive is a name of its own on Linux only.
        Case("--define-names=path: a member's folders are part of its define name",
             native_only=True, files={LIST: b"\r\n".join(names) + b"\r\n", **on_disk},
             args=[b"--define-names=path"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(*names[:4])
             + collides(names[0], names[3], defines[0]) + opened(names[4]) + b"\n\n",
             new={OUT: image, HDR: header}),
        Case("--define-names=file, the default: the file name alone",
             files={LIST: b"stage1/bg.tim\nstage2/bg.tim\n", b"stage1/bg.tim": A,
                    b"stage2/bg.tim": B},
             args=[b"--define-names=file"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"stage1/bg.tim", b"stage2/bg.tim")
             + collides(b"stage1/bg.tim", b"stage2/bg.tim", b"bg_tim") + b"\n\n",
             new={OUT: file_image, HDR: file_header}),
    ]


def fingerprint_cases():
    # Pairs a check of 16-bit fingerprints let pass for the same member listed
    # again (found by brute force against its hash); the names decide now.
    cases = []
    for earlier, later, define in ((b"us/title.bin", b"v53397/title.bin", b"title_bin"),
                                   (b"f64/t(7866.bin", b"f315/t@7866.bin", b"t_7866_bin")):
        labels = [file_name_of(earlier), file_name_of(later)]
        image, header = packed(b"pack.h", b"pack_h", 2048,
                               [(labels[0], define, A), (labels[1], define, B)])
        cases.append(Case("two names of one fingerprint are told: %s" % later.decode(),
                          files={LIST: earlier + b"\n" + later + b"\n", earlier: A, later: B},
                          args=RUN, status=0, out=opening(LIST, OUT, HDR)
                          + opened(earlier, later) + collides(earlier, later, define) + b"\n\n",
                          new={OUT: image, HDR: header}))
    return cases


def file_name_of(name):
    return name.rsplit(b"/", 1)[-1]


def other_code_cases():
    # A UTF-8 list read as Shift-JIS, as in the C locale and in every build
    # rule that passes --charset=shift-jis: told once, for the first name.
    # UTF-8 that reads as Shift-JIS text of three kanji, 背景 as 閭梧勹.
    big, small = u("背景.bin"), u("絵.bin")
    big_define = u("背景") + b"_bin"
    image, header = packed(b"pack.h", b"pack_h", 2048, [(b"a.bin", b"a_bin", A)])
    read_image, read_header = packed(b"pack.h", b"pack_h", 2048, [
        (b"a.bin", b"a_bin", A), (big, big_define, B), (small, small.replace(b".", b"_"), C)])
    cases = [
        Case("a UTF-8 list read as Shift-JIS is told once, naming --charset=utf-8",
             native_only=True, files={LIST: b"a.bin\n" + big + b"\n" + small + b"\n",
                                      b"a.bin": A, big: B, small: C},
             args=[b"--charset=shift-jis"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin", big)
             + other_code(big, b"--charset=utf-8") + opened(small) + b"\n\n",
             new={OUT: read_image, HDR: read_header}),
        Case("--quiet: the code of the list is still told",
             native_only=True, files={LIST: big + b"\n", big: B},
             args=[b"-q", b"--charset=shift-jis"] + RUN, status=0,
             out=other_code(big, b"--charset=utf-8"),
             new={OUT: image_of(B), HDR: packed(b"pack.h", b"pack_h", 2048,
                                                [(big, big_define, B)])[1]}),
        Case("a Shift-JIS list read as UTF-8 is told, naming --charset=shift-jis",
             native_only=True, files={LIST: sjis("背景.bin") + b"\n", sjis("背景.bin"): A},
             args=[b"--charset=utf-8"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(sjis("背景.bin"))
             + other_code(sjis("背景.bin"), b"--charset=shift-jis") + b"\n\n",
             new={OUT: image, HDR: packed(b"pack.h", b"pack_h", 2048,
                                          [(b"%94w%8Ci.bin", b"_w_i_bin", A)])[1]}),
        Case("ASCII names and names of the code read are not told",
             files={LIST: b"a.bin\n" + sjis("背景.bin") + b"\n", b"a.bin": A, sjis("背景.bin"): B},
             args=[b"--charset=shift-jis"] + RUN, status=0,
             out=opening(LIST, OUT, HDR) + opened(b"a.bin", sjis("背景.bin")) + b"\n\n",
             new={OUT: image_of(A, B), HDR: packed(b"pack.h", b"pack_h", 2048, [
                 (b"a.bin", b"a_bin", A), (sjis("背景.bin"), sjis("背景_bin"), B)])[1]}),
    ]
    return cases


def name_cases():
    return (utf8_console_cases() + utf8_name_cases() + windows_list_cases() + character_cases()
            + identifier_cases() + character_class_cases() + collision_cases()
            + path_cases() + fingerprint_cases() + other_code_cases())
