#include "cli/dependency_file_writer.h"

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

// GNU Make and Ninja both read a run of 2N+1 backslashes before a blank as N
// backslashes and the blank, "\#" and "\:" as the bare character, "$$" as
// "$", and other backslashes as they are.
TEST(DependencyFileWriter, NamesEscapedAsMakeAndNinjaReadThem) {
  const struct {
    const char* name;
    const char* written;
  } cases[] = {
      {"data/a.bin", "data/a.bin"},
      {"/d$x/a", "/d$$x/a"},
      {"/d#x/a", "/d\\#x/a"},
      {"R&D", nullptr},
      {"my folder/a", "my\\ folder/a"},
      {"back\\slash/a", "back\\slash/a"},
      {"one\\ blank", "one\\\\\\ blank"},
      {"g:h", "g\\:h"},
      {"C:\\data\\a.bin", "C\\:\\data\\a.bin"},
      // A '[' that no ']' follows is no wildcard to Make's glob.
      {"m[1.bin", "m[1.bin"},
      {"m]1[.bin", "m]1[.bin"},
      {"(x)", "(x)"},
      {"a(b).bin", "a(b).bin"},
      {"t~", "t~"},
      // 表 is 0x95 0x5C: its second byte is a backslash to Make and Ninja.
      {"\x95\\.bin", "\x95\\.bin"},
      {"\x95\\ x", "\x95\\\\\\ x"},
      {"$$##", "$$$$\\#\\#"},
  };
  for (const auto& c : cases) {
    if (c.written == nullptr) continue;
    EXPECT_TRUE(CanWriteMakeName(c.name)) << c.name;
    EXPECT_EQ(MakeNameOf(c.name), c.written) << c.name;
  }
}

// Bytes neither reader has an escape for, and spellings the two read apart:
// no dependency file is better than one that breaks the build or loses a
// member.
TEST(DependencyFileWriter, NamesNoSpellingReadsBackInBoth) {
  const char* refused[] = {"R&D/a.bin", "it's.bin", "a*.bin", "a?.bin", "say\"hi\"", "a<b", "a>b",
                           "a^b", "a`b", "a;b", "a|b", "k=v", "tab\tbed", "cr\rx", "bell\x07",
                           "del\x7f", "", "~/a.bin", "~root", "ends:", "ends\\",
                           // A backslash right before a byte that takes an escape.
                           "q\\#r", "q\\:r", "q\\$r",
                           // ソ# is 0x83 0x5C '#'; ポ is 0x83 0x7C, a '|' to Ninja.
                           "\x83\\#.bin", "\x83|.bin",
                           // Make's member of an archive.
                           "lib(member)", "x(1)",
                           // A set of characters to Make's glob; ー is 0x81 0x5B
                           // and ゾ 0x83 0x5D.
                           "x[1].bin", "d/[a]", "\x81[\x83].bin"};
  for (const char* name : refused) EXPECT_FALSE(CanWriteMakeName(name)) << name;
}

// Make's special targets and suffix rules are names without a folder that
// begin with '.'; it drops a leading "./" before it looks.
TEST(DependencyFileWriter, NamesMakeTakesForSpecialTargets) {
  for (const char* name : {".IGNORE", "./.PHONY", ".//.c.o", "./././.x"}) {
    EXPECT_TRUE(LooksLikeSpecialTarget(name)) << name;
  }
  for (const char* name : {"../a.bin", "./a/.IGNORE", "d/.IGNORE", "a.IGNORE", ".\\x"}) {
    EXPECT_FALSE(LooksLikeSpecialTarget(name)) << name;
  }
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
    remove((folder_ + "/other.d").c_str());
    rmdir(folder_.c_str());
  }
  string folder_;
  string path_;
};

TEST_F(DependencyFileRun, RuleThenOneRulelessTargetPerFile) {
  setenv("BRELVANTOR_DEPFILE", path_.c_str(), 1);
  DependencyFile dependencies;
  BeginDependencyFile(&dependencies, nullptr, false, NameCode::kShiftJis, DependencyCharset::kUtf8);
  FileIdentity unknown = {false, false, 0, 0};
  RecordDependency(&dependencies, "/lists/list.txt", unknown);
  RecordDependency(&dependencies, "/members/a b.bin", unknown);
  RecordDependency(&dependencies, "/members/$1", unknown);
  WriteDependencyFile(&dependencies, "out.bin", "include/pack.h");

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

// Names go out as the run opened them, relative ones relative: a build that
// runs from the same folder finds them, whatever the folders above it are
// called.
TEST_F(DependencyFileRun, NamesAsOpened) {
  setenv("BRELVANTOR_DEPFILE", path_.c_str(), 1);
  DependencyFile dependencies;
  BeginDependencyFile(&dependencies, nullptr, false, NameCode::kShiftJis, DependencyCharset::kUtf8);
  FileIdentity unknown = {false, false, 0, 0};
  RecordDependency(&dependencies, "./a.bin", unknown);
  RecordDependency(&dependencies, "data/b.bin", unknown);
  WriteDependencyFile(&dependencies, "../o", "h");
  FILE* written = fopen(path_.c_str(), "rb");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(ContentsOf(written),
            "../o h: \\\n  ./a.bin \\\n  data/b.bin\n\n./a.bin:\n\ndata/b.bin:\n");
  fclose(written);
}

// --depfile wins over the variable.
TEST_F(DependencyFileRun, TheOptionWinsOverTheVariable) {
  setenv("BRELVANTOR_DEPFILE", path_.c_str(), 1);
  string other = folder_ + "/other.d";
  DependencyFile dependencies;
  BeginDependencyFile(&dependencies, other.c_str(), false, NameCode::kShiftJis,
                      DependencyCharset::kUtf8);
  EXPECT_EQ(dependencies.path, other);
  FileIdentity unknown = {false, false, 0, 0};
  RecordDependency(&dependencies, "a.bin", unknown);
  WriteDependencyFile(&dependencies, "o", "h");
  EXPECT_EQ(access(other.c_str(), F_OK), 0);
  EXPECT_EQ(access(path_.c_str(), F_OK), -1);
}

TEST_F(DependencyFileRun, NothingWithoutTheVariableOrWithAnEmptyOne) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value == nullptr) {
      unsetenv("BRELVANTOR_DEPFILE");
    } else {
      setenv("BRELVANTOR_DEPFILE", value, 1);
    }
    DependencyFile dependencies;
    BeginDependencyFile(&dependencies, nullptr, false, NameCode::kShiftJis,
                        DependencyCharset::kUtf8);
    EXPECT_EQ(dependencies.path, nullptr);
    FileIdentity unknown = {false, false, 0, 0};
    RecordDependency(&dependencies, "a.bin", unknown);
    EXPECT_EQ(dependencies.length, 0u);
    WriteDependencyFile(&dependencies, "o", "h");
    EXPECT_EQ(access(path_.c_str(), F_OK), -1);
  }
}

// Many members: the gathered names grow past their first allocation and
// come out whole and in order.
TEST_F(DependencyFileRun, ManyMembersInOrder) {
  setenv("BRELVANTOR_DEPFILE", path_.c_str(), 1);
  DependencyFile dependencies;
  BeginDependencyFile(&dependencies, nullptr, false, NameCode::kShiftJis, DependencyCharset::kUtf8);
  FileIdentity unknown = {false, false, 0, 0};
  string expected_rule = "o h:";
  string expected_alone;
  for (int i = 0; i < 3000; ++i) {
    string name = "/m/" + std::to_string(i) + string(i % 50, 'x');
    RecordDependency(&dependencies, name.c_str(), unknown);
    expected_rule += " \\\n  " + name;
    expected_alone += "\n" + name + ":\n";
  }
  WriteDependencyFile(&dependencies, "o", "h");
  FILE* written = fopen(path_.c_str(), "rb");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(ContentsOf(written), expected_rule + "\n" + expected_alone);
  fclose(written);
}

}  // namespace
