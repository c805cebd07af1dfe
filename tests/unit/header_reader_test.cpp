#include "inspect/header_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack/offset_header_writer.h"
#include "platform/file_io.h"

namespace {

using std::string;

struct Entry {
  string name;
  uint32_t offset;
  uint32_t blocks;
  int32_t size;
};

// A header written by the packer's own writer, at a path of the test's own.
string PackerHeader(const string& file_name, const string& ofsfile, uint32_t base_size,
                    const Entry* entries, size_t count) {
  string path = testing::TempDir() + file_name;
  static OffsetHeader header;
  OpenOffsetHeader(&header, path.c_str(), NameCode::kShiftJis, false);
  WriteHeaderPrologue(&header, ofsfile.c_str(), base_size, NameCode::kShiftJis);
  for (size_t i = 0; i < count; ++i) {
    WriteHeaderEntry(&header, entries[i].name.c_str(), entries[i].offset, entries[i].blocks,
                     entries[i].size, NameCode::kShiftJis);
  }
  WriteHeaderEpilogue(&header);
  CloseOffsetHeader(&header);
  return path;
}

TEST(HeaderReader, ReadsBackWhatThePackerWrote) {
  const Entry entries[] = {{"data\\a.bin", 0, 1, 1000}, {"empty", 1, 0, 0}, {"b.dat", 1, 2, 3000}};
  string path = PackerHeader("reader_worked.h", "out\\pack.h", 2048, entries, 3);
  static HeaderInput header;
  OpenHeaderInput(&header, path.c_str());
  EXPECT_STREQ(header.summary.stem, "pack_h");
  EXPECT_EQ(header.summary.base_size, 2048u);
  EXPECT_EQ(header.summary.member_count, 3u);
  EXPECT_EQ(header.summary.total_blocks, 3u);
  EXPECT_EQ(header.summary.total_size, 4000u);
  EXPECT_EQ(header.summary.largest_padding, 1096u);
  EXPECT_EQ(header.summary.first_unplain_label, 0);
  static HeaderMember member;
  const char* labels[] = {"a.bin", "empty", "b.dat"};
  const char* defines[] = {"a_bin", "empty", "b_dat"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ReadHeaderMember(&header, &member));
    EXPECT_STREQ(member.label, labels[i]);
    EXPECT_STREQ(member.define_name, defines[i]);
    EXPECT_EQ(member.offset, entries[i].offset);
    EXPECT_EQ(member.blocks, entries[i].blocks);
    EXPECT_EQ(member.size, static_cast<uint32_t>(entries[i].size));
    EXPECT_EQ(member.line, 8 + 5 * i);
  }
  EXPECT_FALSE(ReadHeaderMember(&header, &member));
  CloseHeaderInput(&header);
}

TEST(HeaderReader, TakesTheLongestNamesThePackerWrites) {
  // A stem and a define name of kNameMaxBytes each make the longest line a
  // header can hold.
  string stem(kNameMaxBytes, 's');
  const Entry entries[] = {{string(kNameMaxBytes, 'm'), 0, 1, 2147483647}};
  string path = PackerHeader("reader_long.h", stem, 2147483647, entries, 1);
  static HeaderInput header;
  OpenHeaderInput(&header, path.c_str());
  EXPECT_EQ(string(header.summary.stem), stem);
  EXPECT_EQ(header.summary.base_size, 2147483647u);
  static HeaderMember member;
  ASSERT_TRUE(ReadHeaderMember(&header, &member));
  EXPECT_EQ(string(member.label), entries[0].name);
  EXPECT_EQ(member.size, 2147483647u);
  EXPECT_EQ(PaddingBytes(member, header.summary.base_size), 0u);
  EXPECT_FALSE(ReadHeaderMember(&header, &member));
  CloseHeaderInput(&header);
}

TEST(HeaderReader, FindsTheFirstLabelThatIsNoPlainFileName) {
  // Labels come from the packer's name rules, which leave a ".." whole.
  const Entry entries[] = {{"a.bin", 0, 1, 1}, {"sub/..", 1, 1, 1}, {".", 2, 1, 1}};
  string path = PackerHeader("reader_unplain.h", "pack.h", 16, entries, 3);
  static HeaderInput header;
  OpenHeaderInput(&header, path.c_str());
  EXPECT_EQ(header.summary.first_unplain_label, 13);
  CloseHeaderInput(&header);
}

TEST(HeaderReader, PlainFileNames) {
  const struct {
    const char* label;
    NameCode code;
    bool plain;
  } cases[] = {
      {"a.bin", NameCode::kShiftJis, true},
      {".hidden", NameCode::kShiftJis, true},
      {"...", NameCode::kShiftJis, true},
      {"a..b", NameCode::kShiftJis, true},
      {"\x95\x5c", NameCode::kShiftJis, true},      // 表: its 0x5C is no separator
      {"\x83\x5c.bin", NameCode::kShiftJis, true},  // ソ.bin
      {"", NameCode::kShiftJis, false},
      {".", NameCode::kShiftJis, false},
      {"..", NameCode::kShiftJis, false},
      {"a/b", NameCode::kShiftJis, false},
      {"/", NameCode::kShiftJis, false},
      {"a\\b", NameCode::kShiftJis, false},
      {"\\", NameCode::kShiftJis, false},
      {"\x95\x5c\\", NameCode::kShiftJis, false},   // 表 and then a separator
      {"\xe3\x81\x82.bin", NameCode::kUtf8, true},  // あ.bin
      {"a\\b", NameCode::kUtf8, false},
      {"\x95\x5c", NameCode::kUtf8, false},        // in UTF-8 every 0x5C is a backslash
      {"\x83\x83/x", NameCode::kShiftJis, false},  // ャ, then a slash that starts a character
      // A byte in the lead-byte range before a slash: no character of
      // Shift-JIS ends in 0x2F, and the system divides the name there.
      {"a\x81/b", NameCode::kShiftJis, false},
      {"\x81/", NameCode::kShiftJis, false},
      {"\xfc/\xfc", NameCode::kShiftJis, false},
      {"a\x81/b", NameCode::kUtf8, false},
      {"\x81\x40", NameCode::kShiftJis, true},  // the ideographic space
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainFileName(c.label, c.code), c.plain) << c.label;
}

using HeaderReaderDeathTest = testing::Test;

// A header of many members, so that it is larger than a stream's buffer and
// the second reading really comes from the file.
string ManyMembers(const char* file_name, const char* ofsfile, uint32_t base_size,
                   int32_t last_size) {
  const size_t count = 300;
  std::vector<Entry> entries;
  for (size_t i = 0; i < count; ++i) {
    entries.push_back({"member" + std::to_string(i) + ".bin", static_cast<uint32_t>(i), 1, 1});
  }
  entries[count - 1].size = last_size;
  return PackerHeader(file_name, ofsfile, base_size, entries.data(), count);
}

TEST(HeaderReaderDeathTest, AHeaderThatChangesBetweenItsTwoReadingsEndsTheProcess) {
  // Each rewrites the header in place, as an editor or a second packer run
  // would, after the first reading; all the second reading finds is a
  // header that is well formed in itself.
  const struct {
    const char* what;
    const char* ofsfile;
    uint32_t base_size;
    int32_t last_size;
  } changes[] = {
      {"another base size", "pack.h", 4096, 1},
      {"another stem", "other.h", 2048, 1},
      {"another size in the same block", "pack.h", 2048, 2},
  };
  for (const auto& change : changes) {
    string path = ManyMembers("reader_replaced.h", "pack.h", 2048, 1);
    HeaderInput header;
    OpenHeaderInput(&header, path.c_str());
    ManyMembers("reader_replaced.h", change.ofsfile, change.base_size, change.last_size);
    HeaderMember member;
    EXPECT_EXIT(
        {
          while (ReadHeaderMember(&header, &member)) {
          }
          exit(0);
        },
        testing::ExitedWithCode(1), "")
        << change.what;
    CloseHeaderInput(&header);
  }
}

TEST(HeaderReader, AHeaderReadTwiceUnchangedReadsTheSame) {
  // A file of its own: the tests may run side by side.
  string path = ManyMembers("reader_twice.h", "pack.h", 2048, 1);
  HeaderInput header;
  OpenHeaderInput(&header, path.c_str());
  HeaderMember member;
  uint32_t count = 0;
  while (ReadHeaderMember(&header, &member)) ++count;
  EXPECT_EQ(count, 300u);
  EXPECT_EQ(header.summary.member_count, 300u);
  CloseHeaderInput(&header);
}

TEST(HeaderReaderDeathTest, ACutShortHeaderEndsTheProcessNamingTheLine) {
  string path = testing::TempDir() + "reader_cut.h";
  static OffsetHeader header;
  OpenOffsetHeader(&header, path.c_str(), NameCode::kShiftJis, false);
  WriteHeaderPrologue(&header, "pack.h", 2048, NameCode::kShiftJis);
  WriteHeaderEntry(&header, "a.bin", 0, 1, 1000, NameCode::kShiftJis);
  CloseOffsetHeader(&header);
  static HeaderInput input;
  EXPECT_EXIT(OpenHeaderInput(&input, path.c_str()), testing::ExitedWithCode(1), "");
}

}  // namespace
