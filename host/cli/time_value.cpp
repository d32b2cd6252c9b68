#include "time_value.h"

#include <cmath>
#include <cstdlib>

namespace plughost {
namespace {

// Past this the sample clock (32 bits) would wrap during the render.
constexpr double kMaxSamples = 4294967295.0;

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (!end || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<uint64_t> parseTime(const std::string& text, double sample_rate) {
  double samples = 0.0;
  if (endsWith(text, "ms")) {
    auto ms = number(text.substr(0, text.size() - 2));
    if (!ms) return std::nullopt;
    samples = *ms / 1000.0 * sample_rate;
  } else if (endsWith(text, "s")) {
    auto s = number(text.substr(0, text.size() - 1));
    if (!s) return std::nullopt;
    samples = *s * sample_rate;
  } else {
    auto n = number(text);
    if (!n || *n != std::floor(*n)) return std::nullopt;
    samples = *n;
  }
  if (!(samples >= 0.0) || samples > kMaxSamples) return std::nullopt;
  return static_cast<uint64_t>(std::llround(samples));
}

}  // namespace plughost
