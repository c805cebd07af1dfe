/*
 * Escapes a label into the caller's `shown`, whose lifetime bounds the returned pointer.
 */
#include "inspect/shown_label.h"

const char* ShowLabel(const char* label, ShownLabel* shown) {
  EscapeLabel(label, LocaleNameCode(), shown->text);
  return shown->text;
}
