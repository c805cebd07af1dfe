#include "pack/name_derivation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using std::string;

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
  string input;
  string output;
};

const NameCase kFileNameCases[] = {
    {"both separators count", "dir\\sub/a.b.c", "a.b.c"},
    {"no separator", "a.bin", "a.bin"},
    {"trailing separator", "dir\\", ""},
    {"empty path", "", ""},
    {"separator in the first byte", "\\a.bin", "a.bin"},
    {"slash in the first byte", "/a.bin", "a.bin"},
    // 表 is 0x95 0x5C: its second byte is no backslash.
    {"trail byte 0x5C", "\x95\x5c\\x.bin", "x.bin"},
    {"file name ending in a trail byte 0x5C", "\x95\x5c.bin", "\x95\x5c.bin"},
    // ャ is 0x83 0x83: a backslash after its trail byte is hidden.
    {"separator hidden behind a trail byte in the lead range", "\x83\x83\\x.bin",
     "\x83\x83\\x.bin"},
    {"separator after a single-byte kana", "\xb1\\x.bin", "x.bin"},
};

const NameCase kDefineNameCases[] = {
    {"every full stop", "a.b.c", "a_b_c"},
    {"ordinary", "a.bin", "a_bin"},
    {"empty", "", ""},
    {"leading full stop", ".hidden", "_hidden"},
    {"hyphens, digits and case stay", "My-Data2.BIN", "My-Data2_BIN"},
    {"full stop after a trail byte 0x5C", "\x95\x5c.bin", "\x95\x5c_bin"},
    {"full stop after a trail byte in the lead range", "\x83\x4c\x83\x83.bin",
     "\x83\x4c\x83\x83.bin"},
    {"full stop after 報, whose trail byte is in the lead range", "\x8f\xee\x95\xf1.h",
     "\x8f\xee\x95\xf1.h"},
};

TEST(NameDerivation, FileNameIsEverythingAfterTheLastSeparator) {
  for (const NameCase& c : kFileNameCases) {
    EXPECT_EQ(string(GetFileName(c.input.c_str())), c.output) << c.what;
  }
}

TEST(NameDerivation, DefineNameTurnsFullStopsIntoUnderscores) {
  for (const NameCase& c : kDefineNameCases) {
    EXPECT_EQ(string(GetDefineName(c.input.c_str())), c.output) << c.what;
  }
}

TEST(NameDerivation, FileNameSearchesAndCopiesAtMost2048Bytes) {
  // The only separator is byte 101; the 2048 bytes after it are returned.
  string path = string(100, 'd') + "/" + string(2899, 'f');
  EXPECT_EQ(string(GetFileName(path.c_str())), string(2048, 'f'));

  // A separator beyond the first 2048 bytes is not seen.
  string late = string(2100, 'd') + "/tail";
  EXPECT_EQ(string(GetFileName(late.c_str())), string(2048, 'd'));
}

TEST(NameDerivation, DefineNameIsCutAt2048Bytes) {
  string name = string(2047, 'n') + ".bin";
  EXPECT_EQ(string(GetDefineName(name.c_str())), string(2047, 'n') + "_");
}

TEST(NameDerivation, ResultsDoNotLeakFromAnEarlierLongerCall) {
  GetFileName("very/long-file-name.bin");
  EXPECT_EQ(string(GetFileName("ab")), "ab");
  GetDefineName("long.define.name");
  EXPECT_EQ(string(GetDefineName("c")), "c");
}

TEST(NameDerivationDeathTest, MissingInputEndsTheRun) {
  EXPECT_EXIT(GetFileName(nullptr), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(GetDefineName(nullptr), testing::ExitedWithCode(1), "");
}

}  // namespace
