// The ten transfer curves, one loop each over [0, count).
//
// Every intermediate is a double; each result is rounded to float once, when
// it is stored. The loops hold no branch, so the compiler vectorises them
// with the same double operations (mulpd, sqrtpd, andpd) and the same bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace contour_shaper {

// Constants of the curves, stored as floats and widened where they are used.
constexpr float kHalf = 0.5f;
constexpr float kFour = 4.0f;

// |x| by clearing the sign bit. The MinGW headers implement fabs with inline
// x87 assembly, which no loop around it can vectorise; this form the compiler
// sees through on every target (andpd), and it gives fabs's bits, NaNs
// included.
inline double magnitude(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= ~(uint64_t{1} << 63);
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// A float widened to double and rounded back is itself: the compiler turns
// this loop into a copy, which passes every sample on bit for bit (a
// signalling NaN included).
struct Linear {
  static double apply(double x) { return x; }
};
struct Exp {
  static double apply(double x) { return x * x; }
};
struct InvExp {
  static double apply(double x) {
    const double m = 1.0 - x;
    return 1.0 - m * m;
  }
};
struct Exp2 {
  static double apply(double x) {
    const double s = x * x;
    return s * s;
  }
};
// The square-root curves take the magnitude first: no finite input gives NaN.
struct Root {
  static double apply(double x) { return 1.0 - std::sqrt(magnitude(1.0 - x)); }
};
struct InvRoot {
  static double apply(double x) { return std::sqrt(magnitude(x)); }
};
struct ExpRoot {
  static double apply(double x) {
    const double r = 1.0 - std::sqrt(magnitude(1.0 - x));
    return r * r;
  }
};
struct SCrv {
  static double apply(double x) {
    const double d = x - kHalf;
    return kHalf + 2.0 * d * magnitude(d);
  }
};
struct InvSCrv {
  static double apply(double x) {
    const double d = x - kHalf;
    return x + d - 2.0 * d * magnitude(d);
  }
};
struct SCrv2 {
  static double apply(double x) {
    const double d = x - kHalf;
    const double a = magnitude(d);
    return kHalf + kFour * (d * a * a);
  }
};

template <class Curve>
inline void shape(const float* in, float* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    out[i] = static_cast<float>(Curve::apply(static_cast<double>(in[i])));
}

}  // namespace contour_shaper
