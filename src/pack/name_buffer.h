// A member name, file name or define name: at most 2048 bytes and a
// terminating zero. Longer inputs are cut.
#pragma once

#include <cstddef>

const size_t kNameMaxBytes = 2048;
const size_t kNameBufferBytes = kNameMaxBytes + 1;
