// `list`: the members of an image in image order, as a table, with the
// totals and what the block size wastes.
#pragma once

// Prints the table for the header at `header_path`. Returns 0, or 1 when the
// table could not be written to standard output; a header that can't be
// read ends the process with its message.
int ListMembers(const char* header_path);
