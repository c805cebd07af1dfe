/*
 * Checks the full paths that AbsolutePath makes, each through a helper that offers a tiny buffer
 * first and one of the reported length after it.
 */
#include "platform/absolute_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using std::string;

string Absolute(const char* path) {
  char small[4];
  size_t length = AbsolutePath(path, NameCode::kShiftJis, small, sizeof small);
  EXPECT_GT(length, 0u);
  // The length leaves out the closing zero, so "/" fits, while "/etc", exactly 4 bytes, already
  // needs the second call.
  if (length < sizeof small) return small;
  // Too small: the length tells the room to ask for.
  string out(length + 1, '\0');
  EXPECT_EQ(AbsolutePath(path, NameCode::kShiftJis, &out[0], out.size()), length);
  out.resize(length);
  return out;
}

TEST(AbsolutePath, RelativeNamesJoinTheWorkingFolderUnchanged) {
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(Absolute("a.bin"), string(here) + "/a.bin");
  // Nothing is folded: the bytes stay those that were opened.
  EXPECT_EQ(Absolute("./x/../\x95\\.bin"), string(here) + "/./x/../\x95\\.bin");
  free(here);
}

TEST(AbsolutePath, AbsoluteNamesAsTheyAre) {
  EXPECT_EQ(Absolute("/data/a.bin"), "/data/a.bin");
  EXPECT_EQ(Absolute("/"), "/");
}

TEST(AbsolutePath, FromTheRootFolder) {
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  // The root ends in its own slash: joined like other folders it would give "//etc".
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(Absolute("etc"), "/etc");
  ASSERT_EQ(chdir(here), 0);
  free(here);
}

}  // namespace
