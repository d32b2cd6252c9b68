#include "pitch_table.h"

#include <cmath>

namespace sample_player {
namespace {

// Filled while the library loads, before any instance exists, and never
// changed or freed afterwards: instances opened and closed on other threads
// cannot pull it from under one that plays.
struct Table {
  float factors[kPitchTableSize];
  Table() {
    for (int32_t i = 0; i < kPitchTableSize; ++i)
      factors[i] = static_cast<float>(std::pow(2.0, (i * (1.0 / 256) - 1) * 10 - 5));
  }
};

const Table g_table;

}  // namespace

const float* pitchTable() { return g_table.factors; }

}  // namespace sample_player
