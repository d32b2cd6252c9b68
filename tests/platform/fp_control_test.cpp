// Reading, deriving and writing the floating-point control state.
#include "platform/fp_control.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace {

using platform::FpState;

// Reads the control word straight from the FPU, so the tests can check the platform functions
// against an independent source.
uint16_t x87ControlWord() {
  uint16_t control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  return control;
}

// Puts the thread's floating-point state back on scope exit, so a test's rounding mode doesn't
// leak into later tests.
struct Restore {
  Restore() : saved(platform::readFpState()) {}
  ~Restore() {
    // MXCSR is set directly first because writeFpState keeps the sticky flags already raised;
    // flags raised by the test would otherwise stay.
    _mm_setcsr(saved.mxcsr);
    platform::writeFpState(saved);
  }
  FpState saved;
};

TEST(FpControl, ReadsMxcsrAndTheX87ControlWord) {
  const FpState s = platform::readFpState();
  EXPECT_EQ(s.mxcsr, _mm_getcsr());
  EXPECT_EQ(s.x87, x87ControlWord());
}

TEST(FpControl, WriteReplacesControlBitsAndKeepsTheStickyFlags) {
  Restore restore;
  _mm_setcsr(restore.saved.mxcsr | 0x21);  // inexact and invalid raised
  // Flag 0x04 is requested but not currently raised, so the result shows whether a write lets it
  // through.
  const FpState wanted{(restore.saved.mxcsr & ~0x3Fu & ~0x6000u) | 0x4000u | 0x04u,  // round up
                       static_cast<uint16_t>((restore.saved.x87 & ~0x0300u) | 0x0200u)};
  platform::writeFpState(wanted);
  // Both registers are read, then MXCSR is restored, before the expectations run under the altered
  // rounding.
  const uint32_t now = _mm_getcsr();
  const uint16_t x87 = x87ControlWord();
  _mm_setcsr(restore.saved.mxcsr);
  EXPECT_EQ(now & ~0x3Fu, wanted.mxcsr & ~0x3Fu);
  EXPECT_EQ(now & 0x3Fu, 0x21u);  // the flags stay as they were, not as written
  EXPECT_EQ(x87, wanted.x87);
}

TEST(FpControl, DerivedStatesMaskEveryExceptionAndKeepTheRest) {
  const FpState unusual{0x0000A040u | 0x4000u, 0x0240};  // FTZ, DAZ, round up, all unmasked
  const FpState masked = platform::withExceptionsMasked(unusual);
  EXPECT_EQ(masked.mxcsr, unusual.mxcsr | 0x1F80u);
  EXPECT_EQ(masked.x87, unusual.x87 | 0x3Fu);
  const FpState toward_zero = platform::withExceptionsMaskedTowardZero(unusual);
  EXPECT_EQ(toward_zero.mxcsr, (unusual.mxcsr | 0x1F80u | 0x6000u));
  EXPECT_EQ(toward_zero.x87, unusual.x87 | 0x3Fu | 0x0C00u);
  // With the rounding bits clear at first, 0x1F80 | 0x6000 gives 0x7F80 and 0x037F | 0x0C00 gives
  // 0x0F7F.
  const FpState nearest{0x1F80u, 0x037F};
  EXPECT_EQ(platform::withExceptionsMaskedTowardZero(nearest).mxcsr, 0x7F80u);
  EXPECT_EQ(platform::withExceptionsMaskedTowardZero(nearest).x87, 0x0F7Fu);
}

TEST(FpControl, TowardZeroStateChangesHowSseRounds) {
  Restore restore;
  // Volatile operands make both divisions happen at run time, each under the mode then in force,
  // instead of being folded or merged.
  volatile float third = 1.0f, three = 3.0f;
  const float nearest = third / three;
  platform::writeFpState(platform::withExceptionsMaskedTowardZero(restore.saved));
  const float truncated = third / three;
  platform::writeFpState(restore.saved);
  EXPECT_LT(truncated, nearest);  // 1/3 rounds up to nearest, down toward zero
}

}  // namespace
