// `list`: the members of an image in image order, as a table, with the
// totals and what the block size wastes; or, for scripts, as JSON or
// tab-separated lines, one member to a line.
#pragma once

enum class ListFormat {
  kTable,  // for people: aligned columns, the totals under them
  kJson,   // an array of one object per member, names in UTF-8
  kTsv,    // a line of the keys, then one line per member
};

// Prints the table for the header at `header_path`. Returns 0, or 1 when the
// table could not be written to standard output; a header that can't be
// read ends the process with its message.
int ListMembers(const char* header_path, ListFormat format);
