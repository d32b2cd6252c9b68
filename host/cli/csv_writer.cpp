/*
 * Turns interleaved float frames into CSV text as they arrive. The constructor writes the header
 * row, each write call appends rows and carries the sample count on, and close reports a failure
 * met on the way. A frame must hold as many values as there are readings, in the order of the
 * channels.
 */
#include "csv_writer.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace cli {
namespace {

// A quote inside the text is doubled: a"b becomes "a""b".
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

CsvWriter::CsvWriter(const std::string& path, const std::string& shown, const std::vector<Channel>& channels,
                     std::vector<Reading> readings, double sample_rate)
    : m_shown(shown),
      m_stream(path, std::ios::binary),  // "\n" on both systems
      m_readings(std::move(readings)), m_sample_rate(sample_rate) {
  m_stream << "sample,seconds";
  for (const auto& ch : channels) m_stream << "," << csvField(ch.name);
  m_stream << "\n";
}

void CsvWriter::write(const float* interleaved, int64_t frames) {
  const size_t n = m_readings.size();
  char number[32];
  for (int64_t k = 0; k < frames; ++k) {
    // Counts on across calls: after a first call of 512 frames, the next one starts at sample 512.
    const uint64_t sample = m_samples + static_cast<uint64_t>(k);
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(sample) / m_sample_rate);
    m_stream << sample << "," << number;
    for (size_t c = 0; c < n; ++c) {
      // Rounded to float, so that 0.1 reads 1 V and not 1.00000001 V,
      // unless scaling took it past the float range.
      const double scaled = interleaved[static_cast<size_t>(k) * n + c] * m_readings[c].scale;
      const float value = static_cast<float>(scaled);
      std::snprintf(number, sizeof number, "%.9g", std::isinf(value) ? scaled : static_cast<double>(value));
      m_stream << "," << number;
    }
    m_stream << "\n";
  }
  m_samples += static_cast<uint64_t>(frames);
}

void CsvWriter::close() {
  // Stream errors stick, so a write that failed in an earlier row surfaces here too.
  m_stream.close();
  if (!m_stream) throw std::runtime_error(m_shown + ": writing failed");
}

}  // namespace cli
