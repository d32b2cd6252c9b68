/*
 * Reads and writes the calling thread's MXCSR and x87 control word; on other processors reads give
 * zeros and writes do nothing.
 */
#include "platform/fp_control.h"

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#define PLATFORM_HAS_X87_SSE 1
#else
#define PLATFORM_HAS_X87_SSE 0
#endif

namespace platform {

FpState readFpState() {
  FpState state{0, 0};
#if PLATFORM_HAS_X87_SSE
  state.mxcsr = _mm_getcsr();
  uint16_t control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  state.x87 = control;
#endif
  return state;
}

void writeFpState(const FpState& state) {
#if PLATFORM_HAS_X87_SSE
  // The status bits keep their current values, so only the other MXCSR bits come from the given
  // state.
  const uint32_t flags = _mm_getcsr() & kMxcsrStatusFlags;
  _mm_setcsr((state.mxcsr & ~kMxcsrStatusFlags) | flags);
  const uint16_t control = state.x87;
  __asm__ __volatile__("fldcw %0" : : "m"(control));
#else
  (void)state;
#endif
}

}  // namespace platform
