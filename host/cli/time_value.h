// Times in patch files and on the command line: a whole number of samples
// (44100), or seconds and milliseconds as text ("1.5s", "250ms").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plughost {

// The sample count the text stands for, or nothing when it is not a time.
// Seconds round to the nearest sample.
std::optional<uint64_t> parseTime(const std::string& text, double sample_rate);

}  // namespace plughost
