#include "pack/option_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using std::string;
using std::vector;

// The command line's words as main has them, after the program's name.
struct CommandLine {
  vector<string> words;
  vector<char*> argv;

  explicit CommandLine(vector<string> given) : words(std::move(given)) {
    argv.push_back(const_cast<char*>("program"));
    for (string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(argv.size()) - 1; }
};

// Where the loop over the options stops: the first operand's index.
int FirstOperand(CommandLine* line) {
  int at = 1;
  for (; MoreOptions(line->argc(), line->argv.data(), &at); ++at) {
  }
  return at;
}

TEST(MoreOptions, EndsAtTheFirstNameOrPastTheDoubleDash) {
  struct Case {
    vector<string> words;
    int first_operand;
  };
  const Case cases[] = {
      {{}, 1},
      {{"list.txt"}, 1},
      {{"-q", "--atomic", "list.txt"}, 3},
      {{"-", "-q"}, 1},  // a lone dash is a name (standard input, to most tools)
      {{"-q", "--", "-q"}, 3},
      {{"--", "--"}, 2},  // only the first ends the options; the second is a name
      {{"--", ""}, 2},
      {{"", "-q"}, 1},
      {{"-q", "--"}, 3},
  };
  for (const Case& c : cases) {
    CommandLine line(c.words);
    EXPECT_EQ(FirstOperand(&line), c.first_operand) << ::testing::PrintToString(c.words);
  }
}

TEST(OptionValue, JoinedSeparateAndShortForms) {
  struct Case {
    vector<string> words;
    const char* value;  // null: not this option
    int at_after;
  };
  const Case cases[] = {
      {{"--directory=in"}, "in", 1},
      {{"--directory="}, "", 1},
      {{"--directory", "in"}, "in", 2},
      {{"--directory", "--"}, "--", 2},  // a separate value is whatever follows
      {{"-Cin"}, "in", 1},
      {{"-C", "in"}, "in", 2},
      {{"--directoryx=in"}, nullptr, 1},
      {{"--dir=in"}, nullptr, 1},
      {{"-q"}, nullptr, 1},
  };
  for (const Case& c : cases) {
    CommandLine line(c.words);
    int at = 1;
    const char* value = OptionValue(line.argc(), line.argv.data(), &at, "--directory", "-C");
    if (c.value == nullptr) {
      EXPECT_EQ(value, nullptr) << ::testing::PrintToString(c.words);
    } else {
      ASSERT_NE(value, nullptr) << ::testing::PrintToString(c.words);
      EXPECT_STREQ(value, c.value) << ::testing::PrintToString(c.words);
    }
    EXPECT_EQ(at, c.at_after) << ::testing::PrintToString(c.words);
  }
}

TEST(OptionValue, AMissingValueEndsTheRun) {
  CommandLine line({"--directory"});
  int at = 1;
  EXPECT_EXIT(OptionValue(line.argc(), line.argv.data(), &at, "--directory", "-C"),
              testing::ExitedWithCode(1), "");
}

}  // namespace
