/*
 * Interleaves the recorder's last block: channel c fills every n-th value from c, so with two
 * channels, channel 1 lands at 1, 3, 5.
 */
#include "recorded_block.h"

namespace cli {

void readChannels(const host::Recorder& recorder, const std::vector<Channel>& channels, int32_t count,
                  float* interleaved) {
  const size_t n = channels.size();
  for (size_t c = 0; c < n; ++c) {
    const float* b = recorder.lastBlock(channels[c].channel);
    float* out = interleaved + c;
    for (int32_t k = 0; k < count; ++k) out[static_cast<size_t>(k) * n] = b[k];
  }
}

}  // namespace cli
