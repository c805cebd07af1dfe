#include "pack/name_derivation.h"

#include <gtest/gtest.h>

#include <string>

#include "pack/name_buffer.h"

namespace {

using std::string;

const NameCode kSjis = NameCode::kShiftJis;
const NameCode kUtf8 = NameCode::kUtf8;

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
    {"single-byte kana and bytes outside ASCII are kept", kSjis, "\xb1\xdf\x80\xa0\xfd\xff.x",
     "\xb1\xdf\x80\xa0\xfd\xff_x"},
    {"lead byte before the end of the name", kSjis, "a-\x83", "a_\x83"},
    {"a lead byte before a byte that can't be a second byte stands alone", kSjis, "\x83.-",
     "\x83__"},
    {"a lead byte takes any byte that can be a second byte", kSjis, "\x83\x40\x83\xfc.",
     "\x83\x40\x83\xfc_"},
    {"UTF-8: multibyte characters are kept", kUtf8, A_UTF8 ".bin", A_UTF8 "_bin"},
    {"UTF-8: Shift-JIS bytes get no lead-byte rule", kUtf8, "\x83\x83.-", "\x83\x83__"},
};

TEST(NameDerivation, FileNameIsEverythingAfterTheLastMark) {
  for (const NameCase& c : kFileNameCases) {
    EXPECT_EQ(string(GetFileName(c.input.c_str(), c.code)), c.output) << c.what;
  }
}

TEST(NameDerivation, DefineNameKeepsOnlyIdentifierBytesOfAscii) {
  for (const NameCase& c : kDefineNameCases) {
    EXPECT_EQ(string(GetDefineName(c.input.c_str(), c.code)), c.output) << c.what;
  }
}

TEST(NameDerivation, FileNameSearchesAndCopiesAtMost2048Bytes) {
  for (NameCode code : {kSjis, kUtf8}) {
    // The only mark is byte 101; the 2048 bytes after it are returned.
    string path = string(100, 'd') + "/" + string(2899, 'f');
    EXPECT_EQ(string(GetFileName(path.c_str(), code)), string(2048, 'f'));

    // A mark beyond the first 2048 bytes is not seen.
    string late = string(2100, 'd') + "/tail";
    EXPECT_EQ(string(GetFileName(late.c_str(), code)), string(2048, 'd'));
  }
  // A lead byte as the 2048th byte: the byte after it lies beyond the search
  // anyway, and the name is copied whole up to the limit.
  string lead_last = string(2047, 'd') + "\x83/x";
  EXPECT_EQ(string(GetFileName(lead_last.c_str(), kSjis)), string(2047, 'd') + "\x83");
  // ソ (0x83 0x5C) as the 2047th and 2048th bytes: its 0x5C is no mark.
  string kya_last = string(2046, 'd') + "\x83\x5c" + "x";
  EXPECT_EQ(string(GetFileName(kya_last.c_str(), kSjis)), string(2046, 'd') + "\x83\x5c");
}

TEST(NameDerivation, DefineNameIsCutAt2048Bytes) {
  string name = string(2047, 'n') + ".bin";
  EXPECT_EQ(string(GetDefineName(name.c_str(), kSjis)), string(2047, 'n') + "_");
  // A lead byte as the 2048th byte is kept alone: its second byte is cut.
  string lead_last = string(2047, 'n') + "\x83.";
  EXPECT_EQ(string(GetDefineName(lead_last.c_str(), kSjis)), string(2047, 'n') + "\x83");
  // An odd number of bytes before a run of double-byte characters moves
  // the character boundaries: the walk from the first byte finds them.
  string shifted = "a" + string(1023 * 2, '\x83') + ".x";
  string expected = "a" + string(1023 * 2, '\x83') + "_";
  EXPECT_EQ(string(GetDefineName(shifted.c_str(), kSjis)), expected);
}

TEST(NameDerivation, ResultsDoNotLeakFromAnEarlierLongerCall) {
  GetFileName("very/long-file-name.bin", kSjis);
  EXPECT_EQ(string(GetFileName("ab", kSjis)), "ab");
  GetDefineName("long.define.name", kSjis);
  EXPECT_EQ(string(GetDefineName("c", kSjis)), "c");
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

TEST(NameDerivationDeathTest, MissingInputEndsTheRun) {
  EXPECT_EXIT(GetFileName(nullptr, kSjis), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(GetDefineName(nullptr, kSjis), testing::ExitedWithCode(1), "");
}

}  // namespace
