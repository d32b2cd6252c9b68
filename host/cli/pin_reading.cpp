#include "pin_reading.h"

#include <cmath>

#include "plugin_interface/common.h"
#include "plugin_interface/host_limits.h"
#include "text_table.h"

namespace cli {
namespace {

// Sample outputs whose volts stand for something else; every other sample
// pin reads in volts. The unit counts per volt.
struct PinUnit {
  const char* module_id;
  const char* label;
  const char* unit;
};

constexpr PinUnit kPinUnits[] = {
    {"SONG_LOC_DATA_ZT2003a", "Tempo/BPM", "BPM"},     // 1 V per BPM
    {"SONG_LOC_DATA_ZT2003a", "BAR", "bar"},           // 1 V per bar, the first bar 1
    {"SONG_LOC_DATA_ZT2003a", "BEAT", "beat"},         // 1 V per beat, the first beat 1
    {"SONG_LOC_DATA_ZT2003a", "Beat: Fraction", "beat"},  // 0 to 1 V across a beat
    {"SONG_LOC_DATA_ZT2003a", "Time(s)", "s"},         // 1 V per second of song time
    {"vonquel Spoolwright module ", "Play Length (ms)", "ms"},  // 1 V per millisecond
};

}  // namespace

std::optional<Units> parseUnits(const std::string& text) {
  if (text == "volts") return Units::Volts;
  if (text == "host") return Units::Host;
  return std::nullopt;
}

const char* unitsName(Units units) { return units == Units::Volts ? "volts" : "host"; }

Reading pinReading(const std::string& module_id, const std::string& label, int32_t datatype, Units units) {
  if (datatype != DT_FSAMPLE) return Reading{};
  if (units == Units::Host) return Reading{"host", 1.0};
  for (const auto& p : kPinUnits)
    if (module_id == p.module_id && label == p.label) return Reading{p.unit, SE_VOLTS_PER_UNIT};
  return Reading{"V", SE_VOLTS_PER_UNIT};
}

const host::ChoiceItem* itemWithValue(const std::vector<host::ChoiceItem>& items, double value) {
  for (const auto& item : items)
    if (static_cast<double>(item.value) == value) return &item;
  return nullptr;
}

std::string formatReading(double value, int32_t datatype, const Reading& reading,
                          const std::vector<host::ChoiceItem>& items) {
  if (datatype == DT_BOOL) return value != 0.0 ? "true" : "false";
  if (datatype == DT_CHOICE) {
    const auto* item = itemWithValue(items, value);
    return item ? formatNumber(value) + " " + item->label : formatNumber(value);
  }
  return formatNumber(value * reading.scale);
}

}  // namespace cli
