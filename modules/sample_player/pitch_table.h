// The pitch table shared by every instance in the process: speed factors
// 2^(V - 5) for V from -10 V to +10 V in 513 steps of 10/256 V.
//
// Built once when the library loads and read-only from then on, so that any
// thread may read it while others open and close instances.
#pragma once

#include <cstdint>

namespace sample_player {

constexpr int32_t kPitchTableSize = 513;
constexpr int32_t kPitchSteps = kPitchTableSize - 1;  // table steps over 0..2 of (Pitch + 1)

const float* pitchTable();

}  // namespace sample_player
