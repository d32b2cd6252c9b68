// WAV files: the render's output (32-bit float, one channel per recorded
// pin) and the files streams and plots read. On Linux through libsndfile
// (wav_file.cpp); on Windows, where there is no libsndfile, through the
// project's own RIFF code (wav_file_riff.cpp), which writes the same bytes
// and reads WAVE files only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording_writer.h"

namespace cli {

struct WavHandle;  // the open file, as each implementation keeps it

// How a writer stores its samples. Recording: 32-bit float WAV, the values
// as they are. The others are audio files to play: PCM clipped at full
// scale, or float (as Recording; AudioWriter completes its header).
enum class WavFormat { Recording, Pcm16, Pcm24, Float };

// Every writer leaves out the PEAK chunk, whose time stamp would make two
// renders of one patch differ.
class WavWriter : public RecordingWriter {
 public:
  // Throws std::runtime_error naming the file.
  WavWriter(const std::string& path, int32_t sample_rate, int32_t channels, WavFormat format = WavFormat::Recording);
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Frames of interleaved samples, channels values each.
  void write(const float* interleaved, int64_t frames) override;
  // Writes the header's final sizes; throws when the file is incomplete.
  void close() override;

 private:
  std::string m_path;
  WavHandle* m_file = nullptr;
  int32_t m_channels = 0;
};

class WavReader {
 public:
  explicit WavReader(const std::string& path);  // throws std::runtime_error
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  int32_t sampleRate() const { return m_rate; }
  int32_t channels() const { return m_channels; }
  int64_t frames() const { return m_frames; }
  void seek(int64_t frame);
  // Up to frames frames, interleaved; returns the frames read (0 at the end).
  int64_t read(float* interleaved, int64_t frames);

 private:
  std::string m_path;
  WavHandle* m_file = nullptr;
  int32_t m_rate = 0;
  int32_t m_channels = 0;
  int64_t m_frames = 0;
};

// One channel of a file, whole.
std::vector<float> readWavChannel(const std::string& path, int32_t channel, int32_t* sample_rate = nullptr);

}  // namespace cli
