#!/usr/bin/env python3
"""Checks that every Shift-JIS console text in the sources says what its
readable comment says.

Each text is written as byte escapes, under a comment line that shows it as
text:
    // "\\n%s を連結します。"
    const char kMemberOpened[] = "\\n%s \\x82\\xf0...";
The comment is encoded to code page 932 and must give exactly the bytes of
the literals of the statement below it. A literal with bytes above 0x7F but no such
comment fails too: nobody could read it.

A ConsoleText pair carries its readable form itself:
    const ConsoleText kMemberOpened = {"\\n%s を連結します。", "\\n%s \\x82\\xf0..."};
its first literals, encoded to code page 932, must give exactly the bytes of
its second ones.
"""
import pathlib
import re
import sys

COMMENT = re.compile(r'^\s*// "(.*)"\s*$')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
PAIR = re.compile(r'\{\s*((?:"(?:[^"\\]|\\.)*"\s*)+),\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}')
ESCAPES = {"n": b"\n", "t": b"\t", "\\": b"\\", '"': b'"', "r": b"\r", "0": b"\0"}


def literal_bytes(body):
    out = bytearray()
    i = 0
    while i < len(body):
        ch = body[i]
        if ch != "\\":
            out += ch.encode("utf-8")
            i += 1
            continue
        nxt = body[i + 1]
        if nxt == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2 :])
            out.append(int(m.group(0), 16))
            i += 2 + len(m.group(0))
        else:
            out += ESCAPES[nxt]
            i += 2
    return bytes(out)


def shown_bytes(text):
    return text.replace("\\n", "\n").replace("\\t", "\t").encode("cp932")


def code_bytes(line):
    if line.lstrip().startswith("//"):
        return b""
    return b"".join(literal_bytes(body) for body in LITERAL.findall(line))


def check(path):
    """Each readable comment covers the statement below it, which may run
    over several lines; every line with Shift-JIS bytes must be covered."""
    problems = []
    lines = path.read_text(encoding="utf-8").splitlines()
    covered = set()
    checked = 0
    for number, line in enumerate(lines):
        shown = COMMENT.match(line)
        if shown is None:
            continue
        code = b""
        following = number + 1
        while following < len(lines):
            code += code_bytes(lines[following])
            covered.add(following)
            if lines[following].rstrip().endswith((";", ",")):
                break
            following += 1
        if shown_bytes(shown.group(1)) != code:
            problems.append(f"{path}:{number + 1}: bytes differ from the comment {line.strip()}")
        checked += 1
    text = "\n".join(lines)
    for pair in PAIR.finditer(text):
        first = text.count("\n", 0, pair.start())
        last = text.count("\n", 0, pair.end())
        utf8, shift_jis = (b"".join(literal_bytes(body) for body in LITERAL.findall(group))
                           for group in pair.groups())
        if not any(byte > 0x7F for byte in utf8 + shift_jis):
            continue
        covered.update(range(first, last + 1))
        try:
            same = utf8.decode("utf-8").encode("cp932") == shift_jis
        except UnicodeError:
            same = False
        if not same:
            problems.append(f"{path}:{first + 1}: the Shift-JIS form differs from the UTF-8 form")
        checked += 1
    for number, line in enumerate(lines):
        if number not in covered and any(byte > 0x7F for byte in code_bytes(line)):
            problems.append(f"{path}:{number + 1}: Shift-JIS bytes without a readable comment")
    return problems, checked


def main():
    root = pathlib.Path(sys.argv[1])
    problems, total = [], 0
    for path in sorted(root.rglob("*")):
        if path.suffix in (".cpp", ".h"):
            found, checked = check(path)
            problems += found
            total += checked
    for problem in problems:
        print(problem)
    print(f"{total} console texts checked")
    if total == 0:
        print("no console texts found")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
