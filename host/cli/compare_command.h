// compare A B: a null test of two audio files, channel by channel, as after
// changing a module: the largest difference, where it first exceeds the
// tolerance, and the difference in dB below full scale.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

struct CompareOptions {
  std::string a;
  std::string b;
  std::string tolerance = "0";  // full-scale units ("1e-6"), or dB below full scale ("-120dB")
};

struct ChannelDifference {
  double largest = 0.0;                 // |a - b|, full scale 1.0; NaN against a number counts as infinite
  std::optional<int64_t> first_beyond;  // the first frame differing by more than the tolerance
};

// Per channel; throws std::runtime_error when the files differ in rate,
// channels or length, or cannot be read.
std::vector<ChannelDifference> compareFiles(const std::string& a, const std::string& b, double tolerance,
                                            int32_t* sample_rate = nullptr);

// The tolerance text as a difference in full-scale units; nothing when it
// is no tolerance.
std::optional<double> parseTolerance(const std::string& text);

// 0 when every channel is within the tolerance, 1 when one is not or a file
// is unreadable, with the figures on out and the reason on err.
int compareCommand(const CompareOptions& options, std::ostream& out, std::ostream& err);

}  // namespace cli
