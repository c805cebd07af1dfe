#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/output_file.h"
#include "test_files.h"

namespace {

using std::string;

// Gives each test an empty folder of its own and removes it with everything left inside, so tests
// need not delete what they create.
class FileIoTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/brelvantor-file-io-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + folder_).c_str()), 0); }

  string Path(const char* name) const { return folder_ + "/" + name; }
  // Returns the path after closing the file, so the bytes are out of stdio's buffer before the
  // code under test opens it.
  string Write(const char* name, const string& bytes) const {
    FILE* f = fopen(Path(name).c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return Path(name);
  }

  string folder_;
};

TEST_F(FileIoTest, MemberOpensWithItsSizeAndIdentity) {
  string path = Write("member.bin", string(3000, 'm') + "end");
  FileIdentity identity;
  int64_t size = -1;
  FILE* member = OpenRegularFileForReading(path.c_str(), NameCode::kShiftJis, &identity, &size);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(size, 3003);
  EXPECT_TRUE(IsSameFile(identity, IdentifyPath(path.c_str(), NameCode::kShiftJis)));
  EXPECT_EQ(ContentsOf(member), string(3000, 'm') + "end");
  fclose(member);
  // The packer's own open learns the same, and reads the same bytes.
  MemberFile file;
  size = -1;
  identity = FileIdentity{};
  ASSERT_TRUE(OpenMemberFile(&file, path.c_str(), NameCode::kShiftJis, &identity, &size));
  EXPECT_EQ(size, 3003);
  EXPECT_TRUE(IsSameFile(identity, IdentifyPath(path.c_str(), NameCode::kShiftJis)));
  char bytes[4000];
  EXPECT_EQ(ReadMemberBytes(file, bytes, sizeof bytes), 3003u);
  EXPECT_EQ(string(bytes, 3003), string(3000, 'm') + "end");
  CloseMemberFile(&file);
}

// What the image writer reads back (to compare blocks it would share, to
// hash a member the kernel copied) is the file it wrote, even where its
// name has come to lead elsewhere since.
TEST_F(FileIoTest, OutputReadsBackOnlyTheFileWritten) {
  string path = Path("out.bin");
  OutputFile output;
  ASSERT_TRUE(OpenOutputFile(&output, path.c_str(), NameCode::kShiftJis, false, false));
  fputs("written", output.stream);
  ASSERT_EQ(fflush(output.stream), 0);
  FILE* back = OpenOutputFileForReading(&output, path.c_str(), NameCode::kShiftJis);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ContentsOf(back), "written");
  fclose(back);
  ASSERT_EQ(rename(path.c_str(), Path("moved.bin").c_str()), 0);
  Write("out.bin", "another file");
  EXPECT_EQ(OpenOutputFileForReading(&output, path.c_str(), NameCode::kShiftJis), nullptr);
  fclose(output.stream);
}

TEST_F(FileIoTest, OnlyRegularFilesOpenAsMembers) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  // A FIFO without a writer would block an ordinary open for ever.
  for (string path : {Path("fifo"), Path("folder"), string("/dev/null"), Path("missing")}) {
    FileIdentity identity;
    int64_t size;
    EXPECT_EQ(OpenRegularFileForReading(path.c_str(), NameCode::kShiftJis, &identity, &size),
              nullptr)
        << path;
    MemberFile file;
    EXPECT_FALSE(OpenMemberFile(&file, path.c_str(), NameCode::kShiftJis, &identity, &size))
        << path;
  }
}

TEST_F(FileIoTest, SameFileHoweverNamed) {
  string list = Write("list.txt", "a\n");
  // The same two bytes as list.txt, so equal contents or sizes can't pass for the same file.
  string other = Write("other.txt", "a\n");
  ASSERT_EQ(link(list.c_str(), Path("hard").c_str()), 0);
  ASSERT_EQ(symlink("list.txt", Path("soft").c_str()), 0);
  FileIdentity identity = IdentifyPath(list.c_str(), NameCode::kShiftJis);
  EXPECT_TRUE(IsSameFile(identity, IdentifyPath(Path("hard").c_str(), NameCode::kShiftJis)));
  EXPECT_TRUE(IsSameFile(identity, IdentifyPath(Path("soft").c_str(), NameCode::kShiftJis)));
  EXPECT_TRUE(
      IsSameFile(identity, IdentifyPath((folder_ + "/./list.txt").c_str(), NameCode::kShiftJis)));
  EXPECT_FALSE(IsSameFile(identity, IdentifyPath(other.c_str(), NameCode::kShiftJis)));
  // Nothing that isn't a regular file, or doesn't exist, is ever the same.
  EXPECT_FALSE(IsSameFile(IdentifyPath("/dev/null", NameCode::kShiftJis),
                          IdentifyPath("/dev/null", NameCode::kShiftJis)));
  EXPECT_FALSE(IsSameFile(IdentifyPath(Path("missing").c_str(), NameCode::kShiftJis),
                          IdentifyPath(Path("missing").c_str(), NameCode::kShiftJis)));
}

TEST_F(FileIoTest, TextWritesEveryLineFeedAsCrLf) {
  FILE* text = OpenTextForWriting(Path("header.h").c_str(), NameCode::kShiftJis);
  ASSERT_NE(text, nullptr);
  // The CR, the tab and the trail byte 0x5C must pass unchanged; only the line feeds grow,
  // including the one in the first byte and the two in a row.
  const string bytes = "\n//\ta\rb\n\n\x95\x5c\n";
  WriteText(text, bytes.data(), bytes.size());
  WriteText(text, "tail", 4);
  fclose(text);
  FILE* back = fopen(Path("header.h").c_str(), "rb");
  EXPECT_EQ(ContentsOf(back), "\r\n//\ta\rb\r\n\r\n\x95\x5c\r\ntail");
  fclose(back);
}

TEST_F(FileIoTest, TextOfAnyLengthIsConvertedWhole) {
  string many_lines;
  for (int i = 0; i < 3000; ++i) many_lines += "line\n";
  const string long_line(20000, 'x');
  FILE* text = OpenTextForWriting(Path("long.h").c_str(), NameCode::kShiftJis);
  ASSERT_NE(text, nullptr);
  WriteText(text, many_lines.data(), many_lines.size());
  WriteText(text, long_line.data(), long_line.size());
  WriteText(text, "\n", 1);
  fclose(text);
  string expected;
  for (int i = 0; i < 3000; ++i) expected += "line\r\n";
  expected += long_line + "\r\n";
  FILE* back = fopen(Path("long.h").c_str(), "rb");
  EXPECT_EQ(ContentsOf(back), expected);
  fclose(back);
}

TEST_F(FileIoTest, LinesAroundEveryGatheringLengthConvertWhole) {
  // Lines and texts that end just before, at and after a multiple of the
  // length the conversion gathers in, some ending without a line feed.
  string text;
  string expected;
  for (size_t length = 4088; length <= 4100; ++length) {
    for (size_t lines : {1, 2, 3}) {
      string line(length, static_cast<char>('a' + length % 26));
      string one;
      for (size_t i = 0; i < lines; ++i) one += line + "\n";
      text += one;
      // The last copy has no line feed, so the next text's first line runs on from it: with length
      // 4088 and one line, that is 4088 bytes, a line feed, then 4088 bytes joined to the next
      // 4088.
      text += line;
      for (size_t i = 0; i < lines; ++i) expected += line + "\r\n";
      expected += line;
    }
  }
  FILE* out = OpenTextForWriting(Path("lines.h").c_str(), NameCode::kShiftJis);
  ASSERT_NE(out, nullptr);
  WriteText(out, text.data(), text.size());
  // The same text again in pieces of every length up to a little more
  // than the gathering's.
  for (size_t at = 0, piece = 1; at < text.size(); at += piece, piece = piece % 4099 + 1) {
    // The piece grows by one byte each time round, so the cuts fall at shifting places in the
    // lines; the last piece is clipped to what is left.
    size_t length = std::min(piece, text.size() - at);
    WriteText(out, text.data() + at, length);
  }
  fclose(out);
  FILE* back = fopen(Path("lines.h").c_str(), "rb");
  EXPECT_EQ(ContentsOf(back), expected + expected);
  fclose(back);
}

TEST_F(FileIoTest, KernelCopyAppendsAtTheImagesPosition) {
  string data;
  // Steps of 13 run through all 256 byte values before repeating, so a copy shifted by up to 255
  // bytes would not match.
  for (int i = 0; i < 300000; ++i) data += static_cast<char>(i * 13 + 5);
  string path = Write("member.bin", data);
  FileIdentity identity;
  int64_t size;
  MemberFile member;
  ASSERT_TRUE(OpenMemberFile(&member, path.c_str(), NameCode::kShiftJis, &identity, &size));
  FILE* image = fopen(Path("image.bin").c_str(), "wb");
  fwrite("head", 1, 4, image);
  // Stdio holds the four bytes in its own buffer. The flush puts them in the file and moves the
  // descriptor to 4, which is where the copy has to begin.
  fflush(image);
  ASSERT_EQ(CopyInsideKernel(member, image, size), size);
  // The member's end is where the copy left it, and the image goes on
  // after the copied bytes.
  char beyond;
  EXPECT_EQ(ReadMemberBytes(member, &beyond, 1), 0u);
  fwrite("tail", 1, 4, image);
  fclose(image);
  CloseMemberFile(&member);
  FILE* back = fopen(Path("image.bin").c_str(), "rb");
  EXPECT_EQ(ContentsOf(back), "head" + data + "tail");
  fclose(back);
}

// Under a file size limit the kernel copies up to it, then fails: a failure
// after part of the member went across. Both must stand where they stood.
bool CopyUnderLimitPutsBothBack(const string& member_path, const string& image_path) {
  // By default SIGXFSZ ends the process; ignored, it leaves the write past the limit to fail with
  // an error the copy can handle.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  // The image already holds 4 bytes, so at most 99996 bytes of the member fit before the limit.
  limit.rlim_cur = limit.rlim_max = 100000;
  setrlimit(RLIMIT_FSIZE, &limit);
  FileIdentity identity;
  int64_t size;
  MemberFile member;
  if (!OpenMemberFile(&member, member_path.c_str(), NameCode::kShiftJis, &identity, &size)) {
    return false;
  }
  FILE* image = fopen(image_path.c_str(), "wb");
  fwrite("head", 1, 4, image);
  fflush(image);
  // Seeking by 0 from the current place only reports it: the member must be back at 0 and the
  // image at 4, just after "head".
  return CopyInsideKernel(member, image, size) == 0 && lseek(member.descriptor, 0, SEEK_CUR) == 0 &&
         lseek(fileno(image), 0, SEEK_CUR) == 4;
}

TEST_F(FileIoTest, KernelCopyThatFailsPartWayPutsBothBack) {
  string path = Write("member.bin", string(300000, 'm'));
  string image_path = Path("image.bin");
  // The lowered limit and the ignored signal last for the whole process, so the check runs in the
  // child that EXPECT_EXIT starts, and the exit code carries its result.
  EXPECT_EXIT(exit(CopyUnderLimitPutsBothBack(path, image_path) ? 0 : 1),
              testing::ExitedWithCode(0), "");
}

// The image made longer ahead of its writes: the bytes added read as zeros,
// a write inside them keeps the length, and the position never moves.
TEST_F(FileIoTest, ImageExtendsWithoutMovingItsPosition) {
  string path = Path("image.bin");
  FILE* image = fopen(path.c_str(), "w+b");
  ASSERT_NE(image, nullptr);
  fwrite("head", 1, 4, image);
  fflush(image);
  ASSERT_TRUE(ExtendImageTo(image, 70000));
  EXPECT_EQ(lseek(fileno(image), 0, SEEK_CUR), 4);
  ASSERT_TRUE(WriteImageBytes(image, "tail", 4));
  struct stat status;
  ASSERT_EQ(fstat(fileno(image), &status), 0);
  EXPECT_EQ(status.st_size, 70000);
  rewind(image);
  EXPECT_EQ(ContentsOf(image), "headtail" + string(70000 - 8, '\0'));
  fclose(image);
}

// Past a file size limit the length stays as it was, and the call says so.
bool ExtendPastLimitFails(const string& image_path) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = 100000;
  setrlimit(RLIMIT_FSIZE, &limit);
  FILE* image = fopen(image_path.c_str(), "wb");
  fwrite("head", 1, 4, image);
  fflush(image);
  struct stat status;
  return !ExtendImageTo(image, 200000) && fstat(fileno(image), &status) == 0 &&
         status.st_size == 4 && ExtendImageTo(image, 100000);
}

// Whether or not the file system takes the fence, the image keeps its
// length, its bytes and its position, and where it took it the block is gone
// again after its removal.
TEST_F(FileIoTest, FenceLeavesTheImageAsItWas) {
  string path = Path("image.bin");
  FILE* image = fopen(path.c_str(), "w+b");
  ASSERT_NE(image, nullptr);
  fwrite("head", 1, 4, image);
  fflush(image);
  struct stat before;
  ASSERT_EQ(fstat(fileno(image), &before), 0);
  FenceImageEnd(image);
  EXPECT_EQ(lseek(fileno(image), 0, SEEK_CUR), 4);
  ASSERT_TRUE(WriteImageBytes(image, "tail", 4));
  RemoveImageFence(image, 8);
  struct stat after;
  ASSERT_EQ(fstat(fileno(image), &after), 0);
  EXPECT_EQ(after.st_size, 8);
  EXPECT_LE(after.st_blocks, before.st_blocks + after.st_blksize / 512);
  rewind(image);
  EXPECT_EQ(ContentsOf(image), "headtail");
  fclose(image);
}

TEST_F(FileIoTest, ExtendingPastTheFileSizeLimitFails) {
  string image_path = Path("image.bin");
  EXPECT_EXIT(exit(ExtendPastLimitFails(image_path) ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(FileIoTest, KernelCopyIntoAPipeLeavesTheMemberWhereItStood) {
  string path = Write("member.bin", string(100000, 'm'));
  FileIdentity identity;
  int64_t size;
  MemberFile member;
  ASSERT_TRUE(OpenMemberFile(&member, path.c_str(), NameCode::kShiftJis, &identity, &size));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  FILE* image = fdopen(ends[1], "wb");
  EXPECT_EQ(CopyInsideKernel(member, image, size), 0);
  EXPECT_EQ(lseek(member.descriptor, 0, SEEK_CUR), 0);
  fclose(image);
  close(ends[0]);
  CloseMemberFile(&member);
}

TEST_F(FileIoTest, FolderDoesNotOpenAsText) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  // On Linux a plain fopen can open a folder for reading and only the reads fail, so this expects
  // the refusal already at the open.
  EXPECT_EQ(OpenTextForReading(Path("folder").c_str(), NameCode::kShiftJis), nullptr);
}

}  // namespace

namespace {

class NewFileTest : public FileIoTest {};

TEST_F(NewFileTest, CreatesAFileThatIsNotThereYet) {
  // Starts as the opposite of the expected answer, so the call has to set it.
  bool existed = true;
  FILE* file = CreateNewFile(Path("new.bin").c_str(), NameCode::kShiftJis, &existed);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(fwrite("abc", 1, 3, file), 3u);
  EXPECT_EQ(fclose(file), 0);
  FILE* back = fopen(Path("new.bin").c_str(), "rb");
  EXPECT_EQ(ContentsOf(back), "abc");
  fclose(back);
}

TEST_F(NewFileTest, NeverOpensWhatIsInTheWay) {
  Write("file", "keep");
  ASSERT_EQ(symlink("file", Path("link").c_str()), 0);
  // The name is taken although its target doesn't exist; following the link would create the
  // target instead of failing.
  ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0777), 0);
  for (const char* name : {"file", "link", "dangling", "folder"}) {
    bool existed = false;
    EXPECT_EQ(CreateNewFile(Path(name).c_str(), NameCode::kShiftJis, &existed), nullptr) << name;
    EXPECT_TRUE(existed) << name;
  }
  struct stat status;
  EXPECT_NE(lstat(Path("nowhere").c_str(), &status), 0);  // the link was not followed
  FILE* kept = fopen(Path("file").c_str(), "rb");
  EXPECT_EQ(ContentsOf(kept), "keep");
  fclose(kept);
}

TEST_F(NewFileTest, AMissingFolderIsNoFileInTheWay) {
  bool existed = true;
  // The call fails here as it does for a name already taken, and only the flag tells the two
  // apart.
  EXPECT_EQ(CreateNewFile(Path("missing/new.bin").c_str(), NameCode::kShiftJis, &existed), nullptr);
  EXPECT_FALSE(existed);
}

}  // namespace
