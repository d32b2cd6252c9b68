/*
 * Converts the text of a time into a count of samples. The signed and command-line forms adjust
 * the text and then go through parseTime, so they share its syntax and its upper bound. Text that
 * is no time gives an empty result, not an exception.
 */
#include "time_value.h"

#include <cmath>
#include <cstdlib>
#include <regex>

namespace cli {
namespace {

// Past this the sample clock (32 bits) would wrap during the render.
constexpr double kMaxSamples = 4294967295.0;

// The text must be longer than the suffix, so a bare "s" is not taken for seconds.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Plain decimal only: strtod alone would also take blanks, hex and "inf".
std::optional<double> decimal(const std::string& text) {
  static const std::regex kDecimal(R"((\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?)");
  if (!std::regex_match(text, kDecimal)) return std::nullopt;
  const double value = std::strtod(text.c_str(), nullptr);
  // "1e999" fits the pattern but overflows to infinity.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> wholeNumber(const std::string& text) {
  static const std::regex kWhole(R"(\d+)");
  if (!std::regex_match(text, kWhole)) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

// The pattern alone would accept a lone ".", hence the search for a digit. "44100" has no point
// and stays a sample count.
bool secondsWithoutUnit(const std::string& text) {
  static const std::regex kPointed(R"(\d*\.\d*)");
  return text.find_first_of("0123456789") != std::string::npos && std::regex_match(text, kPointed);
}

}  // namespace

std::optional<int64_t> parseSignedTime(const std::string& text, double sample_rate) {
  const bool negative = !text.empty() && text[0] == '-';
  // A second minus is refused, since no pattern in parseTime admits a sign.
  const auto magnitude = parseTime(negative ? text.substr(1) : text, sample_rate);
  if (!magnitude) return std::nullopt;
  return negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude);
}

std::string commandLineTimeText(const std::string& text) { return secondsWithoutUnit(text) ? text + "s" : text; }

std::optional<uint64_t> parseCommandLineTime(const std::string& text, double sample_rate) {
  return parseTime(commandLineTimeText(text), sample_rate);
}

std::optional<uint64_t> parseTime(const std::string& text, double sample_rate) {
  std::optional<double> samples;
  // "ms" has to be tested first, because "250ms" also ends in "s". At 44100 Hz it gives 11025
  // samples.
  if (endsWith(text, "ms")) {
    if (auto ms = decimal(text.substr(0, text.size() - 2))) samples = *ms / 1000.0 * sample_rate;
  } else if (endsWith(text, "s")) {
    if (auto s = decimal(text.substr(0, text.size() - 1))) samples = *s * sample_rate;
  } else {
    samples = wholeNumber(text);
  }
  if (!samples || !(*samples >= 0.0) || *samples > kMaxSamples) return std::nullopt;
  return static_cast<uint64_t>(std::llround(*samples));
}

}  // namespace cli
