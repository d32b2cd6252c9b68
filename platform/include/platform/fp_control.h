// The processor's floating-point control state: read it, derive a state with
// every exception masked, switch to it, and put the recorded state back.
//
// With SSE2 maths the state that matters is MXCSR; the x87 control word is
// kept beside it because float results still travel through the x87 stack on
// the 32-bit calling convention. Only control bits are written: the sticky
// exception flags stay as the arithmetic left them.
//
// Any thread; touches only the calling thread's registers; no allocation.
// The functions are out of line on purpose: a call is a barrier that keeps
// the compiler from moving arithmetic across a switch.
#pragma once

#include <cstdint>

namespace platform {

struct FpState {
  uint32_t mxcsr;  // SSE control and status register, eg: 0x1F80 (all masked, nearest)
  uint16_t x87;    // x87 control word, eg: 0x037F (all masked, nearest, 64-bit precision)
};

// The six exceptions: invalid, denormal operand, divide by zero, overflow,
// underflow, inexact.
constexpr uint32_t kMxcsrExceptionMasks = 0x1F80;
constexpr uint32_t kMxcsrRoundingBits = 0x6000;
constexpr uint32_t kMxcsrRoundTowardZero = 0x6000;
constexpr uint32_t kMxcsrStatusFlags = 0x003F;
constexpr uint16_t kX87ExceptionMasks = 0x003F;
constexpr uint16_t kX87RoundingBits = 0x0C00;
constexpr uint16_t kX87RoundTowardZero = 0x0C00;

// The calling thread's current state.
FpState readFpState();
// Makes state current: its control bits replace the current ones.
void writeFpState(const FpState& state);

// Equal to state except that all six exceptions are masked.
constexpr FpState withExceptionsMasked(FpState state) {
  return FpState{state.mxcsr | kMxcsrExceptionMasks,
                 static_cast<uint16_t>(state.x87 | kX87ExceptionMasks)};
}
// All six exceptions masked and rounding toward zero.
constexpr FpState withExceptionsMaskedTowardZero(FpState state) {
  const FpState masked = withExceptionsMasked(state);
  return FpState{(masked.mxcsr & ~kMxcsrRoundingBits) | kMxcsrRoundTowardZero,
                 static_cast<uint16_t>((masked.x87 & ~kX87RoundingBits) | kX87RoundTowardZero)};
}

// The pair a library keeps: the state found when it recorded, and the state
// its guarded loops run under.
struct FpStatePair {
  FpState recorded;  // as found at the last record
  FpState guarded;   // derived from recorded
};

}  // namespace platform
