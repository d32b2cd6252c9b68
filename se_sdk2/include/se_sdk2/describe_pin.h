// The pin-description helper of every module's pin table, of either
// interface: the second-interface framework uses it too.
#pragma once

#include <cstdint>

#include "plugin_interface/common.h"

// Fills the fields a module's pin table names; a field the table leaves out
// (no default, no list, no flags) keeps what the record held. Answers true,
// so that a pin table reads `case PIN_X: return describePin(p, ...);`.
inline bool describePin(SEPinProperties* p, void* variable, int32_t direction, int32_t datatype,
                        const char* name, const char* default_value = nullptr,
                        const char* datatype_extra = nullptr, int32_t flags = 0) {
  p->variable_ptr = variable;
  p->direction = direction;
  p->datatype = datatype;
  p->name = name;
  if (default_value) p->default_value = default_value;
  if (datatype_extra) p->datatype_extra = datatype_extra;
  if (flags) p->flags = flags;
  return true;
}
