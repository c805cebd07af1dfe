#include "pack/hash_pipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/content_hash.h"
#include "test_files.h"

namespace {

using std::string;

string Digest(const string& bytes) {
  Sha256 hash;
  unsigned char digest[kSha256Bytes];
  EXPECT_TRUE(OpenSha256(&hash));
  EXPECT_TRUE(BeginSha256(&hash));
  EXPECT_TRUE(AddToSha256(&hash, bytes.data(), bytes.size()));
  EXPECT_TRUE(EndSha256(&hash, digest));
  CloseSha256(&hash);
  return string(reinterpret_cast<char*>(digest), kSha256Bytes);
}

TEST(ContentHash, GivesTheStandardDigests) {
  // FIPS 180-2's examples.
  EXPECT_EQ(Digest(""), string("\xe3\xb0\xc4\x42\x98\xfc\x1c\x14\x9a\xfb\xf4\xc8\x99\x6f\xb9\x24"
                               "\x27\xae\x41\xe4\x64\x9b\x93\x4c\xa4\x95\x99\x1b\x78\x52\xb8\x55",
                               32));
  EXPECT_EQ(Digest("abc"), string("\xba\x78\x16\xbf\x8f\x01\xcf\xea\x41\x41\x40\xde\x5d\xae\x22"
                                  "\x23\xb0\x03\x61\xa3\x96\x17\x7a\x9c\xb4\x10\xff\x61\xf2\x00"
                                  "\x15\xad",
                                  32));
}

// The image in pieces of every kind the writer hands on, in an order a
// random run gives: the digests must be those of the bytes taken whole and
// in order, member by member and for the image.
TEST(HashPipeline, DigestsAreThoseOfTheWholeBytesInOrder) {
  std::mt19937 random(29);
  for (int run = 0; run < 8; ++run) {
    HashPipeline* pipeline = StartHashPipeline();
    ASSERT_NE(pipeline, nullptr);
    string image;
    std::vector<string> members;
    std::vector<MemberFile> files;
    for (int piece = 0; piece < 40; ++piece) {
      int kind = static_cast<int>(random() % 4);
      size_t length = random() % 3 == 0 ? random() % (3 * kPipeBufferBytes) : random() % 5000;
      string bytes(length, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      if (kind == 0) {
        PipeImageBytes(pipeline, bytes.data(), bytes.size());
      } else if (kind == 1) {
        PipeImageZeros(pipeline, length);
        bytes.assign(length, '\0');
      } else if (kind == 2) {
        char* buffer = TakePipeBuffer(pipeline);
        bytes.resize(length % kPipeBufferBytes);
        memcpy(buffer, bytes.data(), bytes.size());
        SubmitPipeBuffer(pipeline, buffer, bytes.size());
      } else {
        // Read from where they start in the file, as from a place in the
        // image: what stands before them is no part of either hash.
        string before(length % 5000, 'x');
        MemberFile file = MemberHolding(before + bytes);
        MemberFile copy;
        ASSERT_TRUE(DuplicateMemberFile(file, &copy));
        files.push_back(file);
        PipeMemberFile(pipeline, copy, static_cast<int64_t>(before.size()),
                       static_cast<int64_t>(bytes.size()), static_cast<uint32_t>(members.size()));
        members.push_back(bytes);
      }
      image += bytes;
    }
    unsigned char digest[kSha256Bytes];
    ASSERT_TRUE(FinishHashPipeline(pipeline, digest));
    EXPECT_EQ(string(reinterpret_cast<char*>(digest), kSha256Bytes), Digest(image));
    for (size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(string(reinterpret_cast<const char*>(PipedDigest(pipeline, i)), kSha256Bytes),
                Digest(members[i]))
          << "member " << i;
    }
    EndHashPipeline(pipeline);
    for (MemberFile& file : files) CloseMemberFile(&file);
  }
}

// Counts of zeros hold no buffer: many more than any queue holds must
// wait for room rather than pass it.
TEST(HashPipeline, ManyRunsOfZerosWaitForRoom) {
  HashPipeline* pipeline = StartHashPipeline();
  ASSERT_NE(pipeline, nullptr);
  const size_t runs = 20000;
  size_t zeros = 0;
  for (size_t i = 0; i < runs; ++i) {
    PipeImageZeros(pipeline, 1 + i % 3);
    zeros += 1 + i % 3;
  }
  unsigned char digest[kSha256Bytes];
  ASSERT_TRUE(FinishHashPipeline(pipeline, digest));
  EXPECT_EQ(string(reinterpret_cast<char*>(digest), kSha256Bytes), Digest(string(zeros, '\0')));
  EndHashPipeline(pipeline);
}

}  // namespace
