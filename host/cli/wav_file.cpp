/*
 * Writes and reads sound files through libsndfile, which keeps the position, so successive calls
 * continue where the last one ended. The handle is allocated only after a successful open, so a
 * constructor that throws leaves nothing open. A writer is finished with close, which reports
 * errors; after that the handle is gone and write must not be called.
 */
#include "wav_file.h"

#include <sndfile.h>

#include <stdexcept>

namespace cli {
namespace {

int sndfileFormat(WavFormat format) {
  switch (format) {
    case WavFormat::Pcm16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case WavFormat::Pcm24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    // Recording and Float both end up as 32-bit float.
    case WavFormat::Recording: break;
  }
  return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
}

}  // namespace

struct WavHandle {
  SNDFILE* file;
};

WavWriter::WavWriter(const std::string& path, int32_t sample_rate, int32_t channels, WavFormat format)
    : m_path(path), m_channels(channels) {
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = channels;
  info.format = sndfileFormat(format);
  // Checked before opening, so a refused format does not truncate an existing file.
  if (!sf_format_check(&info))
    throw std::runtime_error(path + ": libsndfile cannot write this WAV format with " +
                             std::to_string(channels) + " channels at " + std::to_string(sample_rate) + " Hz");
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error(path + ": cannot write (" + sf_strerror(nullptr) + ")");
  m_file = new WavHandle{file};
  // Has to be set before the first samples are written, when the header's layout is settled.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // Past full scale a PCM sample is clipped, not wrapped round.
  if (format == WavFormat::Pcm16 || format == WavFormat::Pcm24) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

WavWriter::~WavWriter() {
  // Reached with an open file when close was not called; the result is dropped, as a destructor
  // must not throw.
  if (m_file) sf_close(m_file->file);
  delete m_file;
}

void WavWriter::write(const float* interleaved, int64_t frames) {
  if (sf_writef_float(m_file->file, interleaved, frames) != frames)
    throw std::runtime_error(m_path + ": writing failed (" + sf_strerror(m_file->file) + ")");
}

void WavWriter::close() {
  if (!m_file) return;
  const int result = sf_close(m_file->file);
  delete m_file;
  // Cleared before the throw, so neither the destructor nor a second close closes the file again.
  m_file = nullptr;
  if (result != 0) throw std::runtime_error(m_path + ": finishing the file failed (" + sf_error_number(result) + ")");
}

WavReader::WavReader(const std::string& path) : m_path(path) {
  // libsndfile wants the format field zero when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) throw std::runtime_error(path + ": cannot read as a sound file (" + sf_strerror(nullptr) + ")");
  m_file = new WavHandle{file};
  m_rate = info.samplerate;
  m_channels = info.channels;
  m_frames = info.frames;
}

WavReader::~WavReader() {
  if (m_file) sf_close(m_file->file);
  delete m_file;
}

void WavReader::seek(int64_t frame) {
  if (sf_seek(m_file->file, frame, SEEK_SET) < 0) throw std::runtime_error(m_path + ": cannot seek to frame " + std::to_string(frame));
}

int64_t WavReader::read(float* interleaved, int64_t frames) {
  return sf_readf_float(m_file->file, interleaved, frames);
}

}  // namespace cli
