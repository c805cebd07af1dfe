/*
 * Checks how ReadListEntry cuts a list stream into names. Each call fills the caller's buffer with
 * one name and returns its length, and a length of 0 means the list has ended. NamesOf repeats the
 * call until then, so the table's cases can compare whole lists. The other tests call it directly
 * to look at the end, the terminator and a read error.
 */
#include "pack/list_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "pack/name_buffer.h"
#include "test_files.h"

namespace {

using std::string;

// Every name the list yields until the first name of length 0.
std::vector<string> NamesOf(FILE* list) {
  std::vector<string> names;
  char name[kNameBufferBytes];
  size_t length;
  while ((length = ReadListEntry(list, "list.txt", name)) > 0) {
    // string(name) stops at the first zero byte, so this also checks that the terminator stands
    // exactly at the returned length.
    EXPECT_EQ(length, string(name).size());
    names.push_back(string(name, length));
  }
  return names;
}

struct ListCase {
  const char* what;
  string list;
  std::vector<string> names;
};

// Stands before the table because objects in one file are constructed in order, and the table's
// entries are built from it.
const string k2048(2048, 'x');

// Lists with a zero byte give their length, since a plain literal would end there. The literals
// are split after Ctrl-Z because a following b or c would be read as another hex digit of the
// escape. A CR is dropped only right before a line feed: in "a\r\r\nb\n" the first CR stays in the
// name and the second goes.
const ListCase kListCases[] = {
    {"two names on one line", "a.bin b.bin\n", {"a.bin", "b.bin"}},
    {"tabs, blanks and empty lines before a name", "\n\n\t  \ta.bin\n\n", {"a.bin"}},
    {"CR LF line ends", "a.bin\r\nb.bin\r\n", {"a.bin", "b.bin"}},
    {"last line without a line feed", "a.bin\nb.bin", {"a.bin", "b.bin"}},
    {"a long line is cut into names of 2048 bytes", k2048 + "yz\n", {k2048, "yz"}},
    {"2048 bytes then a line feed: no empty name", k2048 + "\nq\n", {k2048, "q"}},
    {"a zero byte ends a name", string("a.b\0c.d\n", 8), {"a.b", "c.d"}},
    {"a zero byte where a name would begin ends the list", string("a\n\0b\n", 5), {"a"}},
    {"empty file", "", {}},
    {"separators only", " \t\n\r\n ", {}},
    {"lone CRs are name bytes", "a.bin\rb.bin\r", {"a.bin\rb.bin\r"}},
    {"CR before CR LF", "a\r\r\nb\n", {"a\r", "b"}},
    {"Ctrl-Z ends the list for good",
     "a.bin\nb.bin\x1a"
     "c.bin\n",
     {"a.bin", "b.bin"}},
    {"Ctrl-Z right after a CR",
     "a\r\x1a"
     "b\n",
     {"a\r"}},
    {"vertical tab and form feed are name bytes", "a\vb\fc\n", {"a\vb\fc"}},
    {"0xFF is an ordinary byte", "\xff.bin\n\xff\n", {"\xff.bin", "\xff"}},
    {"Shift-JIS names pass whole",
     "\x95\x5c\\x.bin\r\n\x83\x4c\x83\x83.bin\n",
     {"\x95\x5c\\x.bin", "\x83\x4c\x83\x83.bin"}},
};

TEST(ListReader, YieldsNamesAsWritten) {
  for (const ListCase& c : kListCases) {
    SCOPED_TRACE(c.what);
    FILE* list = StreamHolding(c.list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(NamesOf(list), c.names);
    fclose(list);
  }
}

TEST(ListReader, EndOfFileAndCtrlZStayTheEnd) {
  for (const char* text : {"a\n",
                           "a\x1a"
                           "b\n"}) {
    FILE* list = StreamHolding(text);
    char name[kNameBufferBytes];
    EXPECT_EQ(ReadListEntry(list, "list.txt", name), 1u);
    // After Ctrl-Z the stream still holds b and a line feed, which repeated calls must not reach.
    for (int again = 0; again < 3; ++again) EXPECT_EQ(ReadListEntry(list, "list.txt", name), 0u);
    fclose(list);
  }
}

// Only the terminator is written after a name, not the whole buffer cleared:
// nothing of the longer name before may show through in a shorter one.
TEST(ListReader, ShorterNameAfterLongerOneEndsAtItsOwnLength) {
  FILE* list = StreamHolding("longer-name\nab\n");
  char name[kNameBufferBytes];
  ReadListEntry(list, "list.txt", name);
  ASSERT_EQ(ReadListEntry(list, "list.txt", name), 2u);
  EXPECT_EQ(string(name), "ab");
  fclose(list);
}

TEST(ListReader, NameOfTheFullLengthIsTerminated) {
  string full(kNameMaxBytes, 'x');
  FILE* list = StreamHolding(full + "\n");
  char name[kNameBufferBytes];
  // The filler makes sure that a zero after the name was written by the call.
  memset(name, 'y', sizeof name);
  ASSERT_EQ(ReadListEntry(list, "list.txt", name), kNameMaxBytes);
  EXPECT_EQ(name[kNameMaxBytes], '\0');
  EXPECT_EQ(string(name), full);
  fclose(list);
}

TEST(ListReaderDeathTest, ReadErrorEndsTheRun) {
  // A stream open for writing only fails every read with an error, not an end.
  FILE* list = tmpfile();
  ASSERT_NE(list, nullptr);
  FILE* write_only = fdopen(dup(fileno(list)), "w");
  ASSERT_NE(write_only, nullptr);
  char name[kNameBufferBytes];
  EXPECT_EXIT(ReadListEntry(write_only, "list.txt", name), testing::ExitedWithCode(1), "");
}

}  // namespace
