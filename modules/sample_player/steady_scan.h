// The scan for the end of a stretch: whether the inputs a stretch holds keep
// their values over a piece of the block. Written once, compiled for SSE2
// (play_stretch.cpp) and for AVX2 (steady_scan_avx2.cpp); the scan only
// compares bit patterns, so both find the same end.
#pragma once

#include <cstdint>

namespace sample_player {

// Samples read as their bit patterns.
using SampleBits = uint32_t __attribute__((may_alias));

// The five inputs a play routine reads besides the gate, their bits at the
// stretch's first sample, and the gate.
struct SteadyInputs {
  const SampleBits* held[5];
  uint32_t value[5];
  const SampleBits* gate;
  bool gate_level_counts;  // Off/On mode: a gate at +0 or -0 stops play
};

// Nonzero when a sample of [j, stop) differs from its input's value or,
// where the gate's level counts, a gate sample is +0 or -0.
using PieceScan = uint32_t (*)(const SteadyInputs& inputs, int32_t j, int32_t stop);
uint32_t scanPieceSse2(const SteadyInputs& inputs, int32_t j, int32_t stop);
uint32_t scanPieceAvx2(const SteadyInputs& inputs, int32_t j, int32_t stop);

// Internal linkage: the same code is compiled once per instruction set, and
// the linker must not merge the two.
namespace {

// Two inputs a loop, so that each loop keeps its few vectors in registers.
inline uint32_t eitherDiffers(const SampleBits* p, uint32_t p_value, const SampleBits* q,
                              uint32_t q_value, int32_t j, int32_t stop) {
  uint32_t differs = 0;
  for (int32_t k = j; k < stop; ++k) differs |= (p[k] ^ p_value) | (q[k] ^ q_value);
  return differs;
}

// Bit 31 of a gate sample shifted out: 0 for +0 and -0.
inline uint32_t differsOrGateOff(const SampleBits* p, uint32_t p_value, const SampleBits* gate,
                                 int32_t j, int32_t stop) {
  uint32_t differs = 0;
  for (int32_t k = j; k < stop; ++k)
    differs |= (p[k] ^ p_value) | static_cast<uint32_t>((gate[k] << 1) == 0);
  return differs;
}

inline uint32_t differs(const SampleBits* p, uint32_t p_value, int32_t j, int32_t stop) {
  uint32_t differs = 0;
  for (int32_t k = j; k < stop; ++k) differs |= p[k] ^ p_value;
  return differs;
}

inline uint32_t scanPiece(const SteadyInputs& in, int32_t j, int32_t stop) {
  const uint32_t first = eitherDiffers(in.held[0], in.value[0], in.held[1], in.value[1], j, stop) |
                         eitherDiffers(in.held[2], in.value[2], in.held[3], in.value[3], j, stop);
  return first | (in.gate_level_counts ? differsOrGateOff(in.held[4], in.value[4], in.gate, j, stop)
                                       : differs(in.held[4], in.value[4], j, stop));
}

}  // namespace
}  // namespace sample_player
