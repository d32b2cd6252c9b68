// Changes the command line makes to a patch before it is read, so that one
// patch file serves many renders: pin values, rate, block size, length.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cli {

// A number past a double's range, in a patch file or a --set value: no pin
// takes it, since every number reaches a module as a float at most.
inline constexpr const char* kBeyondRange = "the number is too large: beyond the float range (at most 3.4e38), and beyond a double's too";

struct PatchOverrides {
  // "INSTANCE.PIN=VALUE" or "INSTANCE.gui:PIN=VALUE", in the order given.
  std::vector<std::string> pins;
  std::optional<double> sample_rate;
  std::optional<int64_t> block_size;
  std::optional<std::string> length;  // a time, as in the patch
};

// What is wrong with a --set text that is not INSTANCE.PIN=VALUE (or
// INSTANCE.gui:PIN=VALUE); empty when it is one.
std::string overrideSyntaxError(const std::string& text);

// The value text of --set as the patch would hold it: a JSON number, true,
// false or a quoted text as such; anything else (ON, nan, a file name) as a
// text. Throws std::invalid_argument for a number beyond a double's range,
// which a patch file may not hold either.
nlohmann::ordered_json overrideValue(const std::string& text);

// The command-line arguments that make these overrides again, in the order
// render takes them: for the render's side file.
std::vector<std::string> overrideArguments(const PatchOverrides& overrides);

// Writes the overrides into the patch's JSON; throws std::invalid_argument
// for a --set text that names no instance of the patch or whose value is
// out of range.
void applyOverrides(nlohmann::ordered_json& root, const PatchOverrides& overrides);

}  // namespace cli
