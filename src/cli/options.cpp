/*
 * Turns the command line into a PackerOptions. ReadPackerOptions clears the result, hands each
 * leading option to ReadOption, which may also use up the argument after it, and then takes three
 * or four positional arguments from where the options stopped. The positional fields point into
 * argv instead of copying it, so argv must outlive the options. A wrong argument ends the process
 * from inside the parse, so a caller that gets control back has a complete result.
 */
#include "cli/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/usage_screen.h"
#include "pack/console_texts.h"
#include "pack/option_value.h"
#include "platform/console.h"

namespace {

// Laid out by hand, each text above its bytes: clang-format would fold the
// long strings of the table into one another.
// clang-format off
const ConsoleText kOptionLines[] = {
    {"\n", "\n"},
    {"\nオプション（listfileより前に置きます）：",
     "\n\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x81\x69listfile\x82\xe6\x82\xe8\x91\x4f\x82\xc9\x92\x75\x82\xab\x82\xdc\x82\xb7\x81\x6a\x81\x46"},
    {"\n -q, --quiet                 警告と失敗したときのメッセージだけを表示します。",
     "\n -q, --quiet                 \x8c\x78\x8d\x90\x82\xc6\x8e\xb8\x94\x73\x82\xb5\x82\xbd\x82\xc6\x82\xab\x82\xcc\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x82\xbe\x82\xaf\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x81\x42"},
    {"\n --charset=shift-jis|utf-8   リストに書いたファイル名の文字コード。",
     "\n --charset=shift-jis|utf-8   \x83\x8a\x83\x58\x83\x67\x82\xc9\x8f\x91\x82\xa2\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xcc\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x81\x42"},
    {"\n                             省略時はLinuxではロケールどおり、Windowsではshift-jis。",
     "\n                             \x8f\xc8\x97\xaa\x8e\x9e\x82\xcdLinux\x82\xc5\x82\xcd\x83\x8d\x83\x50\x81\x5b\x83\x8b\x82\xc7\x82\xa8\x82\xe8\x81\x41Windows\x82\xc5\x82\xcdshift-jis\x81\x42"},
    {"\n --define-names=file|path    デファインネームをファイル名から作るか（省略時）、",
     "\n --define-names=file|path    \x83\x66\x83\x74\x83\x40\x83\x43\x83\x93\x83\x6c\x81\x5b\x83\x80\x82\xf0\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xa9\x82\xe7\x8d\xec\x82\xe9\x82\xa9\x81\x69\x8f\xc8\x97\xaa\x8e\x9e\x81\x6a\x81\x41"},
    {"\n                             フォルダーを含むパスから作るか。",
     "\n                             \x83\x74\x83\x48\x83\x8b\x83\x5f\x81\x5b\x82\xf0\x8a\xdc\x82\xde\x83\x70\x83\x58\x82\xa9\x82\xe7\x8d\xec\x82\xe9\x82\xa9\x81\x42"},
    {"\n --depfile=FILE              依存ファイル（Makeの書式）を出力します。",
     "\n --depfile=FILE              \x88\xcb\x91\xb6\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x69Make\x82\xcc\x8f\x91\x8e\xae\x81\x6a\x82\xf0\x8f\x6f\x97\xcd\x82\xb5\x82\xdc\x82\xb7\x81\x42"},
    {"\n                             環境変数BRELVANTOR_DEPFILEより優先します。",
     "\n                             \x8a\xc2\x8b\xab\x95\xcf\x90\x94"
     "BRELVANTOR_DEPFILE\x82\xe6\x82\xe8\x97\x44\x90\xe6\x82\xb5\x82\xdc\x82\xb7\x81\x42"},
    {"\n --depfile-charset=utf-8|ansi", "\n --depfile-charset=utf-8|ansi"},
    {"\n                             依存ファイルに書く名前の文字コード（Windows）。",
     "\n                             \x88\xcb\x91\xb6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xad\x96\xbc\x91\x4f\x82\xcc\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x81\x69Windows\x81\x6a\x81\x42"},
    {"\n                             省略時はutf-8、GNU MakeにはANSIコードページのansi。",
     "\n                             \x8f\xc8\x97\xaa\x8e\x9e\x82\xcdutf-8\x81\x41GNU Make\x82\xc9\x82\xcd"
     "ANSI\x83\x52\x81\x5b\x83\x68\x83\x79\x81\x5b\x83\x57\x82\xcc"
     "ansi\x81\x42"},
    {"\n --manifest=FILE             各ファイルのSHA-256と配置をJSONのマニフェストに出力します。",
     "\n --manifest=FILE             \x8a\x65\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xccSHA-256\x82\xc6\x94\x7a\x92\x75\x82\xf0JSON\x82\xcc\x83\x7d\x83\x6a\x83\x74\x83\x46\x83\x58\x83\x67\x82\xc9\x8f\x6f\x97\xcd\x82\xb5\x82\xdc\x82\xb7\x81\x42"},
    {"\n --share-identical           前のファイルと同じ内容のファイルは書かず、そのブロックを共有します。",
     "\n --share-identical           \x91\x4f\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc6\x93\xaf\x82\xb6\x93\xe0\x97\x65\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8f\x91\x82\xa9\x82\xb8\x81\x41\x82\xbb\x82\xcc\x83\x75\x83\x8d\x83\x62\x83\x4e\x82\xf0\x8b\xa4\x97\x4c\x82\xb5\x82\xdc\x82\xb7\x81\x42"},
    {"\n -C DIR, --directory=DIR     連結するファイルをフォルダー(DIR)から開きます。",
     "\n -C DIR, --directory=DIR     \x98\x41\x8c\x8b\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x74\x83\x48\x83\x8b\x83\x5f\x81\x5b(DIR)\x82\xa9\x82\xe7\x8a\x4a\x82\xab\x82\xdc\x82\xb7\x81\x42"},
    {"\n --atomic                    出力ファイルを一時ファイルに書き、",
     "\n --atomic                    \x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x88\xea\x8e\x9e\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x81\x41"},
    {"\n                             すべて成功したときだけ元のファイルと置き換えます。",
     "\n                             \x82\xb7\x82\xd7\x82\xc4\x90\xac\x8c\xf7\x82\xb5\x82\xbd\x82\xc6\x82\xab\x82\xbe\x82\xaf\x8c\xb3\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc6\x92\x75\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb7\x81\x42"},
    {"\n --help                      この説明を表示します。",
     "\n --help                      \x82\xb1\x82\xcc\x90\xe0\x96\xbe\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x81\x42"},
    {"\n --version                   バージョンを表示します。",
     "\n --version                   \x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x81\x42"},
    {"\n --                          オプションの終わり。",
     "\n --                          \x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82\xcc\x8f\x49\x82\xed\x82\xe8\x81\x42"},
    {"\n", "\n"},
};
// clang-format on

[[noreturn]] void ShowHelp() {
  PrintUsageScreen();
  // Each text starts a new line instead of ending one, so the table's last entry, a lone newline,
  // is what finishes the output.
  for (const ConsoleText& line : kOptionLines) ConsolePrint("%s", Localized(line));
  exit(0);
}

[[noreturn]] void ShowVersion() {
  ConsolePrint("Brelvantor %s\n", BRELVANTOR_VERSION);
  exit(0);
}

// Takes the option at argv[*at], moving *at past any separate value.
void ReadOption(int argc, char** argv, int* at, PackerOptions* options) {
  // Kept before OptionValue can move *at, so that a failure message shows the option as typed and
  // not the separate value after it.
  const char* argument = argv[*at];
  // Acts as soon as it is reached: arguments after it are not looked at, but a bad option before
  // it fails first.
  if (strcmp(argument, "--help") == 0) ShowHelp();
  if (strcmp(argument, "--version") == 0) ShowVersion();
  if (strcmp(argument, "-q") == 0 || strcmp(argument, "--quiet") == 0) {
    options->quiet = true;
    return;
  }
  if (strcmp(argument, "--atomic") == 0) {
    options->atomic = true;
    return;
  }
  if (strcmp(argument, "--share-identical") == 0) {
    options->share_identical = true;
    return;
  }
  // A null result means the argument is not this option, and the next test gets its turn. The last
  // parameter is the short form, null where there is none.
  if (const char* value = OptionValue(argc, argv, at, "--charset", nullptr)) {
    if (!NameCodeFromCharset(value, &options->name_code)) {
      ConsoleFailPath(Localized(kOptionValueWrong), argument);
    }
    // Marks `name_code` as chosen; without this the field holds only the zero it started with.
    options->name_code_given = true;
    return;
  }
  if (const char* value = OptionValue(argc, argv, at, "--define-names", nullptr)) {
    if (strcmp(value, "file") == 0) {
      // Set even though it is the default, because a repeated option's last value wins: path
      // followed by file must end as file.
      options->define_names = DefineNamesFrom::kFileName;
    } else if (strcmp(value, "path") == 0) {
      options->define_names = DefineNamesFrom::kPath;
    } else {
      ConsoleFailPath(Localized(kOptionValueWrong), argument);
    }
    return;
  }
  if (const char* value = OptionValue(argc, argv, at, "--depfile", nullptr)) {
    // Null stands for an option that was not given, so an empty value can't be passed on as a real
    // path and is refused here.
    if (value[0] == '\0') ConsoleFailPath(Localized(kOptionValueWrong), argument);
    options->depfile = value;
    return;
  }
  if (const char* value = OptionValue(argc, argv, at, "--manifest", nullptr)) {
    if (value[0] == '\0') ConsoleFailPath(Localized(kOptionValueWrong), argument);
    options->manifest = value;
    return;
  }
  // `--depfile`, a prefix of this name, is tried earlier, so the chain relies on OptionValue
  // matching whole names.
  if (const char* value = OptionValue(argc, argv, at, "--depfile-charset", nullptr)) {
    if (strcmp(value, "utf-8") == 0) {
      options->depfile_charset = DependencyCharset::kUtf8;
    } else if (strcmp(value, "ansi") == 0) {
      options->depfile_charset = DependencyCharset::kAnsi;
    } else {
      ConsoleFailPath(Localized(kOptionValueWrong), argument);
    }
    return;
  }
  if (const char* value = OptionValue(argc, argv, at, "--directory", "-C")) {
    // An empty folder is refused, not taken for the current one; leaving the option out gives
    // that.
    if (value[0] == '\0') ConsoleFailPath(Localized(kOptionValueWrong), argument);
    options->directory = value;
    return;
  }
  // Reached when no test above returned. The flags are compared whole, so `-qx` and `--quiet=1`
  // end up here.
  ConsoleFailPath(Localized(kOptionUnknown), argument);
}

}  // namespace

// Matches exactly, case included: "UTF-8" gives false. On false `*code` is left as it was.
bool NameCodeFromCharset(const char* value, NameCode* code) {
  if (strcmp(value, "shift-jis") == 0) {
    *code = NameCode::kShiftJis;
    return true;
  }
  if (strcmp(value, "utf-8") == 0) {
    *code = NameCode::kUtf8;
    return true;
  }
  return false;
}

void ReadPackerOptions(int argc, char** argv, PackerOptions* options) {
  *options = PackerOptions{};
  if (argc < 2) ShowUsageScreen(0);
  int at = 1;
  // A lone "-" is a name, as it is to most tools.
  for (; at < argc && argv[at][0] == '-' && argv[at][1] != '\0'; ++at) {
    if (strcmp(argv[at], "--") == 0) {
      // The break skips the loop's own increment, so `--` is stepped over here. After it a name
      // may start with a dash: in `-- -x img hdr` the list is `-x`.
      ++at;
      break;
    }
    // Must leave `at` on the last argument it used, since the loop then steps to the next. For
    // `pack -C src list img hdr`, `at` goes from 1 to 2 here and to 3 in the loop, which leaves 6
    // - 3 = 3 positional arguments.
    ReadOption(argc, argv, &at, options);
  }
  int positional = argc - at;
  // A build step that names too few or too many files must fail its build.
  if (positional < 3 || positional > 4) ShowUsageScreen(1);
  // These reads rely on ShowUsageScreen not returning: with fewer than three arguments left,
  // argv[at + 2] would not be one of them.
  options->list_path = argv[at];
  options->image_path = argv[at + 1];
  options->header_path = argv[at + 2];
  options->size_argument = positional == 4 ? argv[at + 3] : nullptr;
}
