#!/usr/bin/env python3
"""Prints the Shift-JIS form of a console text: the text in code page 932, as
the C string literal that stands second in its ConsoleText pair.

    scripts/console_text_escapes.py '\\n%s を連結します。'
    "\\n%s \\x82\\xf0\\x98\\x41\\x8c\\x8b\\x82\\xb5\\x82\\xdc\\x82\\xb7\\x81\\x42"

The argument is the readable form as it stands between the quotes in the
source, so \\n, \\t, \\r, \\\\ and \\" are read as C reads them. Every byte of a
character beyond ASCII is written as an escape, a second byte that is an
ASCII letter or a backslash too; ASCII text stays as it is. Where a hex
digit follows an escape the literal is closed and opened again ("\\xaa" "2G"),
since C would read the digit into the escape. A text with a character code
page 932 has no form for (é, €, an emoji) is refused with status 1.
"""
import sys

# The escapes a readable form may hold: the ones that stand for ASCII.
SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'"}
# How those characters are written back.
WRITTEN = {"\n": "\\n", "\t": "\\t", "\r": "\\r", "\\": "\\\\", '"': '\\"'}
HEX_DIGITS = "0123456789abcdefABCDEF"


def read_source_form(written):
    """The text that `written`, the inside of a C literal, stands for."""
    text = []
    i = 0
    while i < len(written):
        if written[i] != "\\":
            text.append(written[i])
            i += 1
            continue
        escape = written[i + 1:i + 2]
        if escape not in SIMPLE_ESCAPES:
            raise ValueError("\\%s: a readable form holds only \\n \\t \\r \\\\ \\\" \\'" % escape)
        text.append(SIMPLE_ESCAPES[escape])
        i += 2
    return "".join(text)


def shift_jis_literal(text):
    """`text` in code page 932, as one C string literal (pieces joined)."""
    out = ['"']
    after_hex_escape = False
    for character in text:
        try:
            encoded = character.encode("cp932")
        except UnicodeEncodeError:
            raise ValueError("U+%04X (%s) has no code page 932 form" % (ord(character), character))
        if len(encoded) == 1 and encoded[0] < 0x80:
            if after_hex_escape and character in HEX_DIGITS:
                out.append('" "')
            if character in WRITTEN:
                out.append(WRITTEN[character])
                after_hex_escape = False
            elif character < " " or character == "\x7f":
                out.append("\\x%02x" % encoded[0])
                after_hex_escape = True
            else:
                out.append(character)
                after_hex_escape = False
            continue
        out.extend("\\x%02x" % byte for byte in encoded)
        after_hex_escape = True
    out.append('"')
    return "".join(out)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 1
    try:
        print(shift_jis_literal(read_source_form(sys.argv[1])))
    except ValueError as error:
        sys.stderr.write("console_text_escapes.py: %s\n" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
