#include "cli/padded_image_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pack/header_format.h"
#include "platform/content_hash.h"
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

// An output as the writer sets it up, on `image`, with a block buffer of
// `capacity` bytes filled with stale bytes that must never reach the image.
ImageOutput OutputOn(FILE* image, uint32_t base, std::vector<char>* buffer, size_t capacity) {
  buffer->assign(capacity, '\x55');
  ImageOutput output = {};
  output.file.stream = image;
  output.buffer = buffer->data();
  output.capacity = capacity;
  output.dirty = capacity;  // stale all through, as a new buffer is
  output.base_size = base;
  return output;
}

// Packs the members into a real file through the writer's own open and
// close and returns what the file holds afterwards.
string Pack(const std::vector<string>& members, uint32_t base) {
  char path[] = "/tmp/brelvantor-image-XXXXXX";
  close(mkstemp(path));
  ImageOutput output;
  OpenOutputImage(&output, path, NameCode::kShiftJis, false);
  ObtainBlockBuffer(&output, base);
  for (const string& data : members) {
    MemberFile member = MemberHolding(data);
    WritePaddedMember(&output, member, "m", static_cast<int32_t>(data.size()));
    CloseMemberFile(&member);
  }
  CloseOutputImage(&output);
  FILE* image = fopen(path, "rb");
  string contents = ContentsOf(image);
  fclose(image);
  remove(path);
  return contents;
}

string Sha256Of(const string& bytes) {
  Sha256 hash;
  unsigned char digest[kSha256Bytes];
  if (!OpenSha256(&hash) || !BeginSha256(&hash)) return "";
  bool ended = AddToSha256(&hash, bytes.data(), bytes.size()) && EndSha256(&hash, digest);
  CloseSha256(&hash);
  return ended ? string(reinterpret_cast<char*>(digest), kSha256Bytes) : "";
}

// A member the kernel copies is hashed from the image: by a thread through
// a descriptor of its own, or, with none to spare, read back right there.
// Either way both hashes are of the image's bytes.
TEST(PaddedImageWriter, CopiedMembersAreHashedFromTheImageWithOrWithoutADescriptorToSpare) {
  for (bool spare : {true, false}) {
    char path[] = "/tmp/brelvantor-image-XXXXXX";
    close(mkstemp(path));
    string data = Pattern(300000);
    ImageOutput output;
    OpenOutputImage(&output, path, NameCode::kShiftJis, false);
    ObtainBlockBuffer(&output, 2048);
    HashImageContents(&output);
    MemberFile member = MemberHolding(data);
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (!spare) {
      // One descriptor free below the limit: the image's reopen takes it.
      int lowest = dup(0);
      ASSERT_GE(lowest, 0);
      close(lowest);
      struct rlimit one_left = {static_cast<rlim_t>(lowest) + 1, limit.rlim_max};
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &one_left), 0);
    }
    WritePaddedMember(&output, member, "m", static_cast<int32_t>(data.size()));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    CloseMemberFile(&member);
    CloseOutputImage(&output);
    unsigned char image_digest[kSha256Bytes];
    TakeImageDigest(&output, image_digest);
    EXPECT_EQ(string(reinterpret_cast<const char*>(WrittenMemberDigest(&output, 0)), kSha256Bytes),
              Sha256Of(data))
        << (spare ? "a descriptor to spare" : "none to spare");
    EXPECT_EQ(string(reinterpret_cast<char*>(image_digest), kSha256Bytes),
              Sha256Of(Padded(data, 2048)))
        << (spare ? "a descriptor to spare" : "none to spare");
    ReleaseImageHashes(&output);
    remove(path);
  }
}

TEST(PaddedImageWriter, MembersArePaddedToWholeBlocks) {
  const size_t sizes[] = {0,    1,    2,    3,    511,   512,   513,   1000,
                          2047, 2048, 2049, 3000, 10000, 70001, 200000};
  // Above the file system's block the padding's whole blocks are holes,
  // whether the blocks of the base line up with them or not, and the image
  // ends in padding.
  const uint32_t bases[] = {1, 3, 512, 2048, 6000, 12345, 65536, 100000, 1 << 20};
  std::vector<string> members;
  for (size_t size : sizes) members.push_back(Pattern(size));
  for (uint32_t base : bases) {
    string expected;
    for (const string& data : members) expected += Padded(data, base);
    EXPECT_EQ(Pack(members, base), expected) << "base " << base;
  }
}

TEST(PaddedImageWriter, StaleBufferBytesNeverReachTheImage) {
  // Buffers of a few sizes, with and without holes (padding that covers a
  // whole 4096-byte block passed over), and members in an order where a
  // later one's padding lies where an earlier one's bytes were. Each order
  // ends in padding that is written, so the image is whole without its close.
  struct {
    uint32_t base;
    uint32_t hole_block;
    size_t blocks;
  } setups[] = {{512, 0, 1},  {512, 0, 2},     {512, 0, 7},
                {512, 0, 64}, {8192, 4096, 1}, {8192, 4096, 8}};
  const std::vector<size_t> orders[] = {{1, 600, 5000}, {5000, 600, 1, 0, 20000, 3, 8000}};
  for (const auto& setup : setups) {
    for (const auto& sizes : orders) {
      FILE* image = tmpfile();
      std::vector<char> buffer;
      ImageOutput output = OutputOn(image, setup.base, &buffer, setup.base * setup.blocks);
      output.hole_block = setup.hole_block;
      string expected;
      for (size_t size : sizes) {
        MemberFile member = MemberHolding(Pattern(size));
        WritePaddedMember(&output, member, "m", static_cast<int32_t>(size));
        CloseMemberFile(&member);
        expected += Padded(Pattern(size), setup.base);
      }
      EXPECT_EQ(ContentsOf(image), expected)
          << "base " << setup.base << ", " << setup.blocks << " blocks, holes of "
          << setup.hole_block << ", " << sizes.size() << " members";
      fclose(image);
    }
  }
}

TEST(PaddedImageWriterDeathTest, MemberThatYieldsOtherThanItsSizeEndsTheRun) {
  struct {
    size_t holds;
    int32_t measured;
  } cases[] = {{2000, 3000}, {0, 1}, {3001, 3000}, {1, 0}, {4096, 2048}};
  for (const auto& c : cases) {
    MemberFile member = MemberHolding(Pattern(c.holds));
    std::vector<char> buffer;
    ImageOutput output = OutputOn(tmpfile(), 2048, &buffer, 4096);
    EXPECT_EXIT(WritePaddedMember(&output, member, "m", c.measured), testing::ExitedWithCode(1), "")
        << c.holds << " bytes measured as " << c.measured;
    // Under --share-identical the member is hashed before it is copied or
    // shared; a shared one is never copied, so its hash's read checks too.
    unsigned char digest[kSha256Bytes];
    EXPECT_EXIT(HashWholeMember(&output, member, "m", c.measured, digest),
                testing::ExitedWithCode(1), "")
        << c.holds << " bytes measured as " << c.measured << ", hashed";
    CloseMemberFile(&member);
  }
}

TEST(PaddedImageWriterDeathTest, UnwritableImageEndsTheRun) {
  // A large member fills the stream's buffer and shows the failure during
  // the copy; a small one shows it when the image is closed.
  for (size_t size : {100, 1 << 20}) {
    MemberFile member = MemberHolding(Pattern(size));
    std::vector<char> buffer;
    ImageOutput output = OutputOn(fopen("/dev/full", "wb"), 2048, &buffer, 65536);
    ASSERT_NE(output.file.stream, nullptr);
    EXPECT_EXIT(
        {
          WritePaddedMember(&output, member, "m", static_cast<int32_t>(size));
          output.buffer = nullptr;  // the vector's, not the writer's to free
          CloseOutputImage(&output);
        },
        testing::ExitedWithCode(1), "")
        << size;
    CloseMemberFile(&member);
  }
}

}  // namespace
