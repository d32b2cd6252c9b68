// The curves over whole vectors of samples. A Lanes type gives the
// instruction set's widths and its loads and stores:
//   kFloats                      samples per step
//   Singles loadSingles(p)       kFloats floats
//   void storeSingles(p, v)
//   Doubles widen(p)             kFloats / 2 floats, widened
//   void narrowStore(p, lo, hi)  both halves rounded to float, kFloats stored
// Each step runs the curve's own template on the vectors; the samples left
// after the last whole step take the per-sample definition.
#pragma once

#include <cstddef>
#include <cstring>

#include "contour_curves.h"
#include "contour_kernels.h"

namespace contour_shaper {
namespace {

template <class Lanes, class Curve>
void shapeLanes(const float* in, float* out, int32_t count) {
  constexpr int32_t kStep = Lanes::kFloats;
  constexpr int32_t kHalfStep = kStep / 2;
  int32_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    if constexpr (Curve::kSinglePrecision) {
      Lanes::storeSingles(out + i, Curve::apply(Lanes::loadSingles(in + i)));
    } else {
      const auto lo = Curve::apply(Lanes::widen(in + i));
      const auto hi = Curve::apply(Lanes::widen(in + i + kHalfStep));
      Lanes::narrowStore(out + i, lo, hi);
    }
  }
  for (; i < count; ++i) {
    if constexpr (Curve::kSinglePrecision)
      out[i] = Curve::apply(in[i]);
    else
      out[i] = shapeSample<Curve>(in[i]);
  }
}

// The identity is a copy, which the C library does fastest.
inline void copySamples(const float* in, float* out, int32_t count) {
  if (count > 0) std::memmove(out, in, static_cast<size_t>(count) * sizeof(float));
}

// The ten loops in Contour order.
template <class Lanes>
constexpr CurveLoops curveLoopsFor() {
  return {{copySamples, shapeLanes<Lanes, Exp>, shapeLanes<Lanes, InvExp>,
           shapeLanes<Lanes, Exp2>, shapeLanes<Lanes, Root>, shapeLanes<Lanes, InvRoot>,
           shapeLanes<Lanes, ExpRoot>, shapeLanes<Lanes, SCrv>, shapeLanes<Lanes, InvSCrv>,
           shapeLanes<Lanes, SCrv2>}};
}

}  // namespace
}  // namespace contour_shaper
