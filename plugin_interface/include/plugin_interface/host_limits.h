// Constants a host and its tools share about what crosses the boundary: the
// scale of sample values and the bound on the pin records a host asks for.
// Valid C and C++.
#pragma once

#include <stdint.h>

// Volts in a sample value of 1.0: a DT_FSAMPLE buffer holds volts / 10, and a
// sample pin's default text is in volts ("10" is 1.0).
static const double SE_VOLTS_PER_UNIT = 10.0;

// A module's pin list ends at the first index it does not answer
// (DISP_GET_PIN_PROPERTIES); a host asks for at most this many records, which
// bounds a module that answers every index.
static const int32_t SE_MAX_PIN_RECORDS = 4096;
