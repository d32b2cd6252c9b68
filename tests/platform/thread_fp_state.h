// The calling thread's floating-point control state, read and written here
// with the instructions themselves rather than through the platform layer
// the plug-ins use, so a test of that layer's users does not lean on it.
#pragma once

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace test_fp {

struct State {
  uint32_t mxcsr;
  uint16_t x87;
};

inline State read() {
  State s{_mm_getcsr(), 0};
  __asm__ __volatile__("fnstcw %0" : "=m"(s.x87));
  return s;
}

inline void write(const State& s) {
  _mm_setcsr(s.mxcsr);
  __asm__ __volatile__("fldcw %0" : : "m"(s.x87));
}

constexpr uint32_t kMxcsrControl = ~0x3Fu;  // MXCSR without the sticky flags

inline bool sameControl(const State& a, const State& b) {
  return ((a.mxcsr ^ b.mxcsr) & kMxcsrControl) == 0 && a.x87 == b.x87;
}

inline std::string describe(const State& s) {
  char text[48];
  std::snprintf(text, sizeof text, "MXCSR 0x%04X, x87 0x%04X", s.mxcsr & kMxcsrControl, s.x87);
  return text;
}

// Both units' defaults: all exceptions masked, rounding to nearest, the x87
// at 64-bit precision.
constexpr State kDefault{0x1F80u, 0x037F};
// All masked, rounding down, the x87 at 53-bit precision: what a host's
// audio thread may run while its interface thread keeps the default.
constexpr State kRoundDown53{0x1F80u | 0x2000u, 0x027F | 0x0400};

// Restores the state it found, whatever happens.
struct Guard {
  Guard() : saved(read()) {}
  ~Guard() { write(saved); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  State saved;
};

// A host built by another compiler may run with the invalid-operation,
// division-by-zero and overflow exceptions unmasked. A suite run with
// HOST_FP_TRAPS=1 stands for such a host: a module that computes outside a
// masked state of its own where its inputs raise them ends the program.
// (host_fp_traps.cpp; a suite that uses it links end_on_crash.cpp too, so
// that a trap fails it on Windows as well.)
bool hostTraps();

constexpr uint32_t kMxcsrTraps = 0x0080u | 0x0200u | 0x0400u;  // invalid, zero divide, overflow
constexpr uint16_t kX87Traps = 0x0001 | 0x0004 | 0x0008;

inline State trapping(const State& s) {
  return {s.mxcsr & ~kMxcsrTraps, static_cast<uint16_t>(s.x87 & ~kX87Traps)};
}

// Makes s current with no exception flag raised: a raised x87 flag would
// trap at the next x87 instruction once its exception is unmasked.
inline void writeClean(const State& s) {
  __asm__ __volatile__("fnclex");
  _mm_setcsr(_mm_getcsr() & ~0x3Fu);
  write(s);
}

// Around a call into a module, for suites whose own reference arithmetic
// meets the hostile values too: under HOST_FP_TRAPS=1 the call runs in the
// trapping form of the state found, must leave that state as it was, and the
// state found is back afterwards. Otherwise it changes nothing.
class HostCall {
 public:
  HostCall() : m_found(read()), m_host(trapping(m_found)) {
    if (hostTraps()) writeClean(m_host);
  }
  ~HostCall() {
    if (!hostTraps()) return;
    const State left = read();
    write(m_found);
    if (!sameControl(left, m_host))
      ADD_FAILURE() << "the call left the host's " << describe(m_host) << " as " << describe(left);
  }
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

 private:
  State m_found;
  State m_host;
};

}  // namespace test_fp
