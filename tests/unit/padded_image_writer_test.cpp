#include "pack/padded_image_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.h"

namespace {

using std::string;

TEST(PaddedImageWriter, UnitCountRoundsUpToWholeBlocks) {
  struct {
    int32_t size;
    uint32_t base;
    uint32_t units;
  } cases[] = {
      {1000, 2048, 1},
      {3000, 2048, 2},
      {2048, 2048, 1},
      {2049, 2048, 2},
      {0, 2048, 0},
      {1, 1, 1},
      {5, 1, 5},
      {100, 512, 1},
      {600, 512, 2},
      {1, 0x7FFFFFFF, 1},
      {0x7FFFFFFF, 0x7FFFFFFF, 1},
      {0x7FFFFFFF, 2048, 1048576},
      {0x7FFFFFFF, 1, 0x7FFFFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnitCount(c.size, c.base), c.units) << c.size << " bytes in blocks of " << c.base;
  }
}

string Pattern(size_t length) {
  string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}

// The image a member must give: its bytes, then zeros to the end of its last
// block, and nothing at all for an empty member.
string Padded(const string& data, uint32_t base) {
  size_t blocks = (data.size() + base - 1) / base;
  return data + string(blocks * base - data.size(), '\0');
}

TEST(PaddedImageWriter, MemberIsPaddedToWholeBlocksWhateverTheBufferHolds) {
  const size_t sizes[] = {0, 1, 2, 3, 511, 512, 513, 1000, 2047, 2048, 2049, 3000, 10000, 70001};
  const uint32_t bases[] = {1, 3, 512, 2048};
  const size_t buffer_blocks[] = {1, 2, 7, 64};
  for (uint32_t base : bases) {
    for (size_t blocks : buffer_blocks) {
      std::vector<char> buffer(base * blocks, '\x55');  // stale bytes must never reach the image
      FILE* image = tmpfile();
      string expected;
      for (size_t size : sizes) {
        string data = Pattern(size);
        FILE* member = StreamHolding(data);
        WritePaddedMember(member, "m", image, buffer.data(), buffer.size(), base,
                          static_cast<int32_t>(size));
        fclose(member);
        expected += Padded(data, base);
      }
      EXPECT_EQ(ContentsOf(image), expected) << "base " << base << ", buffer of " << blocks;
      fclose(image);
    }
  }
}

TEST(PaddedImageWriter, MembersBelow2GiBAreTakenAsTheyAre) {
  EXPECT_EQ(CheckedMemberSize(0, "m"), 0);
  EXPECT_EQ(CheckedMemberSize(0x7FFFFFFF, "m"), 0x7FFFFFFF);
}

TEST(PaddedImageWriterDeathTest, MembersOf2GiBOrMoreEndTheRun) {
  EXPECT_EXIT(CheckedMemberSize(0x80000000LL, "m"), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(CheckedMemberSize(5LL << 30, "m"), testing::ExitedWithCode(1), "");
}

TEST(PaddedImageWriterDeathTest, ShortMemberEndsTheRun) {
  // The member was measured at 3000 bytes but yields only 2000.
  FILE* member = StreamHolding(Pattern(2000));
  FILE* image = tmpfile();
  char buffer[4096];
  EXPECT_EXIT(WritePaddedMember(member, "m", image, buffer, sizeof buffer, 2048, 3000),
              testing::ExitedWithCode(1), "");
}

TEST(PaddedImageWriterDeathTest, UnwritableImageEndsTheRun) {
  FILE* member = StreamHolding(Pattern(100));
  FILE* read_only_image = fopen("/dev/null", "rb");
  ASSERT_NE(read_only_image, nullptr);
  char buffer[2048];
  EXPECT_EXIT(WritePaddedMember(member, "m", read_only_image, buffer, sizeof buffer, 2048, 100),
              testing::ExitedWithCode(1), "");
}

}  // namespace
