// The offset header's format, written by the packer and read back by the
// inspector: both build and match its lines from these pieces alone, so
// that a change to the format is made here once. A header reads
//
//   //
//   //<tab><the header's file name>
//   //
//   #if !defined(INCLUDE_<stem>)
//   #define<tab>INCLUDE_<stem>
//   #define<tab>BASESIZE_<stem><tab>(<base size>)
//   <blank>
//
// then per member, in image order,
//
//   //<tab><label>
//   #define<tab>OFFSET_<define><tab>(BASESIZE_<stem>*<blocks before it>)
//   #define<tab>SECTERSIZE_<define><tab>(BASESIZE_<stem>*<its blocks>)
//   #define<tab>TRUESIZE_<define><tab>(<its size in bytes>)
//   <blank>
//
// and last
//
//   #endif<tab>// INCLUDE_<stem>
//   <blank>
//
// with CR LF line ends. The stem is the define name of the header's file
// name; names and labels are as name_derivation.h derives them.
#pragma once

#include <cstdint>

// The macro prefixes.
const char kIncludePrefix[] = "INCLUDE_";
const char kBaseSizePrefix[] = "BASESIZE_";
const char kOffsetPrefix[] = "OFFSET_";
const char kSectorSizePrefix[] = "SECTERSIZE_";
const char kTrueSizePrefix[] = "TRUESIZE_";

// The pieces of the lines around the names and numbers.
const char kCommentLine[] = "//";               // the first and third line
const char kLabelLead[] = "//\t";               // before a file name or a label
const char kGuardTestLead[] = "#if !defined(";  // then the include prefix and the stem
const char kGuardTestEnd[] = ")";
const char kDefineLead[] = "#define\t";  // then a prefix and a name
const char kValueLead[] = "\t(";         // then BASESIZE_<stem>* for a count of blocks
const char kBlocksTimes[] = "*";         // between BASESIZE_<stem> and the count
const char kValueEnd[] = ")";
const char kGuardEndLead[] = "#endif\t// ";  // then the include prefix and the stem
const char kLineEnd[] = "\n";                // written as CR LF

// Lines before the first member's label line, and lines per member.
const long kPrologueLines = 7;
const long kMemberLines = 5;

// Every number the header states is a signed 32-bit value, as it is on the
// 32-bit build: sizes, offsets and the base size must not pass this.
const int64_t kLargestStatedNumber = 0x7FFFFFFF;

// Blocks a member of `member_size` bytes takes: 0 for an empty member.
uint32_t UnitCount(int32_t member_size, uint32_t base_size);
