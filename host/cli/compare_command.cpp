/*
 * Reads two WAV files side by side and works out how far they differ in each channel.
 * compareCommand turns the tolerance text into a number before a file is opened, lets compareFiles
 * walk both files in chunks, and prints one table row per channel. Rate, channel count and length
 * must agree first, since samples are paired by position alone. Failures travel as
 * std::runtime_error and become exit code 1.
 */
#include "compare_command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "render_info.h"
#include "text_table.h"
#include "wav_file.h"

namespace cli {
namespace {

constexpr int64_t kChunkFrames = 4096;

// Infinity stands for a NaN on one side only, because a NaN result would fail both > tests in
// compareFiles and pass as no difference.
double difference(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0.0 : INFINITY;
  if (a == b) return 0.0;  // equal infinities too
  return std::fabs(static_cast<double>(a) - static_cast<double>(b));
}

std::string decibels(double largest) {
  if (largest == 0.0) return "-inf";
  if (std::isinf(largest)) return "inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(largest));
  return text;
}

}  // namespace

std::optional<double> parseTolerance(const std::string& text) {
  // Group 1 is the number and group 5 the dB suffix. The whole text must match, so "1e-6x" is
  // refused instead of being read as 1e-6.
  static const std::regex kNumber(R"(([+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?)(dB)?)");
  std::smatch m;
  if (!std::regex_match(text, m, kNumber)) return std::nullopt;
  const double value = std::strtod(m[1].str().c_str(), nullptr);
  // A negative value is fine in dB: "-120dB" becomes 10^-6. A negative plain difference is refused
  // below.
  if (m[5].matched) return std::pow(10.0, value / 20.0);
  if (value < 0.0) return std::nullopt;
  return value;
}

std::vector<ChannelDifference> compareFiles(const std::string& a, const std::string& b, double tolerance,
                                            int32_t* sample_rate) {
  WavReader ra(a), rb(b);
  if (ra.sampleRate() != rb.sampleRate())
    throw std::runtime_error("the sample rates differ: " + a + " " + std::to_string(ra.sampleRate()) + " Hz, " + b +
                             " " + std::to_string(rb.sampleRate()) + " Hz");
  if (ra.channels() != rb.channels())
    throw std::runtime_error("the channel counts differ: " + a + " " + std::to_string(ra.channels()) + ", " + b + " " +
                             std::to_string(rb.channels()));
  if (ra.frames() != rb.frames())
    throw std::runtime_error("the lengths differ: " + a + " " + std::to_string(ra.frames()) + " frames, " + b + " " +
                             std::to_string(rb.frames()) + " frames");
  if (sample_rate) *sample_rate = ra.sampleRate();
  const size_t n = static_cast<size_t>(ra.channels());
  std::vector<ChannelDifference> out(n);
  std::vector<float> ca(static_cast<size_t>(kChunkFrames) * n), cb(ca.size());
  for (int64_t pos = 0; pos < ra.frames();) {
    const int64_t got = ra.read(ca.data(), kChunkFrames);
    // Asking b for exactly the frames a gave keeps the two buffers aligned. A read of nothing has
    // to throw, or pos would never advance.
    if (got <= 0 || rb.read(cb.data(), got) != got) throw std::runtime_error("reading the files failed");
    for (int64_t k = 0; k < got; ++k)
      for (size_t c = 0; c < n; ++c) {
        const size_t i = static_cast<size_t>(k) * n + c;
        const double d = difference(ca[i], cb[i]);
        if (d > out[c].largest) out[c].largest = d;
        // Strictly greater, so tolerance 0 accepts identical samples. pos + k counts from the
        // start of the file: k = 10 in the second full chunk is frame 4106.
        if (d > tolerance && !out[c].first_beyond) out[c].first_beyond = pos + k;
      }
    pos += got;
  }
  return out;
}

int compareCommand(const CompareOptions& options, std::ostream& out, std::ostream& err) {
  const auto tolerance = parseTolerance(options.tolerance);
  if (!tolerance) {
    err << "plughost compare: --tolerance " << options.tolerance
        << " is no tolerance: a difference at full scale 1.0 (\"1e-6\") or in dB (\"-120dB\")\n";
    return 2;
  }
  try {
    int32_t rate = 0;
    const auto channels = compareFiles(options.a, options.b, *tolerance, &rate);
    const auto names = channelNames(options.a, static_cast<int>(channels.size()));
    TextTable table({"channel", "largest difference", "dB (full scale)", "first beyond tolerance", "at (s)"});
    bool beyond = false;
    for (size_t c = 0; c < channels.size(); ++c) {
      const auto& d = channels[c];
      beyond = beyond || d.first_beyond.has_value();
      table.add({names[c], formatNumber(d.largest), decibels(d.largest),
                 d.first_beyond ? std::to_string(*d.first_beyond) : "-",
                 d.first_beyond ? formatNumber(static_cast<double>(*d.first_beyond) / rate) : "-"});
    }
    table.print(out);
    out << (beyond ? "the files differ beyond the tolerance (" : "the files match within the tolerance (")
        << formatNumber(*tolerance) << ")\n";
    return beyond ? 1 : 0;
  } catch (const std::runtime_error& e) {
    err << "plughost compare: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace cli
