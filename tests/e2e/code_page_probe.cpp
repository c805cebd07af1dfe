// Prints the ANSI and OEM code pages the process runs in, so that a Windows
// test suite can make sure Wine gave it the code page it asked for.
#include <windows.h>

#include <cstdio>

int main() {
  printf("%u %u\n", GetACP(), GetOEMCP());
  return 0;
}
