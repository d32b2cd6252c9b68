// The processor's floating-point control state: read it, derive a state with
// every exception masked, switch to it, and put the state found back.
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

inline bool sameControl(const FpState& a, const FpState& b) {
  return ((a.mxcsr ^ b.mxcsr) & ~kMxcsrStatusFlags) == 0 && a.x87 == b.x87;
}

// Runs a scope under Derive(the state the calling thread has at entry) and
// puts that entry state back at exit. Instances are opened on one thread and
// run on another, and threads need not share a state, so neither is
// recorded anywhere else. Loading a control register costs as much as a
// tenth of a block of square roots: a switch to the state already in force
// is left out, which changes nothing the scope or the caller can see.
template <FpState (*Derive)(FpState)>
class FpStateScope {
 public:
  FpStateScope() : m_entry(readFpState()) {
    const FpState derived = Derive(m_entry);
    m_switched = !sameControl(derived, m_entry);
    if (m_switched) writeFpState(derived);
  }
  ~FpStateScope() {
    if (m_switched) writeFpState(m_entry);
  }
  FpStateScope(const FpStateScope&) = delete;
  FpStateScope& operator=(const FpStateScope&) = delete;

 private:
  FpState m_entry;
  bool m_switched = false;
};

}  // namespace platform
