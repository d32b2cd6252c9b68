/*
 * Keeps a running minimum, maximum and sum of squares per channel while blocks arrive, and derives
 * the table from them at the end. result changes nothing, and print formats what it returns. The
 * channel list is held by reference, so it must outlive the Summary and keep its size and order.
 */
#include "summary_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "host/sem_instance.h"
#include "plugin_interface/first_interface_gui.h"
#include "text_table.h"

namespace cli {

// Starting from the infinities lets the first sample set both ends of the range.
Summary::Summary(const std::vector<Channel>& channels, std::vector<Reading> readings)
    : m_channels(channels),
      m_readings(std::move(readings)),
      m_min(channels.size(), std::numeric_limits<double>::infinity()),
      m_max(channels.size(), -std::numeric_limits<double>::infinity()),
      m_squares(channels.size(), 0.0) {}

void Summary::addBlock(const float* interleaved, int32_t frames) {
  const size_t n = m_channels.size();
  for (int32_t k = 0; k < frames; ++k)
    for (size_t c = 0; c < n; ++c) {
      // With 3 channels, channel 1 of frame 2 is at index 7.
      const double v = interleaved[static_cast<size_t>(k) * n + c];
      m_min[c] = std::min(m_min[c], v);
      m_max[c] = std::max(m_max[c], v);
      m_squares[c] += v * v;
    }
  m_frames += static_cast<uint64_t>(frames);
}

std::vector<ChannelSummary> Summary::result() const {
  std::vector<ChannelSummary> out;
  for (size_t c = 0; c < m_channels.size(); ++c) {
    const Channel& ch = m_channels[c];
    ChannelSummary s;
    // Without frames the defaults of 0 stay, instead of infinities and a division by zero.
    if (m_frames) {
      s.min = m_min[c];
      s.max = m_max[c];
      s.rms = std::sqrt(m_squares[c] / static_cast<double>(m_frames));
    }
    // For inputs the count stays unset, which print shows as "-".
    if (ch.direction == DR_OUT) {
      s.status_changes = ch.gui ? ch.instance->guiValuesSet(ch.pin) : ch.instance->statusesSent(ch.pin);
    }
    s.samples_slept = ch.instance->samplesSlept();
    out.push_back(s);
  }
  return out;
}

void Summary::print(std::ostream& out) const {
  TextTable table({"recorded pin", "unit", "min", "max", "rms", "status changes", "samples slept"});
  const auto rows = result();
  for (size_t c = 0; c < rows.size(); ++c) {
    const auto& r = rows[c];
    const Channel& ch = m_channels[c];
    const Reading& reading = m_readings[c];
    // A list index or a bool has no level.
    const bool level = ch.datatype != DT_CHOICE && ch.datatype != DT_BOOL;
    // List and bool pins name their own unit, whatever the reading says.
    const std::string unit = ch.datatype == DT_CHOICE ? "item" : ch.datatype == DT_BOOL ? "bool" : reading.unit;
    table.add({ch.name, unit.empty() ? "-" : unit, formatReading(r.min, ch.datatype, reading, ch.items),
               formatReading(r.max, ch.datatype, reading, ch.items),
               level ? formatNumber(r.rms * reading.scale) : "-",
               r.status_changes ? std::to_string(*r.status_changes) : "-", std::to_string(r.samples_slept)});
  }
  table.print(out);
}

}  // namespace cli
