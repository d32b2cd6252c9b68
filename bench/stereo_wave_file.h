// The file the WAVE reader is timed on, on both targets: stereo frames of
// the given width covering the whole range of its samples.
#pragma once

#include <cstdint>
#include <vector>

#include "fixtures/wav_builder.h"

inline fixtures::Bytes stereoWaveBytes(uint16_t bits, int32_t frames, uint32_t rate) {
  std::vector<int32_t> samples(static_cast<size_t>(frames) * 2);
  const int32_t top = bits == 16 ? 32767 : 8388607;
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int32_t>((i * 7919) % (2 * static_cast<size_t>(top))) - top;
  fixtures::Format format;
  format.bits = bits;
  format.sample_rate = rate;
  const fixtures::Bytes audio = bits == 16 ? fixtures::pcm16(samples) : fixtures::pcm24(samples);
  return fixtures::WavBuilder().format(format).data(audio).bytes();
}
