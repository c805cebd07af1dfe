#include "pack/define_name_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pack/console_texts.h"
#include "pack/name_derivation.h"
#include "pack/offset_header_writer.h"
#include "platform/console.h"

namespace {

using std::string;

string Warning(const char* earlier_label, const char* member, const char* define_name) {
  char text[8192];
  snprintf(text, sizeof text, Localized(kDefineNameCollides), earlier_label, member, define_name);
  return text;
}

// Packs the names' blocks into a header on disk, checking each before its
// block as the packer does, and returns what the check printed.
string CheckAll(const std::vector<string>& names) {
  char path[] = "/tmp/brelvantor-header-XXXXXX";
  close(mkstemp(path));
  OffsetHeader header;
  OpenOffsetHeader(&header, path, NameCode::kShiftJis, false);
  WriteHeaderPrologue(&header, path, 2048, NameCode::kShiftJis);
  DefineNameCheck check;
  BeginDefineNameCheck(&check, false);
  testing::internal::CaptureStdout();
  for (size_t i = 0; i < names.size(); ++i) {
    char label[kNameBufferBytes];
    char define_name[kNameBufferBytes];
    // Copies, as the packer keeps them: a derivation lives until the next.
    strcpy(label, GetFileName(names[i].c_str(), NameCode::kShiftJis));
    strcpy(define_name, GetDefineName(label, NameCode::kShiftJis));
    uint64_t define_hash = PrepareDefineNameCheck(&check, define_name);
    CheckDefineNameOf(&check, &header, names[i].c_str(), label, define_name, define_hash);
    WriteHeaderBlock(&header, label, define_name, static_cast<uint32_t>(i), 1, 1,
                     NameCode::kShiftJis);
  }
  fflush(stdout);
  string printed = testing::internal::GetCapturedStdout();
  EndDefineNameCheck(&check);
  WriteHeaderEpilogue(&header);
  CloseOffsetHeader(&header);
  remove(path);
  return printed;
}

TEST(DefineNameCheck, ManyNamesWarnOnlyWhereTwoShareADefineName) {
  // Enough members that the small table fills and nearly every group of
  // the large one outgrows the room it holds itself, and many grow again.
  // The planted ones come after them, and meet members of both tables.
  const int kMany = 1000000;
  std::vector<string> names;
  for (int i = 0; i < kMany; ++i) {
    names.push_back("d" + std::to_string(i % 97) + "/m" + std::to_string(i) + ".bin");
  }
  string number = std::to_string(kMany - 1);
  string last = "m" + number + ".bin";
  names.push_back("other/m5.bin");  // another folder's m5.bin
  names.push_back("m77_bin");       // another label, the same define name
  names.push_back("d7/m7.bin");     // the same member listed again
  names.push_back("d" + std::to_string(kMany / 2 % 97) + "/m" + std::to_string(kMany / 2) +
                  ".bin");        // again, one of the large table's
  names.push_back("d0/" + last);  // another folder, the last of the many
  string expected = Warning("m5.bin", "other/m5.bin", "m5_bin") +
                    Warning("m77.bin", "m77_bin", "m77_bin") +
                    Warning(last.c_str(), ("d0/" + last).c_str(), ("m" + number + "_bin").c_str());
  EXPECT_EQ(CheckAll(names), expected);
}

TEST(DefineNameCheck, MembersListedAgainAsTheTablesFill) {
  // Each member after the first is followed by the one before it, listed
  // again: a repeat then comes just as the small table fills, whatever its
  // size. No repeat is a collision, and the check goes on telling them.
  const int kMembers = 40000;
  std::vector<string> names;
  for (int i = 0; i < kMembers; ++i) {
    names.push_back("d/m" + std::to_string(i) + ".bin");
    if (i > 0) names.push_back("d/m" + std::to_string(i - 1) + ".bin");
  }
  names.push_back("e/m3.bin");
  names.push_back("e/m39999.bin");
  EXPECT_EQ(CheckAll(names), Warning("m3.bin", "e/m3.bin", "m3_bin") +
                                 Warning("m39999.bin", "e/m39999.bin", "m39999_bin"));
}

TEST(DefineNameCheck, AShortListTellsItsCollisionsToo) {
  EXPECT_EQ(CheckAll({"a.bin", "a_bin", "b.bin", "b.bin"}), Warning("a.bin", "a_bin", "a_bin"));
  EXPECT_EQ(CheckAll({}), "");
}

}  // namespace
