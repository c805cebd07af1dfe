#include "cli/define_name_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pack/console_texts.h"
#include "pack/name_derivation.h"
#include "platform/console.h"

namespace {

using std::string;

string Warning(const string& earlier, const string& member, const string& define_name) {
  char text[8192];
  snprintf(text, sizeof text, Localized(kDefineNameCollides), earlier.c_str(), member.c_str(),
           define_name.c_str());
  return text;
}

// Checks one member as the packer does: its define name derived first.
void CheckOne(DefineNameCheck* check, const char* name, DefineNamesFrom from) {
  char define_name[kNameBufferBytes];
  GetMemberDefineName(name, NameCode::kShiftJis, from, define_name);
  uint64_t define_hash = PrepareDefineNameCheck(check, define_name);
  CheckDefineNameOf(check, name, define_name, define_hash);
}

// Checks the names in turn and returns what the check printed.
string CheckAll(const std::vector<string>& names,
                DefineNamesFrom from = DefineNamesFrom::kFileName) {
  DefineNameCheck check;
  BeginDefineNameCheck(&check, NameCode::kShiftJis, from);
  testing::internal::CaptureStdout();
  for (const string& name : names) CheckOne(&check, name.c_str(), from);
  fflush(stdout);
  string printed = testing::internal::GetCapturedStdout();
  EndDefineNameCheck(&check);
  return printed;
}

// As CheckAll, with the names laid end to end in one buffer lent to the
// check, as the packer lends it its list; `blocks` tells how many blocks of
// its own the check took for names.
string CheckAllLent(const std::vector<string>& names, size_t* blocks) {
  string buffer;
  for (const string& name : names) buffer += name + '\0';
  DefineNameCheck check;
  BeginDefineNameCheck(&check, NameCode::kShiftJis, DefineNamesFrom::kFileName);
  LendNames(&check, buffer.data(), buffer.size());
  testing::internal::CaptureStdout();
  for (const char* name = buffer.data(); name < buffer.data() + buffer.size();
       name += strlen(name) + 1) {
    CheckOne(&check, name, DefineNamesFrom::kFileName);
  }
  fflush(stdout);
  string printed = testing::internal::GetCapturedStdout();
  *blocks = check.block_count;
  EndDefineNameCheck(&check);
  return printed;
}

TEST(DefineNameCheck, LentNamesAreKeptWhereTheyLieAndWarnAlike) {
  std::vector<string> names;
  for (int i = 0; i < 200000; ++i)
    names.push_back("d" + std::to_string(i % 13) + "/m" + std::to_string(i % 150000) + ".bin");
  size_t blocks = 1;
  string printed = CheckAllLent(names, &blocks);
  EXPECT_EQ(printed, CheckAll(names));
  EXPECT_NE(printed, "");
  EXPECT_EQ(blocks, 0u);
}

TEST(DefineNameCheck, ManyNamesWarnOnlyWhereTwoShareADefineName) {
  // Enough members that the table grows many times; the planted ones come
  // after them and meet members from every stage of its growth.
  const int kMany = 1000000;
  std::vector<string> names;
  for (int i = 0; i < kMany; ++i) {
    names.push_back("d" + std::to_string(i % 97) + "/m" + std::to_string(i) + ".bin");
  }
  string number = std::to_string(kMany - 1);
  string last = "d" + std::to_string((kMany - 1) % 97) + "/m" + number + ".bin";
  names.push_back("other/m5.bin");  // another folder's m5.bin
  names.push_back("m77_bin");       // another label, the same define name
  names.push_back("d7/m7.bin");     // the same member listed again
  names.push_back("d" + std::to_string(kMany / 2 % 97) + "/m" + std::to_string(kMany / 2) +
                  ".bin");                    // again, from the middle
  names.push_back("d0/m" + number + ".bin");  // another folder, the last of the many
  names.push_back("other/m5.bin");            // told already
  string expected = Warning("d5/m5.bin", "other/m5.bin", "m5_bin") +
                    Warning("d77/m77.bin", "m77_bin", "m77_bin") +
                    Warning(last, "d0/m" + number + ".bin", "m" + number + "_bin");
  EXPECT_EQ(CheckAll(names), expected);
}

TEST(DefineNameCheck, EachCollidingMemberIsToldOnceNamingTheEarliest) {
  EXPECT_EQ(CheckAll({"d1/x.bin", "d2/x.bin", "d1/x.bin", "d2/x.bin", "d3\\x.bin", "x.bin"}),
            Warning("d1/x.bin", "d2/x.bin", "x_bin") + Warning("d1/x.bin", "d3\\x.bin", "x_bin") +
                Warning("d1/x.bin", "x.bin", "x_bin"));
  EXPECT_EQ(CheckAll({"a.bin", "a_bin", "b.bin", "b.bin"}), Warning("a.bin", "a_bin", "a_bin"));
  EXPECT_EQ(CheckAll({}), "");
}

// Pairs that a check of fingerprints let pass: the first members of one
// label whose listed names agree in the 16 bits that check kept of them,
// the last two labels of one define name that agree in both of its 16-bit
// parts, so that each later member passed for the earlier listed again.
// Found by brute force against that check's hash.
TEST(DefineNameCheck, PairsOfOneFingerprintAreTold) {
  const char* const kPairs[][3] = {
      {"us/title.bin", "v53397/title.bin", "title_bin"},
      {"s50/bg.tim", "s157/bg.tim", "bg_tim"},
      {"s626/bg.tim", "s632/bg.tim", "bg_tim"},
      {"f64/t(7866.bin", "f315/t@7866.bin", "t_7866_bin"},
  };
  for (const auto& pair : kPairs) {
    EXPECT_EQ(CheckAll({pair[0], pair[1]}), Warning(pair[0], pair[1], pair[2])) << pair[1];
  }
}

TEST(DefineNameCheck, NamesFromThePathCollideOnlyWhereThePathsMeet) {
  const DefineNamesFrom kPath = DefineNamesFrom::kPath;
  EXPECT_EQ(CheckAll({"stage1/bg.tim", "stage2/bg.tim", "stage1\\bg.tim"}, kPath),
            Warning("stage1/bg.tim", "stage1\\bg.tim", "stage1_bg_tim"));
  std::vector<string> names = {"a/b.bin",    "./a/./b.bin", "../a/b.bin", "/a/b.bin",
                               "C:a\\b.bin", "a_b.bin",     "a/a/b.bin"};
  string expected;
  for (size_t i = 1; i < 6; ++i) expected += Warning("a/b.bin", names[i], "a_b_bin");
  EXPECT_EQ(CheckAll(names, kPath), expected);
}

// Past 2^23 slots the table's own bits no longer place a name, and each is
// hashed again as it moves: every member still finds the others.
TEST(DefineNameCheck, ATableOfMillionsStillFindsEveryName) {
  const int kMany = 4300000;
  DefineNameCheck check;
  BeginDefineNameCheck(&check, NameCode::kShiftJis, DefineNamesFrom::kFileName);
  testing::internal::CaptureStdout();
  char name[64];
  for (int i = 0; i < kMany; ++i) {
    snprintf(name, sizeof name, "%x", i);
    CheckOne(&check, name, DefineNamesFrom::kFileName);
  }
  ASSERT_GT(check.slot_bits, 23u);
  // Listed again, each the same member: nothing to tell.
  for (int i = 0; i < kMany; i += 1001) {
    snprintf(name, sizeof name, "%x", i);
    CheckOne(&check, name, DefineNamesFrom::kFileName);
  }
  CheckOne(&check, "d/123abc", DefineNamesFrom::kFileName);
  fflush(stdout);
  string printed = testing::internal::GetCapturedStdout();
  EndDefineNameCheck(&check);
  EXPECT_EQ(printed, Warning("123abc", "d/123abc", "123abc"));
}

}  // namespace
