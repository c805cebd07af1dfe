// Arbitrary `size` arguments: the base size is never 0, and a number that
// strtol reads within 1 to 2147483647 is taken as it is.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/run_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string argument(reinterpret_cast<const char*>(data), size);
  uint32_t base_size = SettleBaseSize(argument.c_str());
  if (base_size == 0) abort();
  errno = 0;
  long value = strtol(argument.c_str(), nullptr, 10);
  if (errno == 0 && value >= 1 && value <= INT32_MAX && base_size != static_cast<uint32_t>(value)) {
    abort();
  }
  return 0;
}
