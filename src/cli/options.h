// The packer's command line: options first, then the positional arguments
// listfile outfile ofsfile [size], which keep their old meaning byte for
// byte. `--` ends the options, and nothing after the first positional
// argument is ever taken for one.
#pragma once

#include "pack/name_derivation.h"
#include "platform/dependency_text.h"
#include "platform/name_code.h"

struct PackerOptions {
  bool quiet;                    // only warnings and a failure's message reach the console
  bool atomic;                   // outputs staged beside their names, put in place at the end
  bool share_identical;          // a member of an earlier one's bytes gets that one's blocks
  bool name_code_given;          // --charset named the names' code
  NameCode name_code;            // that code, when given
  DefineNamesFrom define_names;  // --define-names: file (the default) or path
  const char* depfile;           // --depfile, or null
  const char* directory;         // -C, or null: members open from the current folder
  const char* manifest;          // --manifest, or null
  const char* list_path;
  const char* image_path;
  const char* header_path;
  const char* size_argument;  // null when absent
  // --depfile-charset, UTF-8 without it.
  DependencyCharset depfile_charset;
};

// Reads the command line. `--help` and `--version` print their text and end
// the process with status 0, and so does a command line with no arguments
// at all (the usage screen). An unknown option, a bad or missing value, or a
// wrong count of positional arguments prints its message (the usage screen
// for a count) and ends the process with status 1, before any file is
// opened.
void ReadPackerOptions(int argc, char** argv, PackerOptions* options);

// The code named by a --charset value, or false for a value that names none.
bool NameCodeFromCharset(const char* value, NameCode* code);
