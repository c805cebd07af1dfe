#!/usr/bin/env python3
"""Checks the console texts in the sources.

Every text is a ConsoleText pair: first the text as it reads, in UTF-8 in
the source, then its code page 932 bytes as escapes:
    const ConsoleText kMemberOpened = {"\\n%s を連結します。",
                                       "\\n%s \\x82\\xf0..."};
Arrays of pairs are checked the same way. For every pair:
- the readable form holds no escape of a byte above 0x7F (it is to be read),
  and is valid UTF-8;
- the Shift-JIS form holds no character above 0x7F as it is, only escapes;
- the readable form encoded to code page 932 gives exactly the Shift-JIS
  bytes.
And no other string or character literal in the sources holds a byte above
0x7F: a text outside a pair would reach the console in one code only.

    check_console_texts.py <source folder or file>...
"""
import pathlib
import re
import sys

ESCAPES = {"n": 0x0A, "t": 0x09, "r": 0x0D, "\\": 0x5C, '"': 0x22, "'": 0x27, "?": 0x3F,
           "a": 0x07, "b": 0x08, "f": 0x0C, "v": 0x0B}

TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*")
  | (?P<char>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
  | (?P<word>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>[{}\[\],;=()])
  | (?P<space>\s+)
  | (?P<other>.)
""", re.S | re.X)


class Literal:
    """A string literal, adjacent pieces joined, as the compiler sees it."""

    def __init__(self, line):
        self.line = line
        self.data = bytearray()
        self.high_escapes = False  # a \x or octal escape above 0x7F
        self.high_characters = False  # a character above 0x7F written as it is

    def add(self, token):
        body = token[token.index('"') + 1:-1]
        i = 0
        while i < len(body):
            ch = body[i]
            if ch != "\\":
                encoded = ch.encode("utf-8")
                self.high_characters |= len(encoded) > 1
                self.data += encoded
                i += 1
                continue
            nxt = body[i + 1]
            if nxt == "x":
                digits = re.match(r"[0-9a-fA-F]+", body[i + 2:]).group(0)
                value = int(digits, 16)
                i += 2 + len(digits)
            elif nxt in "01234567":
                digits = re.match(r"[0-7]{1,3}", body[i + 1:]).group(0)
                value = int(digits, 8)
                i += 1 + len(digits)
            else:
                value = ESCAPES[nxt]
                i += 2
            if value > 0xFF:
                raise ValueError("escape beyond a byte")
            self.high_escapes |= value > 0x7F
            self.data.append(value)

    def has_high_bytes(self):
        return any(byte > 0x7F for byte in self.data)


def tokens(text):
    """The tokens that matter: words, punctuation and literals (adjacent
    string literals joined into one), each with its line number."""
    out = []
    line = 1
    for match in TOKEN.finditer(text):
        kind = match.lastgroup
        value = match.group()
        if kind == "string":
            if out and isinstance(out[-1][1], Literal) and out[-1][0] == "string":
                out[-1][1].add(value)
            else:
                literal = Literal(line)
                literal.add(value)
                out.append(("string", literal, line))
        elif kind == "char":
            literal = Literal(line)
            literal.add('"' + value[value.index("'") + 1:-1].replace('"', '\\"') + '"')
            out.append(("char", literal, line))
        elif kind in ("word", "punct", "other"):
            out.append((kind, value, line))
        line += value.count("\n")
    return out


class Checker:
    def __init__(self):
        self.problems = []
        self.pairs = 0

    def problem(self, path, line, what):
        self.problems.append("%s:%d: %s" % (path, line, what))

    def check_pair(self, path, readable, shift_jis):
        self.pairs += 1
        line = readable.line
        if readable.high_escapes:
            self.problem(path, line, "the readable form holds escapes above 0x7F")
        if shift_jis.high_characters:
            self.problem(path, line, "the Shift-JIS form holds characters; it takes escapes")
        try:
            text = bytes(readable.data).decode("utf-8")
        except UnicodeDecodeError:
            self.problem(path, line, "the readable form is not UTF-8")
            return
        try:
            expected = text.encode("cp932")
        except UnicodeEncodeError as error:
            self.problem(path, line, "%r has no code page 932 form: %s" % (text, error))
            return
        if expected != bytes(shift_jis.data):
            self.problem(path, line, "the Shift-JIS bytes differ from %r: %r, expected %r"
                         % (text, bytes(shift_jis.data), expected))

    def pair_at(self, path, items, i):
        """Checks the pair {"...", "..."} starting at items[i] (a "{");
        returns the index after its "}"."""
        shape = [kind if kind == "string" else value for kind, value, _ in items[i:i + 5]]
        if shape != ["{", "string", ",", "string", "}"]:
            self.problem(path, items[i][2], "a ConsoleText that is not a pair of two literals")
            return self.skip_braces(items, i)
        self.check_pair(path, items[i + 1][1], items[i + 3][1])
        items[i + 1] = items[i + 3] = ("checked", None, items[i][2])
        return i + 5

    @staticmethod
    def skip_braces(items, i):
        depth = 0
        while i < len(items):
            if items[i][1] == "{":
                depth += 1
            elif items[i][1] == "}":
                depth -= 1
                if depth == 0:
                    return i + 1
            i += 1
        return i

    def initializer_at(self, path, items, i, array):
        """A ConsoleText's initializer, one pair, or an array of pairs."""
        if not array:
            return self.pair_at(path, items, i)
        i += 1
        while i < len(items) and items[i][1] != "}":
            if items[i][1] == "{":
                i = self.pair_at(path, items, i)
            elif items[i][1] == ",":
                i += 1
            else:
                self.problem(path, items[i][2], "an array of ConsoleText holds something else")
                return self.skip_braces(items, i)
        return i + 1

    def check_file(self, path):
        items = tokens(path.read_text(encoding="utf-8"))
        i = 0
        while i < len(items):
            kind, value, line = items[i]
            declares_type = i > 0 and items[i - 1][1] in ("struct", "class")
            if kind == "word" and value == "ConsoleText" and not declares_type:
                j = i + 1
                # `ConsoleText{...}` or `ConsoleText name = {...}` or
                # `ConsoleText name[] = {...}`; a declaration without an
                # initializer (extern, a parameter) holds no text.
                if j < len(items) and items[j][1] == "{":
                    i = self.pair_at(path, items, j)
                    continue
                if j < len(items) and items[j][0] == "word":
                    j += 1
                    array = j < len(items) and items[j][1] == "["
                    while array and j < len(items) and items[j][1] != "]":
                        j += 1
                    j += array
                    if j + 1 < len(items) and items[j][1] == "=" and items[j + 1][1] == "{":
                        i = self.initializer_at(path, items, j + 1, array)
                        continue
            i += 1
        for kind, value, line in items:
            if kind in ("string", "char") and value.has_high_bytes():
                self.problem(path, line, "bytes above 0x7F outside a ConsoleText")


def main():
    checker = Checker()
    for root in sys.argv[1:]:
        root = pathlib.Path(root)
        for path in [root] if root.is_file() else sorted(root.rglob("*")):
            if path.suffix in (".cpp", ".h"):
                checker.check_file(path)
    for problem in checker.problems:
        print(problem)
    print("%d console texts checked" % checker.pairs)
    if checker.pairs == 0:
        print("no console texts found")
        return 1
    return 1 if checker.problems else 0


if __name__ == "__main__":
    sys.exit(main())
