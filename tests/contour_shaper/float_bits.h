// A float's bit pattern and back, so that no value passes through the x87
// stack (which would quieten a signalling NaN) on its way in or out.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline float fromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
