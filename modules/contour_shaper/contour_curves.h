// The ten transfer curves, each written once as a template over its operand:
// a double (the per-sample definition, shapeSample), or a vector of doubles
// (the lane loops of contour_lanes.h), which run the same operations in the
// same order on every lane and so give the same bits.
//
// Every intermediate is a double; each result is rounded to float once, when
// it is stored. The curves marked single-precision may also run on floats:
// their double result rounded to float is the float computation's own
// result, for every input: the identity trivially; the square because the
// product of two floats is exact in double, so its one rounding is the float
// product's; the square root because a double root rounded to float is the
// correctly rounded float root. Both hold in every rounding mode, NaNs
// included: single_precision_test checks all 2^32 patterns.
//
// Everything here has internal linkage: the same templates are compiled once
// for SSE2 and once for AVX2, and the linker must not merge the two.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace contour_shaper {
namespace {

// Constants of the curves, stored as floats and widened where they are used.
constexpr float kHalf = 0.5f;
constexpr float kFour = 4.0f;

// |x| by clearing the sign bit, NaNs included. The MinGW headers implement
// fabs with inline x87 assembly, which no loop around it can vectorise.
template <class Real, class Bits>
inline Real withoutSign(Real x) {
  Bits bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= ~(Bits{1} << (8 * sizeof(Bits) - 1));
  std::memcpy(&x, &bits, sizeof x);
  return x;
}
inline double magnitude(double x) { return withoutSign<double, uint64_t>(x); }
inline float magnitude(float x) { return withoutSign<float, uint32_t>(x); }
inline __m128d magnitude(__m128d x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
inline __m128 magnitude(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

// The processor's correctly rounded square root, whatever the C library's
// sqrt does with errno or the x87 stack.
inline double root(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x))); }
inline float root(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }
inline __m128d root(__m128d x) { return _mm_sqrt_pd(x); }
inline __m128 root(__m128 x) { return _mm_sqrt_ps(x); }

#if defined(__AVX__)
inline __m256d magnitude(__m256d x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
inline __m256 magnitude(__m256 x) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x); }
inline __m256d root(__m256d x) { return _mm256_sqrt_pd(x); }
inline __m256 root(__m256 x) { return _mm256_sqrt_ps(x); }
#endif

struct DoubleCurve {
  static constexpr bool kSinglePrecision = false;
};
struct SingleCurve {
  static constexpr bool kSinglePrecision = true;
};

// A float widened to double and rounded back is itself: the copy passes
// every sample on bit for bit (a signalling NaN included).
struct Linear : SingleCurve {
  template <class T> static T apply(T x) { return x; }
};
struct Exp : SingleCurve {
  template <class T> static T apply(T x) { return x * x; }
};
struct InvExp : DoubleCurve {
  template <class T> static T apply(T x) {
    const T m = 1.0 - x;
    return 1.0 - m * m;
  }
};
struct Exp2 : DoubleCurve {
  template <class T> static T apply(T x) {
    const T s = x * x;
    return s * s;
  }
};
// The square-root curves take the magnitude first: no finite input gives NaN.
// Root and Exp.Root need the double root: 1 - root(1 - x) cancels digits.
struct Root : DoubleCurve {
  template <class T> static T apply(T x) { return 1.0 - root(magnitude(1.0 - x)); }
};
struct InvRoot : SingleCurve {
  template <class T> static T apply(T x) { return root(magnitude(x)); }
};
struct ExpRoot : DoubleCurve {
  template <class T> static T apply(T x) {
    const T r = 1.0 - root(magnitude(1.0 - x));
    return r * r;
  }
};
struct SCrv : DoubleCurve {
  template <class T> static T apply(T x) {
    const T d = x - static_cast<double>(kHalf);
    return static_cast<double>(kHalf) + 2.0 * d * magnitude(d);
  }
};
struct InvSCrv : DoubleCurve {
  template <class T> static T apply(T x) {
    const T d = x - static_cast<double>(kHalf);
    return x + d - 2.0 * d * magnitude(d);
  }
};
struct SCrv2 : DoubleCurve {
  template <class T> static T apply(T x) {
    const T d = x - static_cast<double>(kHalf);
    const T a = magnitude(d);
    return static_cast<double>(kHalf) + static_cast<double>(kFour) * (d * a * a);
  }
};

// One sample as defined: widened, shaped in double, rounded once.
template <class Curve>
inline float shapeSample(float x) {
  return static_cast<float>(Curve::apply(static_cast<double>(x)));
}

}  // namespace
}  // namespace contour_shaper
