#include "platform/simd_choice.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define PLATFORM_HAS_CPUID 1
#else
#define PLATFORM_HAS_CPUID 0
#endif

namespace {

#if PLATFORM_HAS_CPUID
constexpr unsigned kOsxsave = 1u << 27;  // CPUID 1, ECX
constexpr unsigned kAvx = 1u << 28;      // CPUID 1, ECX
constexpr unsigned kAvx2 = 1u << 5;      // CPUID 7.0, EBX
constexpr uint32_t kXmmYmmSaved = 0x6;   // XCR0: SSE and AVX state

uint32_t extendedControl0() {
  uint32_t low, high;
  __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return low;
}
#endif

// The variable's value, or null when it is unset. A value too long for the
// buffer is no known request.
const char* forcedPath(char* buffer, uint32_t size) {
#if defined(_WIN32)
  const DWORD length = GetEnvironmentVariableA(platform::kSimdVariable, buffer, size);
  if (length == 0) return nullptr;
  return length < size ? buffer : "";
#else
  (void)buffer;
  (void)size;
  return std::getenv(platform::kSimdVariable);
#endif
}

platform::SimdPath chooseAtLoad() {
  char buffer[16] = {};
  return platform::chooseSimdPath(forcedPath(buffer, sizeof buffer),
                                  platform::processorHasAvx2());
}

// Set while the loader initialises the file.
const platform::SimdPath g_path = chooseAtLoad();

}  // namespace

namespace platform {

bool processorHasAvx2() {
#if PLATFORM_HAS_CPUID
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  if ((c & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return false;
  if ((extendedControl0() & kXmmYmmSaved) != kXmmYmmSaved) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & kAvx2) != 0;
#else
  return false;
#endif
}

SimdPath chooseSimdPath(const char* forced, bool has_avx2) {
  if (forced && std::strcmp(forced, "sse2") == 0) return SimdPath::kSse2;
  return has_avx2 ? SimdPath::kAvx2 : SimdPath::kSse2;
}

SimdPath simdPath() { return g_path; }

}  // namespace platform
