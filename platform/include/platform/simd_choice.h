// Which vector instruction set a library's loops use: decided once, when the
// file is loaded, from the processor and the environment variable
// MODULES_SIMD ("sse2" or "avx2" forces a path, for tests and timings; unset
// or any other value lets the processor decide). A forced "avx2" on a
// processor without it gives SSE2.
//
// Any thread; no allocation; simdPath() only reads a value set at load.
#pragma once

#include <cstdint>

namespace platform {

enum class SimdPath : int32_t {
  kSse2 = 0,  // every target; also what a call before the load's choice sees
  kAvx2 = 1,
};

// The variable that forces a path.
constexpr const char* kSimdVariable = "MODULES_SIMD";

// True when the processor has AVX2 and the operating system saves the YMM
// registers on a switch (CPUID and XGETBV).
bool processorHasAvx2();

// The path for a value of the variable (null when unset).
SimdPath chooseSimdPath(const char* forced, bool has_avx2);

// The path chosen at this file's load.
SimdPath simdPath();

// Of the two versions of a routine or a table, the one for that path.
template <class T>
T forSimdPath(T sse2, T avx2) {
  return simdPath() == SimdPath::kAvx2 ? avx2 : sse2;
}

}  // namespace platform
