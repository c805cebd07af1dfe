// Real files for the tests: the code under test reads and writes FILE* and
// members.
#pragma once

#include <cstdio>
#include <string>

#include "platform/file_io.h"

// A temporary file holding `bytes`, positioned at its start.
FILE* StreamHolding(const std::string& bytes);

// A member holding `bytes`, opened as the packer opens one, at its start. Its
// file is gone from its folder already; closing the member frees it.
MemberFile MemberHolding(const std::string& bytes);

// Everything a stream holds, read from its start.
std::string ContentsOf(FILE* stream);
