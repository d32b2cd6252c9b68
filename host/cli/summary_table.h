// Per recorded pin: the range and level of what was recorded, and what the
// instance told the host along the way.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "patch_builder.h"
#include "pin_reading.h"

namespace cli {

// Values on the host's scale, as recorded.
struct ChannelSummary {
  double min = 0.0;
  double max = 0.0;
  double rms = 0.0;
  // Outputs: HOST_PIN_STATUS calls for the pin (GUI outputs: the values the
  // GUI half wrote); inputs: none.
  std::optional<uint64_t> status_changes;
  uint64_t samples_slept = 0;  // of the pin's instance
};

class Summary {
 public:
  // readings: one per channel, for print.
  Summary(const std::vector<Channel>& channels, std::vector<Reading> readings);
  void addBlock(const float* interleaved, int32_t frames);
  std::vector<ChannelSummary> result() const;
  void print(std::ostream& out) const;

 private:
  const std::vector<Channel>& m_channels;
  std::vector<Reading> m_readings;
  std::vector<double> m_min, m_max, m_squares;
  uint64_t m_frames = 0;
};

}  // namespace cli
