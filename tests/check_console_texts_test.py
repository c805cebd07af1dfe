#!/usr/bin/env python3
"""The console text checker on small sources: that it passes sound pairs and
catches each kind of fault. Each case is one source file in a folder of its
own, and the checker's exit status and message are compared. Last, the
escapes script's literals are put into pairs that the checker must pass."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_console_texts.py")
ESCAPES_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                              "console_text_escapes.py")

GOOD = r'''const ConsoleText kMemberOpened = {"\n%s を連結します。",
    "\n%s \x82\xf0\x98\x41\x8c\x8b\x82\xb5\x82\xdc\x82\xb7\x81\x42"};'''

CASES = [
    ("a sound pair", GOOD, None),
    ("a sound array, with ASCII-only lines",
     r'''const ConsoleText kLines[] = {
    {"\nBrelvantor", "\nBrelvantor"},
    {"\n注意事項", "\n\x92\x8d\x88\xd3\x8e\x96\x8d\x80"},
    {"\nsize:（省略時は2048byte）", "\nsize:\x81\x69\x8f\xc8\x97\xaa\x8e\x9e\x82\xcd" "2048byte\x81\x6a"},
};''', None),
    ("a pair built in place", r'''Print(ConsoleText{"。", "\x81\x42"});''', None),
    ("Japanese in comments and declarations without texts",
     "// 連結します\nstruct ConsoleText { const char* utf8; };\nextern const ConsoleText kX;\n"
     + GOOD, None),
    ("a wrong byte", GOOD.replace(r"\x81\x42", r"\x81\x43"), "bytes differ"),
    ("a missing character", GOOD.replace(r"\x81\x42", ""), "bytes differ"),
    ("the forms swapped",
     r'''const ConsoleText kX = {"\x81\x42", "。"};''', "escapes above 0x7F"),
    ("a readable form in escapes",
     r'''const ConsoleText kX = {"\x81\x42", "\x81\x42"};''', "escapes above 0x7F"),
    ("a Shift-JIS form with characters as they are",
     r'''const ConsoleText kX = {"。", "。"};''', "takes escapes"),
    ("a text with no code page 932 form",
     r'''const ConsoleText kX = {"€", "\x80"};''', "no code page 932 form"),
    ("a bad line in an array",
     r'''const ConsoleText kLines[] = {{"\n", "\n"}, {"\n説明", "\n\x90\xe0\x96\xbf"}};''',
     "bytes differ"),
    ("a pair of one literal", r'''const ConsoleText kX = {"\n"};''', "not a pair"),
    ("Shift-JIS bytes outside a pair",
     r'''const char kText[] = "\n\x90\xe0\x96\xbe";''', "outside a ConsoleText"),
    ("Japanese text outside a pair", 'const char kText[] = "説明";', "outside a ConsoleText"),
    ("a high byte in a character literal", r"const char c = '\x95';", "outside a ConsoleText"),
    ("an octal escape outside a pair", r'''Print("\225\134");''', "outside a ConsoleText"),
    ("no texts at all", "int main() { return 0; }\n", "no console texts found"),
]

# Readable forms, as written in a source, for the escapes script: digits and
# hex letters right after an escape, second bytes 0x5C (表, ソ) and ASCII
# letters, halfwidth katakana, and the escapes a readable form may hold.
SCRIPT_TEXTS = [r"\n%s を連結します。", r"\n%s 連結するファイルが2Gbyte以上です。",
                r"表ソ.bin\tｷｬﾗa", r"\"%s\" \\ ファイルB", r"\n%d番目"]


def run_checker(source):
    with tempfile.TemporaryDirectory(prefix="console-texts-") as root:
        with open(os.path.join(root, "texts.cpp"), "w", encoding="utf-8") as f:
            f.write(source)
        return subprocess.run([sys.executable, CHECKER, root], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)


def script_cases():
    """The checker's verdict on pairs whose Shift-JIS form the script wrote,
    and the script's refusal of a text code page 932 can't hold."""
    failed = 0
    for text in SCRIPT_TEXTS:
        made = subprocess.run([sys.executable, ESCAPES_SCRIPT, text], stdout=subprocess.PIPE,
                              text=True)
        result = run_checker('const ConsoleText kX = {"%s", %s};' % (text, made.stdout.strip()))
        ok = made.returncode == 0 and result.returncode == 0
        print("%s the script's escapes of %s" % ("ok  " if ok else "FAIL", text))
        if not ok:
            print("  script: %r, checker: %s" % (made.stdout, result.stdout))
            failed += 1
    refused = subprocess.run([sys.executable, ESCAPES_SCRIPT, "€"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    ok = refused.returncode == 1 and refused.stdout == "" and "U+20AC" in refused.stderr
    print("%s the script refuses a text with no code page 932 form" % ("ok  " if ok else "FAIL"))
    return failed + (not ok)


def main():
    failed = 0
    for what, source, expected in CASES:
        result = run_checker(source)
        if expected is None:
            ok = result.returncode == 0
        else:
            ok = result.returncode == 1 and expected in result.stdout
        print("%s %s" % ("ok  " if ok else "FAIL", what))
        if not ok:
            print("  status %d, output:\n%s" % (result.returncode, result.stdout))
            failed += 1
    failed += script_cases()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
