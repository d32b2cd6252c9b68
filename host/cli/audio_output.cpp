/*
 * Picks chosen channels out of interleaved blocks of all recorded channels and passes them to a
 * WAV writer. The channel indices that audioChannels finds are fixed when an AudioWriter is made,
 * and every later block is picked apart by them. For PCM the writer also counts samples that are
 * out of range or not a number; the counts add up over the calls of write, so clipReport covers
 * the whole file only after the last block.
 */
#include "audio_output.h"

#include <cmath>
#include <stdexcept>

#include "float_wav_header.h"
#include "plugin_interface/common.h"

namespace cli {

WavFormat audioFormat(int bits) {
  switch (bits) {
    case 16: return WavFormat::Pcm16;
    case 24: return WavFormat::Pcm24;
    case 32: return WavFormat::Float;
    default: throw std::invalid_argument("--bits must be 16, 24 (PCM) or 32 (float)");
  }
}

std::vector<size_t> audioChannels(const std::vector<Channel>& recorded, const std::vector<std::string>& names) {
  std::vector<size_t> out;
  if (names.empty()) {
    for (size_t c = 0; c < recorded.size(); ++c)
      if (recorded[c].datatype == DT_FSAMPLE && !recorded[c].gui) return {c};
    throw std::runtime_error("--audio: the patch records no sample pin (name the pins with --audio-pins)");
  }
  // The result follows the order of names, not of the recording, and a name given twice yields its
  // channel twice.
  for (const auto& name : names) {
    size_t c = 0;
    while (c < recorded.size() && recorded[c].name != name) ++c;
    if (c == recorded.size()) {
      std::string known;
      for (const auto& r : recorded) known += (known.empty() ? "" : ", ") + r.name;
      throw std::runtime_error("--audio-pins: " + name + " is not recorded (recorded: " + known + ")");
    }
    if (recorded[c].datatype != DT_FSAMPLE || recorded[c].gui)
      throw std::runtime_error("--audio-pins: " + name + " is not a sample pin, so it holds no audio");
    out.push_back(c);
  }
  return out;
}

// m_writer is declared ahead of m_channels, so channels.size() is read before the vector is moved
// from; swapping the two members would break that.
AudioWriter::AudioWriter(const std::string& path, int32_t sample_rate, std::vector<size_t> channels,
                         size_t recorded, WavFormat format)
    : m_path(path),
      m_writer(path, sample_rate, static_cast<int32_t>(channels.size()), format),
      m_channels(std::move(channels)),
      m_recorded(recorded),
      m_pcm(format == WavFormat::Pcm16 || format == WavFormat::Pcm24) {}

void AudioWriter::close() {
  m_writer.close();
  // This goes by the path, not through m_writer, so the writer has to be closed first.
  if (!m_pcm) addFormatExtensionSize(m_path);
}

void AudioWriter::write(const float* recorded, int64_t frames) {
  const size_t n = m_channels.size();
  m_block.resize(static_cast<size_t>(frames) * n);
  for (int64_t k = 0; k < frames; ++k)
    for (size_t c = 0; c < n; ++c) {
      // With 5 recorded channels, channel 3 of frame 2 is at 2 * 5 + 3 = 13.
      float v = recorded[static_cast<size_t>(k) * m_recorded + m_channels[c]];
      if (m_pcm) {
        // PCM has no code for not-a-number; silence is the safe reading.
        if (std::isnan(v)) {
          v = 0.0f;
          ++m_not_a_number;
        } else if (v > 1.0f || v < -1.0f) {
          // Only counted here: the value goes on to m_writer unchanged. Exactly 1.0 or -1.0 does
          // not count.
          ++m_clipped;
        }
      }
      m_block[static_cast<size_t>(k) * n + c] = v;
    }
  m_samples += static_cast<uint64_t>(frames) * n;
  m_writer.write(m_block.data(), frames);
}

std::string AudioWriter::clipReport() const {
  if (m_clipped == 0 && m_not_a_number == 0) return "";
  std::string text = std::to_string(m_clipped) + " of " + std::to_string(m_samples) +
                     " samples lay beyond full scale (10 V) and were clipped";
  if (m_not_a_number) text += ", " + std::to_string(m_not_a_number) + " were not a number and were written as 0";
  return text;
}

}  // namespace cli
