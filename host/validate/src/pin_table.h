// Contradictions a module's table of DSP pins can hold beyond one pin's own
// record: two pins of one direction with one label (a patch, an allowance,
// a report cannot tell them apart), a repeat flag on a pin that is not the
// last described, flags that mean nothing together.
#pragma once

#include <vector>

#include "findings.h"
#include "host/pin_info.h"

namespace validate {

void checkPinTable(const std::vector<host::PinInfo>& pins, Findings& f);

}  // namespace validate
