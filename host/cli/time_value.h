// Times in patch files and on the command line: a whole number of samples
// (44100), or seconds and milliseconds as text ("1.5s", "250ms").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// The sample count the text stands for, or nothing when it is not a time.
// Seconds round to the nearest sample.
std::optional<uint64_t> parseTime(const std::string& text, double sample_rate);

// A time that may lie before zero, as a song position does: "-1.5s", -22050.
std::optional<int64_t> parseSignedTime(const std::string& text, double sample_rate);

// A time given on the command line: as in a patch, and also a plain number
// with a decimal point, which can only mean seconds ("0.49" is "0.49s").
std::optional<uint64_t> parseCommandLineTime(const std::string& text, double sample_rate);
// The text of a command-line time as a patch holds it.
std::string commandLineTimeText(const std::string& text);

}  // namespace cli
