#include "pack/dependency_file_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_files.h"

namespace {

using std::string;

string MakeNameOf(const string& name) {
  FILE* out = tmpfile();
  WriteMakeName(out, name.c_str());
  string written = ContentsOf(out);
  fclose(out);
  return written;
}

// Ninja and CMake read a run of 2N+1 backslashes before a blank or tab as N
// backslashes and the character itself, k backslashes before '#' as k - 1,
// and other backslashes as they are.
TEST(DependencyFileWriter, NamesEscapedAsNinjaAndCMakeReadThem) {
  const struct {
    const char* name;
    const char* written;
  } cases[] = {
      {"/data/a.bin", "/data/a.bin"},
      {"/d$x/a", "/d$$x/a"},
      {"/d#x/a", "/d\\#x/a"},
      {"/my folder/a", "/my\\ folder/a"},
      {"/tab\tbed/a", "/tab\\\tbed/a"},
      {"/back\\slash/a", "/back\\slash/a"},
      {"/one\\ blank", "/one\\\\\\ blank"},
      {"/two\\\\#hash", "/two\\\\\\#hash"},
      // ソ# is 0x83 0x5C '#'.
      {"/\x83\\#.bin", "/\x83\\\\#.bin"},
      // 表 is 0x95 0x5C: its second byte is a backslash to Make and Ninja.
      {"/\x95\\.bin", "/\x95\\.bin"},
      {"/\x95\\ x", "/\x95\\\\\\ x"},
      {"$$##", "$$$$\\#\\#"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeNameOf(c.name), c.written) << c.name;
}

class DependencyFileRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder_template[] = "/tmp/brelvantor-depfile-XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    folder_ = folder_template;
    path_ = folder_ + "/deps.d";
  }
  void TearDown() override {
    unsetenv("BRELVANTOR_DEPFILE");
    remove(path_.c_str());
    rmdir(folder_.c_str());
  }
  string folder_;
  string path_;
};

TEST_F(DependencyFileRun, RuleThenOneRulelessTargetPerFile) {
  setenv("BRELVANTOR_DEPFILE", path_.c_str(), 1);
  DependencyFile dependencies;
  BeginDependencyFile(&dependencies, NameCode::kShiftJis);
  FileIdentity unknown = {false, false, 0, 0};
  RecordDependency(&dependencies, "/lists/list.txt", unknown);
  RecordDependency(&dependencies, "/members/a b.bin", unknown);
  RecordDependency(&dependencies, "/members/$1", unknown);
  WriteDependencyFile(&dependencies, "out.bin", "include/pack.h", NameCode::kShiftJis);

  FILE* written = fopen(path_.c_str(), "rb");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(ContentsOf(written),
            "out.bin include/pack.h: \\\n"
            "  /lists/list.txt \\\n"
            "  /members/a\\ b.bin \\\n"
            "  /members/$$1\n"
            "\n/lists/list.txt:\n"
            "\n/members/a\\ b.bin:\n"
            "\n/members/$$1:\n");
  fclose(written);
}

TEST_F(DependencyFileRun, RelativeNamesFromTheWorkingFolder) {
  setenv("BRELVANTOR_DEPFILE", path_.c_str(), 1);
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  DependencyFile dependencies;
  BeginDependencyFile(&dependencies, NameCode::kShiftJis);
  FileIdentity unknown = {false, false, 0, 0};
  RecordDependency(&dependencies, "./a.bin", unknown);
  WriteDependencyFile(&dependencies, "o", "h", NameCode::kShiftJis);
  FILE* written = fopen(path_.c_str(), "rb");
  ASSERT_NE(written, nullptr);
  string folder = MakeNameOf(here);
  EXPECT_EQ(ContentsOf(written), "o h: \\\n  " + folder + "/./a.bin\n\n" + folder + "/./a.bin:\n");
  fclose(written);
  free(here);
}

TEST_F(DependencyFileRun, NothingWithoutTheVariableOrWithAnEmptyOne) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value == nullptr) {
      unsetenv("BRELVANTOR_DEPFILE");
    } else {
      setenv("BRELVANTOR_DEPFILE", value, 1);
    }
    DependencyFile dependencies;
    BeginDependencyFile(&dependencies, NameCode::kShiftJis);
    EXPECT_EQ(dependencies.path, nullptr);
    FileIdentity unknown = {false, false, 0, 0};
    RecordDependency(&dependencies, "a.bin", unknown);
    EXPECT_EQ(dependencies.length, 0u);
    WriteDependencyFile(&dependencies, "o", "h", NameCode::kShiftJis);
    EXPECT_EQ(access(path_.c_str(), F_OK), -1);
  }
}

// Many members: the gathered names grow past their first allocation and
// come out whole and in order.
TEST_F(DependencyFileRun, ManyMembersInOrder) {
  setenv("BRELVANTOR_DEPFILE", path_.c_str(), 1);
  DependencyFile dependencies;
  BeginDependencyFile(&dependencies, NameCode::kShiftJis);
  FileIdentity unknown = {false, false, 0, 0};
  string expected_rule = "o h:";
  string expected_alone;
  for (int i = 0; i < 3000; ++i) {
    string name = "/m/" + std::to_string(i) + string(i % 50, 'x');
    RecordDependency(&dependencies, name.c_str(), unknown);
    expected_rule += " \\\n  " + name;
    expected_alone += "\n" + name + ":\n";
  }
  WriteDependencyFile(&dependencies, "o", "h", NameCode::kShiftJis);
  FILE* written = fopen(path_.c_str(), "rb");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(ContentsOf(written), expected_rule + "\n" + expected_alone);
  fclose(written);
}

}  // namespace
