/*
 * Checks the exact bytes of the offset header the writer produces, and that a failed write ends
 * the run. Each test puts an `OffsetHeader` on a stream, writes the prologue, then zero or more
 * member blocks, then in some tests the epilogue, and reads the text back with `ContentsOf` before
 * closing the stream. The prologue must come first: member blocks are handed only the header
 * object and their own name and numbers, yet their lines repeat the `BASESIZE_` name made from the
 * prologue's path.
 */
#include "cli/offset_header_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "member_block.h"
#include "test_files.h"

namespace {

using std::string;

// A header as the writer keeps it, on a stream of the test's own.
OffsetHeader HeaderOn(FILE* stream) {
  // Every field but the stream starts as zero or null, so no name or state carries over from one
  // test to the next.
  OffsetHeader output = {};
  output.file.stream = stream;
  return output;
}

TEST(OffsetHeaderWriter, WorkedExampleLineByLineInCrLf) {
  OffsetHeader header = HeaderOn(tmpfile());
  WriteHeaderPrologue(&header, "out\\pack.h", 2048, NameCode::kShiftJis);
  // The caller supplies the block numbers. With 2048-byte blocks, 1000 bytes take one block from
  // block 0, so the next member's 3000 bytes start at block 1 and take two.
  WriteMemberBlock(&header, "data\\a.bin", 0, 1, 1000, NameCode::kShiftJis);
  WriteMemberBlock(&header, "b.dat", 1, 2, 3000, NameCode::kShiftJis);
  WriteHeaderEpilogue(&header);
  EXPECT_EQ(ContentsOf(header.file.stream),
            "//\r\n"
            "//\tpack.h\r\n"
            "//\r\n"
            "#if !defined(INCLUDE_pack_h)\r\n"
            "#define\tINCLUDE_pack_h\r\n"
            "#define\tBASESIZE_pack_h\t(2048)\r\n"
            "\r\n"
            "//\ta.bin\r\n"
            "#define\tOFFSET_a_bin\t(BASESIZE_pack_h*0)\r\n"
            "#define\tSECTERSIZE_a_bin\t(BASESIZE_pack_h*1)\r\n"
            "#define\tTRUESIZE_a_bin\t(1000)\r\n"
            "\r\n"
            "//\tb.dat\r\n"
            "#define\tOFFSET_b_dat\t(BASESIZE_pack_h*1)\r\n"
            "#define\tSECTERSIZE_b_dat\t(BASESIZE_pack_h*2)\r\n"
            "#define\tTRUESIZE_b_dat\t(3000)\r\n"
            "\r\n"
            "#endif\t// INCLUDE_pack_h\r\n"
            "\r\n");
  fclose(header.file.stream);
}

TEST(OffsetHeaderWriter, NoMembersGivesOpeningThenClosingLines) {
  OffsetHeader header = HeaderOn(tmpfile());
  // With no directory and no full stop in the path, the whole name goes into the macros and gains
  // no trailing underscore.
  WriteHeaderPrologue(&header, "offsets", 512, NameCode::kShiftJis);
  WriteHeaderEpilogue(&header);
  EXPECT_EQ(ContentsOf(header.file.stream),
            "//\r\n//\toffsets\r\n//\r\n#if !defined(INCLUDE_offsets)\r\n"
            "#define\tINCLUDE_offsets\r\n#define\tBASESIZE_offsets\t(512)\r\n\r\n"
            "#endif\t// INCLUDE_offsets\r\n\r\n");
  fclose(header.file.stream);
}

TEST(OffsetHeaderWriter, MacroNamesAreIdentifiersAndCommentsShowTheNames) {
  OffsetHeader header = HeaderOn(tmpfile());
  // The stem's full stop follows 報, whose trail byte lies in the lead range:
  // it is a full stop all the same and becomes an underscore; the hyphen and
  // the plus do too. The comment line shows the file name as it is, and
  // numbers are signed 32-bit.
  WriteHeaderPrologue(&header, "out/\x8f\xee\x95\xf1-v+.h", 0x7FFFFFFF, NameCode::kShiftJis);
  WriteMemberBlock(&header, "dir/my-data.bin", 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF,
                   NameCode::kShiftJis);
  // In Shift_JIS, 95 5C is one character whose second byte has the value of a backslash; the
  // separator is the backslash after it, leaving `empty` as the name. A member of no blocks and no
  // bytes still gets all three macros.
  WriteMemberBlock(&header, "\x95\x5c\\empty", 0x7FFFFFFF, 0, 0, NameCode::kShiftJis);
  string text = ContentsOf(header.file.stream);
  // Position 0 means that the header opens with this text. In `_v__h` the single underscore was
  // the hyphen, and the pair were the plus and the full stop.
  EXPECT_EQ(text.find("//\r\n//\t\x8f\xee\x95\xf1-v+.h\r\n//\r\n"
                      "#if !defined(INCLUDE_\x8f\xee\x95\xf1_v__h)\r\n"
                      "#define\tINCLUDE_\x8f\xee\x95\xf1_v__h\r\n"
                      "#define\tBASESIZE_\x8f\xee\x95\xf1_v__h\t(2147483647)\r\n"),
            0u)
      << text;
  // The product is written as an expression, not worked out, so the largest block number and block
  // size can stand together here without overflow.
  EXPECT_NE(
      text.find("//\tmy-data.bin\r\n"
                "#define\tOFFSET_my_data_bin\t(BASESIZE_\x8f\xee\x95\xf1_v__h*2147483647)\r\n"
                "#define\tSECTERSIZE_my_data_bin\t(BASESIZE_\x8f\xee\x95\xf1_v__h*2147483647)\r\n"
                "#define\tTRUESIZE_my_data_bin\t(2147483647)\r\n\r\n"),
      string::npos)
      << text;
  EXPECT_NE(
      text.find("//\tempty\r\n#define\tOFFSET_empty\t(BASESIZE_\x8f\xee\x95\xf1_v__h*2147483647)"
                "\r\n#define\tSECTERSIZE_empty\t(BASESIZE_\x8f\xee\x95\xf1_v__h*0)\r\n"
                "#define\tTRUESIZE_empty\t(0)\r\n"),
      string::npos)
      << text;
  fclose(header.file.stream);
}

TEST(OffsetHeaderWriter, Utf8NamesFollowTheUtf8Rules) {
  OffsetHeader header = HeaderOn(tmpfile());
  // あ is E3 81 82 and データ holds 0x83 and 0x87 bytes: no lead-byte test
  // applies, so every slash, backslash and full stop is a mark.
  WriteHeaderPrologue(&header, "\xe3\x81\x82-pack.h", 2048, NameCode::kUtf8);
  // The last byte of あ, 82, would be a lead byte in Shift_JIS; read as UTF-8 it must not shield
  // the full stop right after it.
  WriteMemberBlock(&header, "\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf\\\xe3\x81\x82.bin", 0, 1, 1,
                   NameCode::kUtf8);
  WriteHeaderEpilogue(&header);
  EXPECT_EQ(ContentsOf(header.file.stream),
            "//\r\n//\t\xe3\x81\x82-pack.h\r\n//\r\n"
            "#if !defined(INCLUDE_\xe3\x81\x82_pack_h)\r\n"
            "#define\tINCLUDE_\xe3\x81\x82_pack_h\r\n"
            "#define\tBASESIZE_\xe3\x81\x82_pack_h\t(2048)\r\n\r\n"
            "//\t\xe3\x81\x82.bin\r\n"
            "#define\tOFFSET_\xe3\x81\x82_bin\t(BASESIZE_\xe3\x81\x82_pack_h*0)\r\n"
            "#define\tSECTERSIZE_\xe3\x81\x82_bin\t(BASESIZE_\xe3\x81\x82_pack_h*1)\r\n"
            "#define\tTRUESIZE_\xe3\x81\x82_bin\t(1)\r\n\r\n"
            "#endif\t// INCLUDE_\xe3\x81\x82_pack_h\r\n\r\n");
  fclose(header.file.stream);
}

TEST(OffsetHeaderWriter, LongestNamesFitOnTheirLines) {
  OffsetHeader header = HeaderOn(tmpfile());
  // The `SECTERSIZE_` line carries both names, so with 35 other bytes it comes to 4131, and a line
  // buffer sized for one name would cut it short.
  string stem(2048, 's');
  string member(2048, 'm');
  WriteHeaderPrologue(&header, stem.c_str(), 2048, NameCode::kShiftJis);
  WriteMemberBlock(&header, member.c_str(), 1, 1, 1, NameCode::kShiftJis);
  EXPECT_NE(ContentsOf(header.file.stream)
                .find("#define\tSECTERSIZE_" + member + "\t(BASESIZE_" + stem + "*1)\r\n"),
            string::npos);
  fclose(header.file.stream);
}

TEST(OffsetHeaderWriterDeathTest, UnwritableHeaderEndsTheRun) {
  // A stream opened only for reading refuses the write itself, so the prologue call alone must end
  // the run.
  OffsetHeader read_only = HeaderOn(fopen("/dev/null", "rb"));
  ASSERT_NE(read_only.file.stream, nullptr);
  EXPECT_EXIT(WriteHeaderPrologue(&read_only, "pack.h", 2048, NameCode::kShiftJis),
              testing::ExitedWithCode(1), "");
  // A full disk shows when the buffered lines go out at the close.
  OffsetHeader full = HeaderOn(fopen("/dev/full", "wb"));
  ASSERT_NE(full.file.stream, nullptr);
  // Both calls run in the death test's child process, so its exit leaves this process running. The
  // empty pattern accepts whatever message is printed; only the exit code of 1 is checked.
  EXPECT_EXIT(
      {
        WriteHeaderPrologue(&full, "pack.h", 2048, NameCode::kShiftJis);
        CloseOffsetHeader(&full);
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
