#include "pack/header_format.h"
