// The signals a patch streams into sample inputs.
#pragma once

#include <cstdint>

#include "host/instance.h"
#include "patch_file.h"

namespace cli {

// The stream as a host signal starting at sample clock start (its first
// sample is the stream's sample 0). Values are buffer units: volts / 10.
// length is the render's, the ramp's duration when it gives none.
// Throws std::runtime_error when the stream's file cannot be used.
host::Signal makeSignal(const StreamPlan& stream, double sample_rate, uint64_t length, uint32_t start);

}  // namespace cli
