// Holds a file open, sharing the rights to read and write it but not to
// delete it, until its standard input ends: for the tests of what the
// Windows packer leaves when an output can't be removed or replaced. Prints
// "held" once it holds it.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HANDLE held = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  fputs("held\n", stdout);
  fflush(stdout);
  char byte;
  while (fread(&byte, 1, 1, stdin) == 1) {
  }
  CloseHandle(held);
  return 0;
}
