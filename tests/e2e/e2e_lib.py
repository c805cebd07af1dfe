"""What the end-to-end cases share: the tool's texts, the expected image and
header, and a runner that starts the program on real files in a temporary
folder and compares every byte of what it leaves behind.

Names in the cases are the bytes a Windows user would type or list
(Shift-JIS, backslash as folder mark). The native build gets them unchanged
and runs under LC_ALL=C, where it speaks Shift-JIS, or, for the cases that
say so, under LC_ALL=C.UTF-8, where it speaks UTF-8. The files a case lays
out are named with slashes for folders; on Linux a backslash in a file's name
is an ordinary byte of it. The Windows build runs under Wine in code page
932, where the same names reach the Linux side as UTF-8; `disk_name` and
`argument` translate.
"""
import concurrent.futures
import os
import shlex
import signal
import stat
import subprocess
import tempfile
import threading

# Held while a case's process is started (see Runner.start).
SPAWNING = threading.Lock()

# No case takes long; one that does is hanging, and is stopped with all it
# started.
CASE_SECONDS = 120

# The console texts, as a reader sees them; the tool writes them in code
# page 932.
LIST_OPENED = "\n%s リストファイルを開きます。"
LIST_NOT_OPENED = "\n%s リストファイルを開けませんでした。"
IMAGE_OPENED = "\n%s  出力ファイルを開きます。"
IMAGE_NOT_OPENED = "\n 出力ファイルを開けませんでした。"
HEADER_OPENED = "\n%s  情報ファイルを開きます。"
HEADER_NOT_OPENED = "\n 情報ファイルを開けませんでした。"
BASE_SIZE = "\n基底単位（%ldbyte）で連結します。"
NO_BUFFER = "\n%ldbyteのメモリーを確保できませんでした。"
MEMBER_OPENED = "\n%s を連結します。"
MEMBER_NOT_OPENED = "\n%s 連結するファイルを開けませんでした。"
IMAGE_WRITE_FAILED = "\n 出力ファイルに書き込めませんでした。"
HEADER_WRITE_FAILED = "\n 情報ファイルに書き込めませんでした。"
LIST_READ_FAILED = "\n%s リストファイルを読み込めませんでした。"
MEMBER_READ_FAILED = "\n%s 連結するファイルを読み込めませんでした。"
MEMBER_TOO_LARGE = "\n%s 連結するファイルが2Gbyte以上です。"
OFFSET_OUT_OF_RANGE = "\n%s 連結位置が範囲を超えました。"
SAME_FILE = "\n%s 入力ファイルと出力ファイルが同じです。"
DEFINE_COLLIDES = ("\n警告: %s と %s のデファインネームがどちらも %s になります。"
                   "後のほうの値が有効になります。")
OTHER_CODE = ("\n警告: %s は、ほかの文字コードで書かれたファイル名のようです。"
              "そのとおりなら %s を指定してください。")
DEPFILE_NOT_WRITTEN = "\n%s 依存ファイルに書き込めませんでした。"
NAME_NEEDS_UTF8 = ("\n%s この名前はANSIコードページでは依存ファイルに書けません。"
                   "--depfile-charset=utf-8 なら書けます。")

USAGE_TEXTS = [
    "\nBrelvantor ver 1.0",
    "\nuse:Brelvantor listfile outfile ofsfile [size]",
    "\n",
    "\n説明：",
    "\n \t連結するファイルを指定サイズ(size)の倍数に拡張しながら",
    "\n\tリスト(listfile)順に連結したファイル(outfile)を出力します。",
    "\n \t連結情報はテキスト(ofsfile)に出力されます。",
    "\n",
    "\nlistfile:リスト（内容は下記参照）。",
    "\noutfile:出力ファイル。",
    "\nofsfile:連結情報ファイル。",
    "\nsize:単位にするサイズ（省略時は2048byte）。",
    "\n",
    "\n注意事項",
    "\n\t※アライメントについては考慮してない。",
    "\n\t※size=2048byte時、ファイルは1000byte⇒2048byte、3000byte⇒4096byte。",
    "\n\t※全角フォルダー名やファイル名に対応していません。sjisならなんとか。",
    "\n\t※4Gbyte以上のファイルは無理かも。",
    "\n",
    "\n listfileの例",
    "\nsample001.bin",
    "\n.",
    "\nsample100.bin",
    "\n",
]
USAGE = "".join(USAGE_TEXTS).encode("cp932")
USAGE_UTF8 = "".join(USAGE_TEXTS).encode("utf-8")

# Markers for what a case lays out besides plain files.
DIR = "folder"
FIFO = "fifo"
# In a case's `new`: the file is expected to be gone afterwards.
GONE = "gone"


class Symlink:
    def __init__(self, target):
        self.target = target


class HardLink:
    def __init__(self, target):
        self.target = target


class Typed:
    """An argument as the characters a Windows user types, which need not
    all have a form in Shift-JIS; only Windows cases take one."""

    def __init__(self, text):
        self.text = text


class Computed:
    """A file whose bytes depend on where the case runs: `make(folder,
    runner)` gives them, `folder` being the case's folder as the program sees
    it (a Windows path under Wine)."""

    def __init__(self, make):
        self.make = make


class Sparse:
    """A file of `size` zero bytes that takes no room on disk. Files this
    large are compared by size only."""

    def __init__(self, size):
        self.size = size


LARGE = 64 * 1024 * 1024


def sjis(text):
    return text.encode("cp932")


# The console's code in the two locales the native cases run in.
SJIS = "cp932"
UTF8 = "utf-8"


def say(template, value=None, code=SJIS):
    """One console text with its %s (bytes) or %ld (number) filled in."""
    out = template.encode(code)
    if value is None:
        return out
    if isinstance(value, int):
        return out.replace(b"%ld", str(value).encode())
    return out.replace(b"%s", value)


def opening(list_arg, image_arg, header_arg, base=2048, code=SJIS):
    return (say(LIST_OPENED, list_arg, code) + say(IMAGE_OPENED, image_arg, code)
            + say(HEADER_OPENED, header_arg, code) + say(BASE_SIZE, base, code))


def pattern(length, seed=1):
    """Member bytes that are never mistaken for padding or for each other."""
    return bytes((i * 131 + seed * 7 + (i >> 8)) % 251 + 1 for i in range(length))


# What most cases run on: the worked example's members and file names.
A = pattern(1000, 1)
B = pattern(3000, 2)
LIST = b"list.txt"
OUT = b"out.bin"
HDR = b"pack.h"
RUN = [LIST, OUT, HDR]


def collides(earlier_label, member, define, code=SJIS):
    """The warning for a member whose define name an earlier one has."""
    out = DEFINE_COLLIDES.encode(code)
    for value in (earlier_label, member, define):
        out = out.replace(b"%s", value, 1)
    return out


def other_code(member, option, code=SJIS):
    """The warning for a name that looks written in the other code."""
    return OTHER_CODE.encode(code).replace(b"%s", member, 1).replace(
        b"%s", option, 1)


def opened(*names, code=SJIS):
    """The console lines of members opened in turn."""
    return b"".join(say(MEMBER_OPENED, n, code) for n in names)


def units(size, base):
    return (size + base - 1) // base


def padded(data, base):
    return data + bytes(units(len(data), base) * base - len(data))


def signed32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def header_prologue(label, stem, base):
    return (b"//\n//\t" + label + b"\n//\n#if !defined(INCLUDE_" + stem + b")\n#define\tINCLUDE_"
            + stem + b"\n#define\tBASESIZE_" + stem + b"\t(" + str(signed32(base)).encode()
            + b")\n\n")


def header_entry(stem, label, define, offset, count, size):
    return (b"//\t" + label + b"\n"
            + b"#define\tOFFSET_" + define + b"\t(BASESIZE_" + stem + b"*%d)\n" % offset
            + b"#define\tSECTERSIZE_" + define + b"\t(BASESIZE_" + stem + b"*%d)\n" % count
            + b"#define\tTRUESIZE_" + define + b"\t(%d)\n\n" % size)


def header_epilogue(stem):
    return b"#endif\t// INCLUDE_" + stem + b"\n\n"


def crlf(text):
    return text.replace(b"\n", b"\r\n")


def packed(header_label, stem, base, members, closed=True):
    """The image and the header (on disk, CR LF) for members given as
    (label, define name, bytes)."""
    image = b""
    header = header_prologue(header_label, stem, base)
    offset = 0
    for label, define, data in members:
        count = units(len(data), base)
        header += header_entry(stem, label, define, offset, count, len(data))
        image += padded(data, base)
        offset += count
    if closed:
        header += header_epilogue(stem)
    return image, crlf(header)


class Case:
    """One run of the tool: what lies in the folder before, the arguments,
    and everything expected after. `new` holds the files the run creates or
    changes; every other file must be as it was, and no other file may
    appear. The native build runs it under LC_ALL=C, or under LC_ALL=C.UTF-8
    when `utf8` is set; such a case is for the native build only, since the
    Windows build speaks Shift-JIS always.

    Where what is expected depends on where the run was stopped (a pipe
    that closes under it), `out` and `new` may be functions of the console
    bytes the run printed. `companion`, given the folder, starts a process
    that runs beside the tool (the reader of a FIFO). With `console_gone`
    the tool's standard output is a pipe whose reader has already gone.
    `env` adds variables to the environment the tool starts in. `check`,
    given the folder afterwards, returns what else it found wrong (times and
    permission bits, which the snapshot leaves out)."""

    def __init__(self, name, args, out, status, files=None, new=None, stdin=b"",
                 native_only=False, windows_only=False, prepare=None, wrap=None,
                 companion=None, console_gone=False, utf8=False, env=None, check=None,
                 code_pages=None):
        self.name = name
        self.args = args
        self.out = out
        self.status = status
        self.files = files or {}
        self.new = new or {}
        self.stdin = stdin
        self.native_only = native_only
        self.windows_only = windows_only
        self.prepare = prepare
        self.wrap = wrap
        self.companion = companion
        self.console_gone = console_gone
        self.utf8 = utf8
        self.native_only = native_only or utf8
        self.env = env or {}
        self.check = check
        # Windows' ANSI code pages the case runs under (all when None).
        self.code_pages = code_pages


# Wine takes its ANSI code page from the process's locale: Japanese gives
# 932, English 1252, and a locale Windows has no ANSI code page for (Hindi)
# UTF-8. Each is a UTF-8 locale, so the Linux side names files in UTF-8
# under all three.
CODE_PAGE_LOCALES = {932: "ja_JP.UTF-8", 1252: "en_US.UTF-8", 65001: "hi_IN.UTF-8"}


class Runner:
    def __init__(self, program, launcher, code_page=932, probe=None):
        self.program = os.path.abspath(program)
        self.launcher = shlex.split(launcher) if launcher else []
        self.windows = program.lower().endswith(".exe")
        self.code_page = code_page
        self.probe = os.path.abspath(probe) if probe else None
        self.environment = dict(os.environ)
        for variable in [name for name in self.environment if name.startswith("LC_")]:
            del self.environment[variable]
        self.environment["LC_ALL"] = "C"
        if self.windows:
            locale = CODE_PAGE_LOCALES[code_page]
            self.environment.update(LANG=locale, LC_ALL=locale)
            self.environment.setdefault("WINEDEBUG", "-all")

    def disk_name(self, name):
        if isinstance(name, Typed):
            return name.text.replace("\\", "/").encode("utf-8")
        if not self.windows:
            return name
        return name.decode("cp932").replace("\\", "/").encode("utf-8")

    def argument(self, name):
        if isinstance(name, Typed):
            return name.text.encode("utf-8")
        if not self.windows or name.startswith(b"/"):
            return name
        return name.decode("cp932").encode("utf-8")

    def program_folder(self, root):
        """The case's folder as the program sees it: under Wine, the Unix root
        is drive Z: and the separator a backslash."""
        if not self.windows:
            return root
        return b"Z:" + root.replace(b"/", b"\\")

    def console(self, text):
        return crlf(text) if self.windows else text

    def lay_out(self, root, files):
        for name, content in files.items():
            path = os.path.join(root, self.disk_name(name))
            parent = os.path.dirname(path)
            if parent:
                os.makedirs(parent, exist_ok=True)
            if content is DIR:
                os.makedirs(path, exist_ok=True)
            elif content is FIFO:
                os.mkfifo(path)
            elif isinstance(content, Symlink):
                os.symlink(self.disk_name(content.target), path)
            elif isinstance(content, HardLink):
                os.link(os.path.join(root, self.disk_name(content.target)), path)
            elif isinstance(content, Sparse):
                with open(path, "wb") as f:
                    f.truncate(content.size)
            else:
                with open(path, "wb") as f:
                    f.write(content)

    @staticmethod
    def snapshot(root):
        found = {}
        for folder, dirs, names in os.walk(root):
            for name in dirs + names:
                path = os.path.join(folder, name)
                key = os.path.relpath(path, root)
                mode = os.lstat(path).st_mode
                if stat.S_ISLNK(mode):
                    found[key] = ("link", os.readlink(path))
                elif stat.S_ISDIR(mode):
                    found[key] = DIR
                elif stat.S_ISFIFO(mode):
                    found[key] = FIFO
                elif os.lstat(path).st_size > LARGE:
                    found[key] = ("large", os.lstat(path).st_size)
                else:
                    with open(path, "rb") as f:
                        found[key] = f.read()
        return found

    def expected_tree(self, case, new, root):
        tree = {}
        for name, content in list(case.files.items()) + list(new.items()):
            key = self.disk_name(name)
            parts = key.split(b"/")
            for i in range(1, len(parts)):
                tree.setdefault(b"/".join(parts[:i]), DIR)
            if isinstance(content, Symlink):
                content = ("link", self.disk_name(content.target))
            elif isinstance(content, HardLink):
                content = case.files[content.target]
            elif isinstance(content, Sparse):
                content = ("large", content.size)
            elif isinstance(content, Computed):
                content = content.make(self.program_folder(root), self)
            elif content is GONE:
                tree.pop(key, None)
                continue
            tree[key] = content
        return tree

    def applies(self, case):
        if case.code_pages is not None and self.windows and self.code_page not in case.code_pages:
            return False
        return not ((case.native_only and self.windows) or (case.windows_only and not self.windows))

    def run(self, case):
        """Runs one case and returns what went wrong, an empty list if nothing."""
        with tempfile.TemporaryDirectory(prefix="brelvantor-e2e-") as root:
            root = root.encode()
            self.lay_out(root, case.files)
            if case.prepare:
                case.prepare(root)
            command = self.launcher + [self.program] + [self.argument(a) for a in case.args]
            if case.wrap:
                command = case.wrap(command, root)
            problems = []
            companion = case.companion(root) if case.companion else None
            stdout, stderr, status = self.start(case, command, root, problems)
            if companion is not None:
                try:
                    companion.wait(timeout=CASE_SECONDS)
                except subprocess.TimeoutExpired:
                    companion.kill()
                    companion.wait()
                    problems.append("the companion process did not end")
            if status != case.status:
                problems.append("status %d, expected %d" % (status, case.status))
            expected_out = self.console(case.out(stdout) if callable(case.out) else case.out)
            if stdout != expected_out:
                problems.append("console differs:\n  got      %r\n  expected %r"
                                % (stdout, expected_out))
            tree = self.snapshot(root)
            new = case.new(stdout) if callable(case.new) else case.new
            expected = self.expected_tree(case, new, root)
            for key in sorted(set(tree) | set(expected)):
                if key not in tree:
                    problems.append("missing afterwards: %r" % key)
                elif key not in expected:
                    problems.append("unexpected afterwards: %r" % key)
                elif tree[key] != expected[key]:
                    problems.append("differs afterwards: %r (%s)" % (key, first_difference(
                        tree[key], expected[key])))
            if case.check:
                problems += case.check(root)
            if problems and stderr:
                problems.append("stderr: %r" % stderr[-2000:])
            return problems

    def start(self, case, command, root, problems):
        """Runs the command in its own process group, so that a run that
        hangs is stopped with everything it started; returns its console
        bytes, standard error and status."""
        environment = dict(self.environment)
        if case.utf8:
            environment["LC_ALL"] = "C.UTF-8"
        environment.pop("BRELVANTOR_DEPFILE", None)
        environment.update(case.env)
        # A console whose reader has gone is a pipe with its reading end
        # closed. Cases run side by side, and a process another thread starts
        # holds every descriptor until it has started its program: the
        # reading end would live on in it, and the tool's first writes would
        # succeed. So no other case starts between the pipe and this start.
        with SPAWNING:
            stdout = subprocess.PIPE
            gone_end = None
            if case.console_gone:
                reader, gone_end = os.pipe()
                os.close(reader)
                stdout = gone_end
            process = subprocess.Popen(command, cwd=root, stdin=subprocess.PIPE, stdout=stdout,
                                       stderr=subprocess.PIPE, env=environment,
                                       start_new_session=True)
        if gone_end is not None:
            os.close(gone_end)
        try:
            out, err = process.communicate(case.stdin, timeout=CASE_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            out, err = process.communicate()
            problems.append("stopped after %d s" % CASE_SECONDS)
        return out or b"", err or b"", process.returncode

    def run_all(self, cases, jobs):
        """Runs the cases side by side (each in its own folder) and reports
        them in order; returns whether all passed."""
        chosen = [case for case in cases if self.applies(case)]
        skipped = len(cases) - len(chosen)
        if self.windows:
            # Wine sets up its prefix on the first start; let that happen once,
            # before the cases start side by side.
            subprocess.run(self.launcher + [self.program], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=self.environment, timeout=600)
            if not self.code_page_taken():
                return False
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            outcomes = list(pool.map(self.run, chosen))
        failed = 0
        for case, problems in zip(chosen, outcomes):
            print("%s %s" % ("FAIL" if problems else "ok  ", case.name))
            for problem in problems:
                print("  " + problem)
            failed += bool(problems)
        print("%d passed, %d failed, %d skipped" % (len(chosen) - failed, failed, skipped))
        return failed == 0 and len(chosen) > 0


    def code_page_taken(self):
        """Whether the cases really run in the code page asked for: a locale
        Wine can't have falls back to 1252 without a word."""
        if self.probe is None:
            return True
        found = subprocess.run(self.launcher + [self.probe], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=self.environment, timeout=600)
        pages = found.stdout.split()
        if found.returncode != 0 or not pages or int(pages[0]) != self.code_page:
            print("FAIL the ANSI code page is %r, not %d (locale %s)"
                  % (found.stdout, self.code_page, self.environment["LC_ALL"]))
            return False
        print("-- ANSI code page %d" % self.code_page)
        return True


def first_difference(got, expected):
    if not isinstance(got, bytes) or not isinstance(expected, bytes):
        return "got %r, expected %r" % (got, expected)
    for i, (a, b) in enumerate(zip(got, expected)):
        if a != b:
            return "first difference at byte %d of %d/%d: got %r, expected %r" % (
                i, len(got), len(expected), got[i:i + 40], expected[i:i + 40])
    return "length %d, expected %d" % (len(got), len(expected))
