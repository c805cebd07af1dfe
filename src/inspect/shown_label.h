// A label as the inspector's console lines show it. A header's label may
// hold any byte (its comment line escapes them), and a control byte sent
// to a terminal as it is would act there: clear the screen, set the title.
#pragma once

#include "pack/name_derivation.h"

struct ShownLabel {
  char text[kEscapedLabelBytes];
};

// `label` with '%', control bytes and bytes that are no character of the
// locale's names' code written as the header writes them, '%' and two hex
// digits, into `shown`; returns its text.
const char* ShowLabel(const char* label, ShownLabel* shown);
