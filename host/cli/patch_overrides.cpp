/*
 * Writes command-line values into a patch's JSON tree, so that the patch reader meets them as if
 * the file had held them. Each pin text is split into instance, pin and value; a later text for
 * the same pin replaces an earlier one.
 */
#include "patch_overrides.h"

#include <stdexcept>

namespace plughost {

nlohmann::ordered_json overrideValue(const std::string& text) {
  const auto parsed = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Arrays, objects and null are kept as their text: 0.5 becomes a number, [1] stays a text.
  if (!parsed.is_discarded() && (parsed.is_number() || parsed.is_boolean() || parsed.is_string())) return parsed;
  return text;
}

void applyOverrides(nlohmann::ordered_json& root, const PatchOverrides& overrides) {
  if (!root.is_object()) return;  // the reader reports what is wrong with it
  if (overrides.sample_rate) root["sample_rate"] = *overrides.sample_rate;
  if (overrides.block_size) root["block_size"] = *overrides.block_size;
  if (overrides.length) root["length"] = *overrides.length;
  for (const auto& text : overrides.pins) {
    const size_t equals = text.find('=');
    const size_t dot = text.find('.');
    // The first dot must precede the first equals sign with a label between: in delay=0.5 they
    // stand at 6 and 5, so it is refused.
    if (equals == std::string::npos || dot == std::string::npos || dot == 0 || dot + 1 >= equals)
      throw std::invalid_argument("--set " + text + ": write INSTANCE.PIN=VALUE");
    const std::string instance = text.substr(0, dot);
    std::string pin = text.substr(dot + 1, equals - dot - 1);
    const auto value = overrideValue(text.substr(equals + 1));
    auto instances = root.find("instances");
    if (instances == root.end() || !instances->is_object() || !instances->contains(instance))
      throw std::invalid_argument("--set " + text + ": the patch has no instance \"" + instance + "\"");
    auto& body = (*instances)[instance];
    if (!body.is_object()) return;
    const bool gui = pin.rfind("gui:", 0) == 0;
    if (gui) pin = pin.substr(4);
    auto& group = body[gui ? "gui" : "pins"];
    // Indexing a missing group has just created it as null.
    if (group.is_null()) group = nlohmann::ordered_json::object();
    if (group.is_object()) group[pin] = value;
  }
}

}  // namespace plughost
