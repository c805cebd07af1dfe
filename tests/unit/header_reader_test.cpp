#include "inspect/header_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/offset_header_writer.h"
#include "inspect/extract.h"
#include "member_block.h"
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
    WriteMemberBlock(&header, entries[i].name.c_str(), entries[i].offset, entries[i].blocks,
                     entries[i].size, NameCode::kShiftJis);
  }
  WriteHeaderEpilogue(&header);
  CloseOffsetHeader(&header);
  return path;
}

TEST(HeaderReader, ReadsBackWhatThePackerWrote) {
  const Entry entries[] = {{"data\\a.bin", 0, 1, 1000}, {"empty", 1, 0, 0}, {"b.dat", 1, 2, 3000}};
  string path = PackerHeader("reader_worked.h", "out\\pack.h", 2048, entries, 3);
  static HeaderTable header;
  ReadHeader(&header, path.c_str());
  EXPECT_STREQ(header.summary.stem, "pack_h");
  EXPECT_EQ(header.summary.base_size, 2048u);
  EXPECT_EQ(header.summary.member_count, 3u);
  EXPECT_EQ(header.summary.total_blocks, 3u);
  EXPECT_EQ(header.summary.total_size, 4000u);
  EXPECT_EQ(FirstUnplainLabel(header, NameCode::kShiftJis), 0);
  HeaderMember member;
  const char* labels[] = {"a.bin", "empty", "b.dat"};
  const char* defines[] = {"a_bin", "empty", "b_dat"};
  uint64_t largest_padding = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    GetHeaderMember(header, i, &member);
    EXPECT_STREQ(member.label, labels[i]);
    char define_name[kNameBufferBytes];
    EXPECT_STREQ(GetHeaderDefineName(header, i, define_name), defines[i]);
    EXPECT_EQ(member.offset, entries[i].offset);
    EXPECT_EQ(member.blocks, entries[i].blocks);
    EXPECT_EQ(member.size, static_cast<uint32_t>(entries[i].size));
    EXPECT_EQ(member.line, 8 + 5 * static_cast<long>(i));
    uint64_t padding = PaddingBytes(member, header.summary.base_size);
    if (padding > largest_padding) largest_padding = padding;
  }
  EXPECT_EQ(largest_padding, 1096u);
  ReleaseHeader(&header);
}

TEST(HeaderReader, TakesTheLongestNamesThePackerWrites) {
  // A stem and a define name of kNameMaxBytes each make the longest line a
  // header can hold.
  string stem(kNameMaxBytes, 's');
  const Entry entries[] = {{string(kNameMaxBytes, 'm'), 0, 1, 2147483647}};
  string path = PackerHeader("reader_long.h", stem, 2147483647, entries, 1);
  static HeaderTable header;
  ReadHeader(&header, path.c_str());
  EXPECT_EQ(string(header.summary.stem), stem);
  EXPECT_EQ(header.summary.base_size, 2147483647u);
  ASSERT_EQ(header.summary.member_count, 1u);
  HeaderMember member;
  GetHeaderMember(header, 0, &member);
  EXPECT_EQ(string(member.label), entries[0].name);
  char define_name[kNameBufferBytes];
  EXPECT_EQ(string(GetHeaderDefineName(header, 0, define_name)), entries[0].name);
  EXPECT_EQ(member.size, 2147483647u);
  EXPECT_EQ(PaddingBytes(member, header.summary.base_size), 0u);
  ReleaseHeader(&header);
}

TEST(HeaderReader, FindsTheFirstLabelThatIsNoPlainFileName) {
  // Labels come from the packer's name rules, which leave a ".." whole.
  const Entry entries[] = {{"a.bin", 0, 1, 1}, {"sub/..", 1, 1, 1}, {".", 2, 1, 1}};
  string path = PackerHeader("reader_unplain.h", "pack.h", 16, entries, 3);
  static HeaderTable header;
  ReadHeader(&header, path.c_str());
  EXPECT_EQ(FirstUnplainLabel(header, NameCode::kShiftJis), 13);
  ReleaseHeader(&header);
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

// A header of `count` members named after their place, each of one byte in
// blocks of `base_size`.
string ManyMembers(const char* file_name, uint32_t base_size, size_t count) {
  std::vector<Entry> entries;
  for (size_t i = 0; i < count; ++i) {
    entries.push_back({"member" + std::to_string(i) + ".bin", static_cast<uint32_t>(i), 1, 1});
  }
  return PackerHeader(file_name, "pack.h", base_size, entries.data(), count);
}

TEST(HeaderReader, KeepsEveryMemberOfAHeaderLargerThanItsFirstTable) {
  // More members and label bytes than the table first makes room for, so
  // that it grows while the header is read.
  const uint32_t count = 9000;
  string path = ManyMembers("reader_many.h", 2048, count);
  static HeaderTable header;
  ReadHeader(&header, path.c_str());
  EXPECT_EQ(header.summary.member_count, count);
  EXPECT_EQ(header.summary.total_blocks, count);
  EXPECT_EQ(header.summary.total_size, count);
  HeaderMember member;
  for (uint32_t i = 0; i < count; ++i) {
    GetHeaderMember(header, i, &member);
    string label = "member" + std::to_string(i) + ".bin";
    ASSERT_EQ(member.label, label);
    char define_name[kNameBufferBytes];
    ASSERT_EQ(string(GetHeaderDefineName(header, i, define_name)),
              "member" + std::to_string(i) + "_bin");
    ASSERT_EQ(member.offset, i);
    ASSERT_EQ(member.line, 8 + 5 * static_cast<long>(i));
  }
  ReleaseHeader(&header);
}

TEST(HeaderReaderDeathTest, ACutShortHeaderEndsTheProcessNamingTheLine) {
  string path = testing::TempDir() + "reader_cut.h";
  static OffsetHeader header;
  OpenOffsetHeader(&header, path.c_str(), NameCode::kShiftJis, false);
  WriteHeaderPrologue(&header, "pack.h", 2048, NameCode::kShiftJis);
  WriteMemberBlock(&header, "a.bin", 0, 1, 1000, NameCode::kShiftJis);
  CloseOffsetHeader(&header);
  static HeaderTable input;
  EXPECT_EXIT(ReadHeader(&input, path.c_str()), testing::ExitedWithCode(1), "");
}

}  // namespace
