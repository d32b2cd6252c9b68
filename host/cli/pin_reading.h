// How a recorded value reads in the summary, the CSV and the plots: on the
// host's scale as recorded (1.0 = 10 V), or in volts and in what a module's
// pin stands for (BPM, seconds, milliseconds, bar and beat numbers).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/pin_info.h"

namespace cli {

enum class Units { Volts, Host };

std::optional<Units> parseUnits(const std::string& text);  // "volts" or "host"
const char* unitsName(Units units);

struct Reading {
  std::string unit;    // e.g. "V", "BPM", "ms"; "host" for the host's scale; empty: a plain number
  double scale = 1.0;  // shown value = recorded value × scale
};

// The reading of a pin of the module with that identifier.
Reading pinReading(const std::string& module_id, const std::string& label, int32_t datatype, Units units);

// One recorded value as it reads: bool pins as false/true, list pins as the
// item value with its item's name ("5 Exp.Root"), others as number × scale.
std::string formatReading(double value, int32_t datatype, const Reading& reading,
                          const std::vector<host::ChoiceItem>& items);

// The name of the item with that value; null when no item has it.
const host::ChoiceItem* itemWithValue(const std::vector<host::ChoiceItem>& items, double value);

}  // namespace cli
