#include "pack/name_derivation.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <map>
#include <string>

#include "pack/name_buffer.h"

namespace {

using std::string;

const NameCode kSjis = NameCode::kShiftJis;
const NameCode kUtf8 = NameCode::kUtf8;

// The derivations' results, each through a buffer of its own.
string FileNameOf(const char* path, NameCode code) {
  char file_name[kNameBufferBytes];
  return GetFileName(path, code, file_name);
}

string DefineNameOf(const char* name, NameCode code) {
  char define_name[kNameBufferBytes];
  return GetDefineName(name, code, define_name);
}

string MemberDefineNameOf(const char* name, NameCode code, DefineNamesFrom from) {
  char define_name[kNameBufferBytes];
  return GetMemberDefineName(name, code, from, define_name);
}

TEST(NameDerivation, LeadBytesAreTheTwoShiftJisRanges) {
  // Each edge of the two ranges, from both sides, and ASCII's marks.
  const struct {
    unsigned char byte;
    bool lead;
  } cases[] = {
      {0x00, false}, {0x2E, false}, {0x2F, false}, {0x5C, false}, {0x7F, false},
      {0x80, false}, {0x81, true},  {0x82, true},  {0x9E, true},  {0x9F, true},
      {0xA0, false}, {0xA1, false}, {0xDE, false}, {0xDF, false}, {0xE0, true},
      {0xE1, true},  {0xFB, true},  {0xFC, true},  {0xFD, false}, {0xFF, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSjisLeadByte(c.byte), c.lead) << int{c.byte};
}

struct NameCase {
  const char* what;
  NameCode code;
  string input;
  string output;
};

// Shift-JIS bytes of the names the cases use.
#define HYO "\x95\x5c"                    // 表, trail byte 0x5C
#define KYARA "\x83\x4c\x83\x83\x83\x89"  // キャラ, trail bytes 0x83 and 0x89 in the lead range
#define VOICE "\x83\x7b\x83\x43\x83\x58"  // ボイス
#define N_SJIS "\x82\xf1"                 // ん, trail byte 0xF1 in the lead range
#define JOUHOU "\x8f\xee\x95\xf1"         // 情報
#define A_UTF8 "\xe3\x81\x82"             // あ
#define DATA_UTF8 "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf"  // データ

const NameCase kFileNameCases[] = {
    {"both marks count", kSjis, "dir\\sub/a.b.c", "a.b.c"},
    {"no mark", kSjis, "a.bin", "a.bin"},
    {"trailing mark", kSjis, "dir\\", ""},
    {"empty path", kSjis, "", ""},
    {"backslash in the first byte", kSjis, "\\a.bin", "a.bin"},
    {"slash in the first byte", kSjis, "/a.bin", "a.bin"},
    {"trail byte 0x5C is no mark", kSjis, HYO "\\x.bin", "x.bin"},
    {"file name ending in a trail byte 0x5C", kSjis, HYO ".bin", HYO ".bin"},
    {"folder after a trail byte in the lead range", kSjis, KYARA "\\" VOICE ".wav", VOICE ".wav"},
    {"backslash after ャ, whose trail byte is 0x83", kSjis, "\x83\x83\\x.bin", "x.bin"},
    {"mark after a single-byte kana", kSjis, "\xb1\\x.bin", "x.bin"},
    {"lead byte before the end of the name", kSjis, "d/x\x83", "x\x83"},
    {"a lead byte takes the backslash after it as its second byte", kSjis, "d/\x83\\x", "\x83\\x"},
    // 0x2F can't be a second byte: the file system takes it for a folder
    // mark whatever comes before it, and so must the name rules.
    {"a lead byte before a slash stands alone", kSjis, "d/a\x81/b", "b"},
    {"a lead byte before a tab or a blank stands alone", kSjis, "\x81 \x81\t\\b", "b"},
    {"UTF-8: every slash is a mark", kUtf8, A_UTF8 "/x.bin", "x.bin"},
    {"UTF-8: every backslash is a mark", kUtf8, DATA_UTF8 "\\" A_UTF8 ".bin", A_UTF8 ".bin"},
    {"UTF-8: Shift-JIS bytes get no lead-byte rule", kUtf8, HYO "\\x.bin", "x.bin"},
};

const NameCase kDefineNameCases[] = {
    {"every full stop", kSjis, "a.b.c", "a_b_c"},
    {"ordinary", kSjis, "a.bin", "a_bin"},
    {"empty", kSjis, "", ""},
    {"leading full stop", kSjis, ".hidden", "_hidden"},
    {"letters, digits and underscores stay", kSjis, "My_Data2.BIN", "My_Data2_BIN"},
    {"hyphen", kSjis, "my-data.bin", "my_data_bin"},
    {"plus", kSjis, "c++.txt", "c___txt"},
    {"parentheses", kSjis, "f(1).bin", "f_1__bin"},
    {"at sign and dollar", kSjis, "a@b$c", "a_b_c"},
    {"leading digit stays, the prefix comes before it", kSjis, "1st.bin", "1st_bin"},
    {"blank, control bytes and DEL", kSjis, "a b\x1a\r\x7f", "a_b___"},
    {"full stop after a trail byte 0x5C", kSjis, HYO ".bin", HYO "_bin"},
    {"full stop after a trail byte in the lead range", kSjis, KYARA ".bin", KYARA "_bin"},
    {"ん.dat", kSjis, N_SJIS ".dat", N_SJIS "_dat"},
    {"full stop after 報", kSjis, JOUHOU ".h", JOUHOU "_h"},
    {"ASCII trail bytes are kept", kSjis, "\x83\x40\x83\x5c\x83\x7e-", "\x83\x40\x83\x5c\x83\x7e_"},
    {"single-byte kana are kept, single bytes of no character are not", kSjis,
     "\xb1\xdf\x80\xa0\xfd\xfe\xff.x", "\xb1\xdf______x"},
    {"a lone lead byte at the end of the name", kSjis, "a-\x83", "a__"},
    {"a lead byte before a byte that can't be a second byte stands alone", kSjis, "\x83.-", "___"},
    {"a lead byte takes any byte that can be a second byte; an unmapped pair is two marks", kSjis,
     "\x83\x40\x83\xfc.", "\x83\x40___"},
    {"a pair no row of code page 932 holds", kSjis, "\x85\x40\xa0", "___"},
    {"user-defined characters map to private use", kSjis, "\xf0\x40\xf9\xfc", "__"},
    {"UTF-8: multibyte characters are kept", kUtf8, A_UTF8 ".bin", A_UTF8 "_bin"},
    {"UTF-8: Shift-JIS bytes are no UTF-8", kUtf8, "\x83\x83.-", "____"},
    {"UTF-8: a character cut short", kUtf8, "\xe3\x81.", "___"},
    {"UTF-8: overlong forms, surrogates and beyond U+10FFFF", kUtf8,
     "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80", "____________"},
    {"UTF-8: a lead byte without its continuation", kUtf8,
     "\xe3"
     "a\xc3",
     "_a_"},
};

TEST(NameDerivation, FileNameIsEverythingAfterTheLastMark) {
  for (const NameCase& c : kFileNameCases) {
    EXPECT_EQ(FileNameOf(c.input.c_str(), c.code), c.output) << c.what;
  }
}

TEST(NameDerivation, DefineNameMendsAsciiAndBytesOfNoCharacter) {
  for (const NameCase& c : kDefineNameCases) {
    EXPECT_EQ(DefineNameOf(c.input.c_str(), c.code), c.output) << c.what;
  }
}

TEST(NameDerivation, FileNameSearchesAndCopiesAtMost2048Bytes) {
  for (NameCode code : {kSjis, kUtf8}) {
    // The only mark is byte 101; the 2048 bytes after it are returned.
    string path = string(100, 'd') + "/" + string(2899, 'f');
    EXPECT_EQ(FileNameOf(path.c_str(), code), string(2048, 'f'));

    // A mark beyond the first 2048 bytes is not seen.
    string late = string(2100, 'd') + "/tail";
    EXPECT_EQ(FileNameOf(late.c_str(), code), string(2048, 'd'));
  }
  // A lead byte as the 2048th byte: the byte after it lies beyond the search
  // anyway, and the name is copied whole up to the limit.
  string lead_last = string(2047, 'd') + "\x83/x";
  EXPECT_EQ(FileNameOf(lead_last.c_str(), kSjis), string(2047, 'd') + "\x83");
  // ソ (0x83 0x5C) as the 2047th and 2048th bytes: its 0x5C is no mark.
  string kya_last = string(2046, 'd') + "\x83\x5c" + "x";
  EXPECT_EQ(FileNameOf(kya_last.c_str(), kSjis), string(2046, 'd') + "\x83\x5c");
}

// `text` from the code `from` into `to` by the iconv whose code page 932
// the compilers use, into `converted`; false where it isn't all text of
// `from` that `to` holds.
bool Convert(const string& text, const char* to, const char* from, string* converted) {
  iconv_t convert = iconv_open(to, from);
  char out[256];
  char* in_at = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* out_at = out;
  size_t out_left = sizeof out;
  size_t result = iconv(convert, &in_at, &in_left, &out_at, &out_left);
  iconv_close(convert);
  *converted = string(out, sizeof out - out_left);
  return result != static_cast<size_t>(-1) && in_left == 0;
}

// `text` in code page 932.
string Cp932(const string& text) {
  string converted;
  EXPECT_TRUE(Convert(text, "CP932", "UTF-8", &converted)) << text;
  return converted;
}

// Names of each class in both codes (written here in UTF-8): what either
// compiler refuses in an identifier becomes one underscore per character,
// letters of every script keep their characters.
const struct {
  const char* input;
  const char* output;
  bool in_cp932;  // whether code page 932 has these characters
} kCharacterClassCases[] = {
    {"「タイトル」.bin", "_タイトル__bin", true},
    {"会話、一.txt", "会話_一_txt", true},
    {"★ボス♪.bin", "_ボス__bin", true},
    {"※注意.txt", "_注意_txt", true},
    {"【BGM】.ogg", "_BGM__ogg", true},
    {"2×2.bin", "2_2_bin", true},
    {"\u3000.bin", "__bin", true},
    // An identifier character only since a later Unicode than the compilers'.
    {"キャラ・データ", "キャラ_データ", true},
    {"ｷｬﾗ・ﾃﾞｰﾀ", "ｷｬﾗ_ﾃﾞｰﾀ", true},
    {"ＡＢＣ１２３ａｂｃ", "ＡＢＣ１２３ａｂｃ", true},
    {"αβΩЖя漢字々〆ー", "αβΩЖя漢字々〆ー", true},
    {"①㈱゛゜", "____", true},
    {"©.txt", "__txt", false},
    {"¥.bin", "__bin", false},
    {"Crème brûlée", "Crème_brûlée", false},
    // Not in NFC, or able to leave it: combining marks, and a vowel jamo
    // that NFC would join to a leading consonant before it.
    {"e\u0301.bin", "e__bin", false},
    {"\u1100\u1161", "\u1100_", false},
    {"\u212b", "_", false},  // the angstrom sign, which NFC makes Å
    {"\U0001f600.png", "__png", false},
};

TEST(NameDerivation, DefineNameKeepsIdentifierCharactersOfEitherCode) {
  for (const auto& c : kCharacterClassCases) {
    EXPECT_EQ(DefineNameOf(c.input, kUtf8), c.output) << c.input;
    if (c.in_cp932) {
      EXPECT_EQ(DefineNameOf(Cp932(c.input).c_str(), kSjis), Cp932(c.output)) << c.input;
    }
  }
}

TEST(NameDerivation, OlderDefineNameMendsAsciiAlone) {
  char older[kNameBufferBytes];
  EXPECT_EQ(string(GetOlderDefineName("\xe2\x98\x85-a.bin", kUtf8, older)), "\xe2\x98\x85_a_bin");
  EXPECT_EQ(string(GetOlderDefineName("\x81\x9a.\x83", kSjis, older)), "\x81\x9a_\x83");
}

const struct {
  const char* what;
  NameCode code;
  string label;
  string text;
} kEscapeCases[] = {
    {"plain", kSjis, "a.bin", "a.bin"},
    {"control bytes, DEL and the percent sign", kSjis, "\x01\t\r\n\x1a\x1f\x7f%41 ",
     "%01%09%0D%0A%1A%1F%7F%2541 "},
    {"a trail byte that is a backslash or in the lead range stays", kSjis, HYO KYARA, HYO KYARA},
    {"single bytes of no character", kSjis, "\x80\xa0\xfd\xfe\xff\xb1", "%80%A0%FD%FE%FF\xb1"},
    {"an unmapped pair, both bytes", kSjis, "\x85\x5c", "%85%5C"},
    {"a lone lead byte, and the ASCII after it", kSjis, "\x83.\x83", "%83.%83"},
    {"a user-defined character maps, so it stays", kSjis, "\xf0\x40", "\xf0\x40"},
    {"UTF-8: characters stay", kUtf8, DATA_UTF8 "%", DATA_UTF8 "%25"},
    {"UTF-8: bytes of no character", kUtf8, "\xe3\x81.\xff\xc0\xaf", "%E3%81.%FF%C0%AF"},
    {"UTF-8: Shift-JIS bytes", kUtf8, HYO, "%95\\"},
};

TEST(NameDerivation, EscapedLabelsHoldOnlyTextOfTheirCode) {
  char text[kEscapedLabelBytes];
  char back[kNameBufferBytes];
  for (const auto& c : kEscapeCases) {
    size_t length = EscapeLabel(c.label.c_str(), c.code, text);
    EXPECT_EQ(string(text, length), c.text) << c.what;
    ASSERT_TRUE(UnescapeLabel(text, back)) << c.what;
    EXPECT_EQ(string(back), c.label) << c.what;
  }
  // Every byte escaped: three bytes each, and back.
  string worst(2048, '\x7f');
  EXPECT_EQ(EscapeLabel(worst.c_str(), kUtf8, text), 3 * worst.size());
  ASSERT_TRUE(UnescapeLabel(text, back));
  EXPECT_EQ(string(back), worst);
}

// The manifest's form: escaped as the header's comment lines escape it, then
// in UTF-8 whatever the names' code.
TEST(NameDerivation, ManifestNamesAreEscapedThenUtf8) {
  const struct {
    const char* what;
    NameCode code;
    string name;
    string text;
  } cases[] = {
      {"ASCII, a backslash and a percent sign", kSjis, "data\\a%.bin", "data\\a%25.bin"},
      {"a kanji whose second byte is a backslash", kSjis, HYO, "\xe8\xa1\xa8"},
      {"a halfwidth katakana", kSjis, "\xb1", "\xef\xbd\xb1"},
      {"bytes of no character and an unmapped pair", kSjis, "\x80\x85\x5c", "%80%85%5C"},
      {"a control byte", kSjis, "a\tb", "a%09b"},
      {"UTF-8 stays UTF-8", kUtf8, DATA_UTF8, DATA_UTF8},
      {"UTF-8: bytes of no character", kUtf8, "\xe3\x81.\xff", "%E3%81.%FF"},
  };
  char text[kEscapedLabelBytes];
  for (const auto& c : cases) {
    size_t length = EscapeNameAsUtf8(c.name.c_str(), c.code, text);
    EXPECT_EQ(string(text, length), c.text) << c.what;
  }
  // Every byte a character of three UTF-8 bytes: the longest there is fits.
  string widest(2048, '\xb1');
  EXPECT_EQ(EscapeNameAsUtf8(widest.c_str(), kSjis, text), 3 * widest.size());
}

// The manifest's escapes are the header's, byte for byte, wherever the
// characters left need no converting: every UTF-8 label, and ASCII.
TEST(NameDerivation, ManifestNamesEscapeWhatLabelsEscape) {
  char text[kEscapedLabelBytes];
  for (const auto& c : kEscapeCases) {
    bool ascii = true;
    for (char byte : c.text) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
    if (c.code != kUtf8 && !ascii) continue;
    size_t length = EscapeNameAsUtf8(c.label.c_str(), c.code, text);
    EXPECT_EQ(string(text, length), c.text) << c.what;
  }
}

// The UTF-8 form of the Shift-JIS bytes `pair`, or "" where code page 932
// maps them to nothing.
string Cp932PairAsUtf8(const string& pair) {
  string converted;
  return Convert(pair, "UTF-8", "CP932", &converted) ? converted : "";
}

uint32_t Utf8CodePoint(const string& text) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text.data());
  if (text.size() == 2) return (at[0] & 0x1Fu) << 6 | (at[1] & 0x3Fu);
  return (at[0] & 0x0Fu) << 12 | (at[1] & 0x3Fu) << 6 | (at[2] & 0x3Fu);
}

// Every pair of a lead and a trail byte, against the iconv whose table the
// compilers read: its character, or an escape of both bytes where it has
// none, and back from the character to the lower of the pairs that have it.
TEST(NameDerivation, EveryShiftJisPairIsCodePage932sCharacter) {
  char text[kEscapedLabelBytes];
  std::map<uint32_t, unsigned> first_pair;
  size_t mapped = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsSjisLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      string pair = {static_cast<char>(lead), static_cast<char>(trail)};
      string expected = Cp932PairAsUtf8(pair);
      EscapeNameAsUtf8(pair.c_str(), kSjis, text);
      if (expected.empty()) {
        char escaped[8];
        snprintf(escaped, sizeof escaped, "%%%02X%%%02X", lead, trail);
        EXPECT_EQ(string(text), escaped) << std::hex << lead << ' ' << trail;
        continue;
      }
      ++mapped;
      EXPECT_EQ(string(text), expected) << std::hex << lead << ' ' << trail;
      first_pair.emplace(Utf8CodePoint(expected), lead << 8 | trail);
    }
  }
  EXPECT_EQ(mapped, 9604u);
  for (const auto& entry : first_pair) {
    EXPECT_EQ(Cp932Form(entry.first), entry.second) << std::hex << entry.first;
  }
  EXPECT_EQ(Cp932Form(0xFF61), 0xA1u);
  EXPECT_EQ(Cp932Form(0xFF9F), 0xDFu);
  EXPECT_EQ(Cp932Form(0x00A9), 0u);  // ©, which code page 932 lacks
  EXPECT_EQ(Cp932Form(0x1F600), 0u);
}

TEST(NameDerivation, UnescapingTakesOnlyUpperCaseHexOtherThanZero) {
  char back[kNameBufferBytes];
  const struct {
    const char* text;
    const char* label;
  } cases[] = {
      {"%41%7e%7E", "A%7e~"}, {"50%", "50%"}, {"%4", "%4"},     {"%G1", "%G1"},
      {"%00a", "%00a"},       {"%%41", "%A"}, {"%2541", "%41"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(UnescapeLabel(c.text, back)) << c.text;
    EXPECT_EQ(string(back), c.label) << c.text;
  }
  // Longer than a name once decoded.
  string long_text = string(2048, 'x') + "%41";
  EXPECT_FALSE(UnescapeLabel(long_text.c_str(), back));
}

TEST(NameDerivation, DefineNameIsCutAt2048Bytes) {
  string name = string(2047, 'n') + ".bin";
  EXPECT_EQ(DefineNameOf(name.c_str(), kSjis), string(2047, 'n') + "_");
  // A lead byte as the 2048th byte is kept alone: its second byte is cut.
  // A lead byte as the 2048th byte: its second byte is cut, and alone it is
  // no character.
  string lead_last = string(2047, 'n') + "\x83.";
  EXPECT_EQ(DefineNameOf(lead_last.c_str(), kSjis), string(2047, 'n') + "_");
  // The same in UTF-8, for a character of three bytes cut after two.
  string cut = string(2046, 'n') + "\xe3\x81\x82";
  EXPECT_EQ(DefineNameOf(cut.c_str(), kUtf8), string(2046, 'n') + "__");
  // An odd number of bytes before a run of double-byte characters moves
  // the character boundaries: the walk from the first byte finds them.
  string shifted = "a" + string(1023 * 2, '\x83') + ".x";
  string expected = "a" + string(1023 * 2, '\x83') + "_";
  EXPECT_EQ(DefineNameOf(shifted.c_str(), kSjis), expected);
}

// A path on the command line may be far longer than a name (Windows takes
// 32,767 characters): its file name is after its last mark, not after the
// last one among its first 2048 bytes.
TEST(NameDerivation, APathsFileNameIsAfterItsLastMarkAtAnyLength) {
  char buffer[kNameBufferBytes];
  string folders;
  for (int i = 0; i < 20; ++i) folders += string(250, 'd') + "\\";
  for (NameCode code : {kSjis, kUtf8}) {
    EXPECT_EQ(string(GetFileNameOfPath((folders + "pack.h").c_str(), code, buffer)), "pack.h");
  }
  // A second byte 0x5C in the last folder is no mark, however far in.
  string sjis = folders + "\x95\x5c" + "x.h";
  EXPECT_EQ(string(GetFileNameOfPath(sjis.c_str(), kSjis, buffer)), "\x95\x5cx.h");
  EXPECT_EQ(string(GetFileNameOfPath("x.h", kSjis, buffer)), "x.h");
}

TEST(NameDerivation, ResultsDoNotLeakFromAnEarlierLongerCall) {
  char buffer[kNameBufferBytes];
  GetFileName("very/long-file-name.bin", kSjis, buffer);
  EXPECT_EQ(string(GetFileName("ab", kSjis, buffer)), "ab");
  GetDefineName("long.define.name", kSjis, buffer);
  EXPECT_EQ(string(GetDefineName("c", kSjis, buffer)), "c");
}

const NameCase kMemberPathCases[] = {
    {"a Windows list's folders", kSjis, "data\\a.bin", "data/a.bin"},
    {"folders in folders", kSjis, "sub\\dir\\b.dat", "sub/dir/b.dat"},
    {"slashes stay", kSjis, "sub/dir\\b.dat", "sub/dir/b.dat"},
    {"a leading backslash", kSjis, "\\a.bin", "/a.bin"},
    {"trail byte 0x5C is opened as its own byte", kSjis, HYO ".bin", HYO ".bin"},
    {"trail byte 0x5C before a folder mark", kSjis, HYO "\\x.bin", HYO "/x.bin"},
    {"folder after a trail byte in the lead range", kSjis, KYARA "\\" VOICE ".wav",
     KYARA "/" VOICE ".wav"},
    {"no folder", kSjis, "a.bin", "a.bin"},
    {"UTF-8: every backslash divides", kUtf8, DATA_UTF8 "\\" A_UTF8 ".bin",
     DATA_UTF8 "/" A_UTF8 ".bin"},
    {"UTF-8: Shift-JIS bytes get no lead-byte rule", kUtf8, HYO "\\x", "\x95//x"},
};

TEST(NameDerivation, MemberPathTurnsFolderMarksIntoSlashes) {
  char path[kNameBufferBytes];
  for (const NameCase& c : kMemberPathCases) {
    EXPECT_EQ(string(GetMemberPath(c.input.c_str(), c.code, path)), c.output) << c.what;
  }
  string longest(2048, '\\');
  EXPECT_EQ(string(GetMemberPath(longest.c_str(), kSjis, path)), string(2048, '/'));
}

const NameCase kInnerPathCases[] = {
    {"folders kept, marks made slashes", kSjis, "stage1\\bg/x.tim", "stage1/bg/x.tim"},
    {"'.' and '..' left out wherever they stand", kSjis, "./a/../b/./c/..", "a/b/c"},
    {"empty parts and a leading mark left out", kSjis, "//a\\\\b/", "a/b"},
    {"a drive left out", kSjis, "C:\\x\\y.bin", "x/y.bin"},
    {"a drive without a mark", kSjis, "d:..\\y.bin", "y.bin"},
    {"a colon later on is a byte of a name", kSjis, "ab:c/d", "ab:c/d"},
    {"names of dots are names", kSjis, ".../..x/x..", ".../..x/x.."},
    {"the 0x5C of a character divides nothing", kSjis, HYO "\\" HYO, HYO "/" HYO},
    {"UTF-8: the same bytes divide twice", kUtf8, HYO "\\" HYO, "\x95/\x95"},
    {"nothing left", kSjis, "./..//", ""},
};

TEST(NameDerivation, InnerPathLeavesOutWhatLeadsOutside) {
  char inner[kNameBufferBytes];
  for (const NameCase& c : kInnerPathCases) {
    EXPECT_EQ(string(GetInnerPath(c.input.c_str(), c.code, inner)), c.output) << c.what;
  }
  string longest = string(2047, 'a') + "/b";
  EXPECT_EQ(string(GetInnerPath(longest.c_str(), kSjis, inner)), string(2047, 'a'));
}

TEST(NameDerivation, MemberDefineNameFromTheFileNameOrThePath) {
  const DefineNamesFrom kFile = DefineNamesFrom::kFileName;
  const DefineNamesFrom kPath = DefineNamesFrom::kPath;
  EXPECT_EQ(MemberDefineNameOf("stage1/bg.tim", kSjis, kFile), "bg_tim");
  EXPECT_EQ(MemberDefineNameOf("stage1/bg.tim", kSjis, kPath), "stage1_bg_tim");
  EXPECT_EQ(MemberDefineNameOf("../C:/a-b\\c.d", kSjis, kPath), "C__a_b_c_d");
  EXPECT_EQ(MemberDefineNameOf(HYO "\\x.bin", kSjis, kPath), HYO "_x_bin");
}

TEST(NameDerivation, NamesThatLookWrittenInTheOtherCode) {
  const struct {
    const char* name;
    NameCode code;
    bool other;
  } cases[] = {
      {"a.bin", kSjis, false},
      {"a.bin", kUtf8, false},
      {A_UTF8 ".bin", kSjis, true},  // あ in UTF-8, read as Shift-JIS
      {A_UTF8 ".bin", kUtf8, false},
      {HYO "\\x.bin", kUtf8, true},  // 表 in Shift-JIS, read as UTF-8
      {HYO "\\x.bin", kSjis, false},
      {"k\x80.bin", kUtf8, false},      // neither code's text
      {"\xe3\x81.bin", kSjis, false},   // UTF-8 cut short
      {"u\x85\x40.bin", kUtf8, false},  // a pair code page 932 leaves unmapped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LooksOfOtherCode(c.name, c.code), c.other) << c.name;
  }
}

TEST(NameDerivationDeathTest, MissingInputEndsTheRun) {
  char buffer[kNameBufferBytes];
  EXPECT_EXIT(GetFileName(nullptr, kSjis, buffer), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(GetDefineName(nullptr, kSjis, buffer), testing::ExitedWithCode(1), "");
}

}  // namespace
