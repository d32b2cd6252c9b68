// The pitch table shared by every instance in the process: speed factors
// 2^(V - 5) for V from -10 V to +10 V in 513 steps of 10/256 V.
//
// Open and destruction only (never the audio path); one table per process,
// built by the first holder and freed after the last.
#pragma once

#include <cstdint>

namespace sample_player {

constexpr int32_t kPitchTableSize = 513;
constexpr int32_t kPitchSteps = kPitchTableSize - 1;  // table steps over 0..2 of (Pitch + 1)

// The table, built on the first call; null if it cannot be allocated.
const float* acquirePitchTable();
// Frees the table once every acquire has been released.
void releasePitchTable();

}  // namespace sample_player
