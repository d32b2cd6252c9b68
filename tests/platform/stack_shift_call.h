// Calls a cdecl function with its stack pointer shifted off the 16-byte
// boundary, as a host built by another compiler may call a plug-in entry.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace stack_shift {

// Calls function with the words as its arguments, the stack pointer at the
// call `shift` bytes past a 16-byte boundary (0, 4, 8 or 12); its result
// register.
extern "C" uint32_t callShifted(const void* function, uint32_t shift, const uint32_t* words,
                                uint32_t count) asm("stack_shift_call_shifted");

// The incoming stack pointer's distance past a 16-byte boundary, as the
// caller's call left it: 0 for a caller that keeps the 16-byte rule.
extern "C" uint32_t incomingShift() asm("stack_shift_incoming_shift");

template <class T>
uint32_t word(T value) {
  static_assert(sizeof(T) <= sizeof(uint32_t) && std::is_trivially_copyable_v<T>);
  uint32_t w = 0;
  std::memcpy(&w, &value, sizeof value);
  return w;
}

// function(args...) through callShifted; int, pointer or float arguments,
// as many 32-bit words.
template <class Result, class... Args, class... Given>
Result call(uint32_t shift, Result(__attribute__((cdecl)) * function)(Args...), Given... args) {
  static_assert(sizeof...(Args) == sizeof...(Given));
  const uint32_t words[] = {word(static_cast<Args>(args))..., 0};
  const uint32_t result = callShifted(reinterpret_cast<const void*>(function), shift, words,
                                      sizeof...(Args));
  if constexpr (std::is_void_v<Result>) {
    return;
  } else {
    Result r;
    std::memcpy(&r, &result, sizeof r);
    return r;
  }
}

}  // namespace stack_shift
