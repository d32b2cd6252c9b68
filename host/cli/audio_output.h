// The listenable file of a render: chosen recorded sample pins as an audio
// file at volts/10 full scale (10 V is full scale, as on the host's scale).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "patch_builder.h"
#include "recording_writer.h"
#include "wav_file.h"

namespace cli {

// "16", "24" (PCM) or "32" (float); throws std::invalid_argument otherwise.
WavFormat audioFormat(int bits);

// The channels the audio file takes: the named recorded pins, or the first
// recorded sample pin. Throws std::runtime_error for a name that is not
// recorded, a pin that is not a sample pin, or no sample pin at all.
std::vector<size_t> audioChannels(const std::vector<Channel>& recorded, const std::vector<std::string>& names);

class AudioWriter : public RecordingWriter {
 public:
  AudioWriter(const std::string& path, int32_t sample_rate, std::vector<size_t> channels, size_t recorded,
              WavFormat format);
  // A block of all recorded channels, interleaved.
  void write(const float* recorded, int64_t frames) override;
  void close() override;
  // For PCM: how many samples lay beyond full scale (clipped) or were not a
  // number (written as 0), as a sentence; empty when none.
  std::string clipReport() const;

 private:
  std::string m_path;
  WavWriter m_writer;
  std::vector<size_t> m_channels;
  size_t m_recorded;
  bool m_pcm;
  std::vector<float> m_block;
  uint64_t m_samples = 0;
  uint64_t m_clipped = 0;
  uint64_t m_not_a_number = 0;
};

}  // namespace cli
