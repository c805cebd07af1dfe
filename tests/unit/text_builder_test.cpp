/*
 * Checks that text built piece by piece in a caller's buffer comes out exact, and that a piece too
 * long for it ends the process with code 1. BeginText ties the builder to the buffer, the appends
 * continue where the last one stopped, and EndText gives the zero-terminated text.
 */
#include "pack/text_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pack/console_texts.h"

namespace {

using std::string;

TEST(TextBuilder, PiecesAndNumbersInOrder) {
  char buffer[128];
  TextBuilder text;
  BeginText(&text, buffer, sizeof buffer, &kHeaderWriteFailed, nullptr);
  AppendText(&text, "a");
  AppendBytes(&text, "bc\0d", 4);  // bytes, a zero among them, as they are
  AppendDecimal(&text, 0);
  AppendText(&text, "|");
  AppendDecimal(&text, UINT64_MAX);
  AppendText(&text, "|");
  AppendSigned(&text, -1);
  AppendText(&text, "|");
  AppendSigned(&text, INT64_MIN);
  AppendText(&text, "|");
  AppendSigned(&text, 2147483647);
  EndText(&text);
  // Built with the length, since the zero byte at index 3 would end a plain C string.
  EXPECT_EQ(string(buffer, text.length),
            string("abc\0d", 5) + "0|18446744073709551615|-1|-9223372036854775808|2147483647");
  EXPECT_EQ(buffer[text.length], '\0');
}

TEST(TextBuilder, FillsItsBufferToTheLastByteBeforeTheZero) {
  // Three characters and the closing zero use all four bytes.
  char buffer[4];
  TextBuilder text;
  BeginText(&text, buffer, sizeof buffer, &kHeaderWriteFailed, nullptr);
  AppendText(&text, "12");
  AppendDecimal(&text, 3);
  EXPECT_STREQ(EndText(&text), "123");
}

using TextBuilderDeathTest = testing::Test;

TEST(TextBuilderDeathTest, APieceThatDoesNotFitEndsTheProcessRatherThanCutTheText) {
  // Each one byte past what the buffer holds: a number, a piece, a piece
  // after a number, with and without a path for the message.
  const struct {
    const char* what;
    const char* path;
    uint64_t number;
    const char* piece;
  } cases[] = {
      {"a number", nullptr, 1234, ""},
      {"a piece", "index.h", 0, "1234"},
      {"a piece after a number", nullptr, 12, "34"},
  };
  // 1234, or 12 then 34, needs five bytes with the closing zero, so the child must exit with 1;
  // reaching exit(0) would fail the test.
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          char buffer[4];
          TextBuilder text;
          BeginText(&text, buffer, sizeof buffer, &kHeaderWriteFailed, c.path);
          if (c.number != 0) AppendDecimal(&text, c.number);
          AppendText(&text, c.piece);
          exit(0);
        },
        testing::ExitedWithCode(1), "")
        << c.what;
  }
}

}  // namespace
