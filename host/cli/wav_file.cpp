#include "wav_file.h"

#include <sndfile.h>

#include <stdexcept>

namespace plughost {
namespace {

// A stream's file is read whole; this bounds what one input may take.
constexpr int64_t kMaxStreamSamples = int64_t{1} << 27;

int sndfileFormat(WavFormat format) {
  switch (format) {
    case WavFormat::Pcm16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case WavFormat::Pcm24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case WavFormat::Recording: break;
  }
  return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
}

}  // namespace

WavWriter::WavWriter(const std::string& path, int32_t sample_rate, int32_t channels, WavFormat format)
    : m_path(path), m_channels(channels) {
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = channels;
  info.format = sndfileFormat(format);
  if (!sf_format_check(&info))
    throw std::runtime_error(path + ": libsndfile cannot write this WAV format with " +
                             std::to_string(channels) + " channels at " + std::to_string(sample_rate) + " Hz");
  m_file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!m_file) throw std::runtime_error(path + ": cannot write (" + sf_strerror(nullptr) + ")");
  sf_command(m_file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // Past full scale a PCM sample is clipped, not wrapped round.
  if (format == WavFormat::Pcm16 || format == WavFormat::Pcm24) sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

WavWriter::~WavWriter() {
  if (m_file) sf_close(m_file);
}

void WavWriter::write(const float* interleaved, int64_t frames) {
  if (sf_writef_float(m_file, interleaved, frames) != frames)
    throw std::runtime_error(m_path + ": writing failed (" + sf_strerror(m_file) + ")");
}

void WavWriter::close() {
  if (!m_file) return;
  const int result = sf_close(m_file);
  m_file = nullptr;
  if (result != 0) throw std::runtime_error(m_path + ": finishing the file failed (" + sf_error_number(result) + ")");
}

WavReader::WavReader(const std::string& path) : m_path(path) {
  SF_INFO info{};
  m_file = sf_open(path.c_str(), SFM_READ, &info);
  if (!m_file) throw std::runtime_error(path + ": cannot read as a sound file (" + sf_strerror(nullptr) + ")");
  m_rate = info.samplerate;
  m_channels = info.channels;
  m_frames = info.frames;
}

WavReader::~WavReader() {
  if (m_file) sf_close(m_file);
}

void WavReader::seek(int64_t frame) {
  if (sf_seek(m_file, frame, SEEK_SET) < 0) throw std::runtime_error(m_path + ": cannot seek to frame " + std::to_string(frame));
}

int64_t WavReader::read(float* interleaved, int64_t frames) {
  return sf_readf_float(m_file, interleaved, frames);
}

std::vector<float> readWavChannel(const std::string& path, int32_t channel, int32_t* sample_rate) {
  WavReader reader(path);
  if (channel >= reader.channels())
    throw std::runtime_error(path + ": has " + std::to_string(reader.channels()) + " channel(s); channel " +
                             std::to_string(channel) + " does not exist (channels count from 0)");
  if (reader.frames() * reader.channels() > kMaxStreamSamples)
    throw std::runtime_error(path + ": too long for a stream (at most " + std::to_string(kMaxStreamSamples) +
                             " samples over all channels)");
  if (sample_rate) *sample_rate = reader.sampleRate();
  std::vector<float> frames(static_cast<size_t>(reader.frames() * reader.channels()));
  const int64_t got = reader.read(frames.data(), reader.frames());
  std::vector<float> out(static_cast<size_t>(got > 0 ? got : 0));
  for (size_t i = 0; i < out.size(); ++i) out[i] = frames[i * static_cast<size_t>(reader.channels()) + static_cast<size_t>(channel)];
  return out;
}

}  // namespace plughost
