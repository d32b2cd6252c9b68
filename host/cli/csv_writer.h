// The recording as CSV: a row per sample, its number and time in seconds,
// then every channel's value as it reads (scaled to its unit, rounded to
// float), under a header of the channels' names.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "patch_builder.h"
#include "pin_reading.h"
#include "recording_writer.h"

namespace cli {

class CsvWriter : public RecordingWriter {
 public:
  // Writes to path; errors name `shown`, the file the user asked for.
  CsvWriter(const std::string& path, const std::string& shown, const std::vector<Channel>& channels,
            std::vector<Reading> readings, double sample_rate);
  void write(const float* interleaved, int64_t frames) override;
  void close() override;

 private:
  std::string m_shown;
  std::ofstream m_stream;
  std::vector<Reading> m_readings;
  double m_sample_rate;
  uint64_t m_samples = 0;
};

}  // namespace cli
