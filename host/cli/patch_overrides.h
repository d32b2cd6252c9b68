// Changes the command line makes to a patch before it is read, so that one
// patch file serves many renders: pin values, rate, block size, length.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace plughost {

struct PatchOverrides {
  // "INSTANCE.PIN=VALUE" or "INSTANCE.gui:PIN=VALUE", in the order given.
  std::vector<std::string> pins;
  std::optional<double> sample_rate;
  std::optional<int64_t> block_size;
  std::optional<std::string> length;  // a time, as in the patch
};

// The value text of --set as the patch would hold it: a JSON number, true,
// false or a quoted text as such; anything else (ON, nan, a file name) as a
// text.
nlohmann::ordered_json overrideValue(const std::string& text);

// Writes the overrides into the patch's JSON; throws std::invalid_argument
// for a --set text that names no pin of an instance of the patch.
void applyOverrides(nlohmann::ordered_json& root, const PatchOverrides& overrides);

}  // namespace plughost
