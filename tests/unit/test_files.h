// Real streams for the tests: the code under test reads and writes FILE*.
#pragma once

#include <cstdio>
#include <string>

// A temporary file holding `bytes`, positioned at its start.
FILE* StreamHolding(const std::string& bytes);

// Everything a stream holds, read from its start.
std::string ContentsOf(FILE* stream);
