#include "pitch_table.h"

#include <cmath>
#include <new>

namespace sample_player {
namespace {

float* g_table = nullptr;
int32_t g_holders = 0;

}  // namespace

const float* acquirePitchTable() {
  if (g_holders++ == 0) {
    g_table = new (std::nothrow) float[kPitchTableSize];
    if (g_table) {
      for (int32_t i = 0; i < kPitchTableSize; ++i)
        g_table[i] = static_cast<float>(std::pow(2.0, (i * (1.0 / 256) - 1) * 10 - 5));
    }
  }
  return g_table;
}

void releasePitchTable() {
  if (g_holders <= 0) return;
  if (--g_holders == 0) {
    delete[] g_table;
    g_table = nullptr;
  }
}

}  // namespace sample_player
