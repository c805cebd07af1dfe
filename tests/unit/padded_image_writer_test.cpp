#include "pack/padded_image_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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

// Packs the members through an output of `capacity` bytes into a real file
// and returns what the file holds once closed.
string Pack(const std::vector<string>& members, uint32_t base, size_t capacity) {
  char path[] = "/tmp/brelvantor-image-XXXXXX";
  int fd = mkstemp(path);
  std::vector<char> buffer(capacity, '\x55');  // stale bytes must never reach the image
  ImageOutput output = {fdopen(fd, "wb"), buffer.data(), capacity, 0};
  BeginImageOutput(&output);
  for (const string& data : members) {
    FILE* member = StreamHolding(data);
    WritePaddedMember(member, "m", &output, base, static_cast<int32_t>(data.size()));
    fclose(member);
  }
  CloseOutputImage(&output);
  FILE* image = fopen(path, "rb");
  string contents = ContentsOf(image);
  fclose(image);
  remove(path);
  return contents;
}

TEST(PaddedImageWriter, MembersArePaddedToWholeBlocksWhateverTheBufferHolds) {
  const size_t sizes[] = {0, 1, 2, 3, 511, 512, 513, 1000, 2047, 2048, 2049, 3000, 10000, 70001};
  const uint32_t bases[] = {1, 3, 512, 2048};
  const size_t buffer_blocks[] = {1, 2, 7, 64};
  std::vector<string> members;
  for (size_t size : sizes) members.push_back(Pattern(size));
  for (uint32_t base : bases) {
    string expected;
    for (const string& data : members) expected += Padded(data, base);
    for (size_t blocks : buffer_blocks) {
      EXPECT_EQ(Pack(members, base, base * blocks), expected)
          << "base " << base << ", buffer of " << blocks;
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
  char buffer[4096];
  ImageOutput output = {tmpfile(), buffer, sizeof buffer, 0};
  EXPECT_EXIT(WritePaddedMember(member, "m", &output, 2048, 3000), testing::ExitedWithCode(1), "");
}

TEST(PaddedImageWriterDeathTest, UnwritableImageEndsTheRun) {
  FILE* member = StreamHolding(Pattern(100));
  char buffer[2048];
  ImageOutput output = {fopen("/dev/null", "rb"), buffer, sizeof buffer, 0};
  ASSERT_NE(output.image, nullptr);
  // The one block fills the buffer, which then goes out at once.
  EXPECT_EXIT(WritePaddedMember(member, "m", &output, 2048, 100), testing::ExitedWithCode(1), "");
}

}  // namespace
