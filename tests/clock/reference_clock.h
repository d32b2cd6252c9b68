// The clock's cycle exactly as defined, one sample at a time, at 40 Hz in
// Hz mode, where the phase factor is exactly 2^30. The module skips ahead
// between wraps; this is what it must still match on every sample.
#pragma once

#include <cmath>
#include <cstdint>

struct ReferenceClock {
  uint32_t phase = 0;
  uint32_t count = 0xFFFFFFFEu;  // after open: the first sample fires
  float last_reset = 0.0f;

  void stretch(const float* freq, const float* reset, const float* cycles, float* wave, float* impulse,
               int32_t n) {
    // |Freq| stays below 2^32 here, so the product is exact and in range.
    const uint32_t step = static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(freq[0]) * 1073741824.0));
    const uint32_t needed =
        static_cast<uint32_t>(static_cast<int32_t>(std::trunc(static_cast<double>(cycles[0]) * 10.0 + 0.5)));
    last_reset = reset[0];
    for (int32_t k = 0; k < n; ++k) {
      if (phase < step) ++count;
      if (count < needed) {
        impulse[k] = 0.0f;
      } else {
        impulse[k] = 0.5f;
        count = 0;
      }
      wave[k] = (phase & 0x80000000u) ? -0.5f : 0.5f;
      phase += step;
    }
  }
  void change(float reset_now) {
    if (!(last_reset > 0.0f) && reset_now > 0.0f) {
      phase = 0;
      count = 0xFFFFFFFEu;
    }
  }
};
