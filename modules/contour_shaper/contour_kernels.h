// The curve loops for each instruction set, chosen once per library.
#pragma once

#include <cstdint>

namespace contour_shaper {

// Shapes [0, count) of in into out.
using ShapeLoop = void (*)(const float* in, float* out, int32_t count);

// One loop per curve, indexed by Contour value.
struct CurveLoops {
  ShapeLoop curve[10];
};

// SSE2, which every target has.
extern const CurveLoops kSse2Loops;
// AVX2, for processors that have it with YMM state saved by the system;
// built without FMA, so every operation rounds as the SSE2 loops do.
extern const CurveLoops kAvx2Loops;

}  // namespace contour_shaper
