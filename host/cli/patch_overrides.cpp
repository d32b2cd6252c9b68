/*
 * Puts command-line settings into a patch's JSON before the patch is read, and turns the same
 * settings back into command-line arguments. applyOverrides takes each pin text through
 * overrideSyntaxError first, because the cuts it then makes rely on a '.' standing before the '='.
 * What follows the '=' goes to overrideValue, which settles its JSON type.
 */
#include "patch_overrides.h"

#include <cstdio>
#include <stdexcept>

#include "time_value.h"

namespace cli {

std::string overrideSyntaxError(const std::string& text) {
  const size_t equals = text.find('=');
  const size_t dot = text.find('.');
  // Only the first '.' and the first '=' count, so a value may hold more of both: "osc.freq=0.5"
  // has them at 3 and 8. "osc.=1" fails as 4 >= 4, and "osc=0.5" because its first '.' lies after
  // the '='.
  if (equals == std::string::npos || dot == std::string::npos || dot == 0 || dot + 1 >= equals)
    return "--set " + text + ": write INSTANCE.PIN=VALUE";
  return "";
}

nlohmann::ordered_json overrideValue(const std::string& text) {
  nlohmann::ordered_json parsed;
  try {
    parsed = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::out_of_range&) {
    // out_of_range derives from json::exception, so it must be caught first; the other way round a
    // number like 1e999 would turn into a text.
    throw std::invalid_argument(text + ": " + kBeyondRange);
  } catch (const nlohmann::json::exception&) {
    return text;
  }
  // null, arrays and objects parse as JSON too, but stay the text that was typed.
  if (parsed.is_number() || parsed.is_boolean() || parsed.is_string()) return parsed;
  return text;
}

std::vector<std::string> overrideArguments(const PatchOverrides& overrides) {
  std::vector<std::string> args;
  for (const auto& text : overrides.pins) args.insert(args.end(), {"--set", text});
  char number[32];
  if (overrides.sample_rate) {
    // Seventeen significant digits bring back the same double when the argument is parsed again.
    std::snprintf(number, sizeof number, "%.17g", *overrides.sample_rate);
    args.insert(args.end(), {"--rate", number});
  }
  if (overrides.block_size) args.insert(args.end(), {"--block", std::to_string(*overrides.block_size)});
  if (overrides.length) args.insert(args.end(), {"--length", *overrides.length});
  return args;
}

void applyOverrides(nlohmann::ordered_json& root, const PatchOverrides& overrides) {
  if (!root.is_object()) return;  // the reader reports what is wrong with it
  if (overrides.sample_rate) root["sample_rate"] = *overrides.sample_rate;
  if (overrides.block_size) root["block_size"] = *overrides.block_size;
  if (overrides.length) root["length"] = commandLineTimeText(*overrides.length);
  for (const auto& text : overrides.pins) {
    const std::string wrong = overrideSyntaxError(text);
    if (!wrong.empty()) throw std::invalid_argument(wrong);
    const size_t equals = text.find('=');
    const size_t dot = text.find('.');
    const std::string instance = text.substr(0, dot);
    std::string pin = text.substr(dot + 1, equals - dot - 1);
    nlohmann::ordered_json value;
    try {
      value = overrideValue(text.substr(equals + 1));
    } catch (const std::invalid_argument&) {
      throw std::invalid_argument("--set " + text + ": " + kBeyondRange);
    }
    auto instances = root.find("instances");
    if (instances == root.end() || !instances->is_object() || !instances->contains(instance))
      throw std::invalid_argument("--set " + text + ": the patch has no instance \"" + instance + "\"");
    auto& body = (*instances)[instance];
    if (!body.is_object()) return;
    const bool gui = pin.rfind("gui:", 0) == 0;
    if (gui) pin = pin.substr(4);
    auto& group = body[gui ? "gui" : "pins"];
    // operator[] adds a missing group as null, which becomes an object here; a group of another
    // type stays as it is.
    if (group.is_null()) group = nlohmann::ordered_json::object();
    if (group.is_object()) group[pin] = value;
  }
}

}  // namespace cli
