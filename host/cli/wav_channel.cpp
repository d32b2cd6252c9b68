/*
 * Loads a file through WavReader and picks one channel out of the interleaved samples. The checks
 * come before the buffer is allocated, so the limit also bounds memory.
 */
#include "wav_file.h"

#include <stdexcept>

namespace cli {
namespace {

// A stream's file is read whole; this bounds what one input may take.
constexpr int64_t kMaxStreamSamples = int64_t{1} << 27;

}  // namespace

std::vector<float> readWavChannel(const std::string& path, int32_t channel, int32_t* sample_rate) {
  WavReader reader(path);
  if (channel >= reader.channels())
    throw std::runtime_error(path + ": has " + std::to_string(reader.channels()) + " channel(s); channel " +
                             std::to_string(channel) + " does not exist (channels count from 0)");
  // All channels count, as they are read together: a stereo file may have 67108864 frames.
  if (reader.frames() * reader.channels() > kMaxStreamSamples)
    throw std::runtime_error(path + ": too long for a stream (at most " + std::to_string(kMaxStreamSamples) +
                             " samples over all channels)");
  if (sample_rate) *sample_rate = reader.sampleRate();
  std::vector<float> frames(static_cast<size_t>(reader.frames() * reader.channels()));
  // Fewer frames may arrive than the file announced; the result is as long as what was read.
  const int64_t got = reader.read(frames.data(), reader.frames());
  std::vector<float> out(static_cast<size_t>(got > 0 ? got : 0));
  for (size_t i = 0; i < out.size(); ++i) out[i] = frames[i * static_cast<size_t>(reader.channels()) + static_cast<size_t>(channel)];
  return out;
}

}  // namespace cli
