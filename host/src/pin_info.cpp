// A pin's description as the host keeps it, made from the module's pin
// record (names, datatype, default, choice list). Plain data: no instance,
// no module call.
#include "host/pin_info.h"

#include <cstdlib>

#include "plugin_interface/host_limits.h"

namespace host {
namespace {

// Building a std::string from a null pointer is undefined, so a missing text becomes an empty one.
std::string textOr(const char* text) { return text ? std::string(text) : std::string(); }

// True only when the number reaches the end of the text: "12" passes, "12a" and an empty text do
// not. On "12a" the output still receives 12, so callers must look at the result first.
bool parseInteger(const std::string& text, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

// The texts are copied, but variable_ptr remains the module's own address. Since textOr() turns
// null into an empty text, has_default and has_list keep the difference between an absent text and
// an empty one.
PinInfo pinInfoFrom(const SEPinProperties& p, int32_t index, int32_t property_index) {
  PinInfo pin;
  pin.index = index;
  pin.property_index = property_index;
  pin.label = textOr(p.name);
  pin.direction = p.direction;
  pin.datatype = p.datatype;
  pin.flags = p.flags;
  pin.has_default = p.default_value != nullptr;
  pin.default_text = textOr(p.default_value);
  pin.has_list = p.datatype_extra != nullptr;
  pin.list_text = textOr(p.datatype_extra);
  pin.variable_ptr = p.variable_ptr;
  return pin;
}

// An item is a label or "number=label", and items without a number count on from the one before.
// "A,5=B,C" gives A 0, B 5 and C 6. If the part before "=" is no whole number, the entire item is
// the label. An empty list gives one item with an empty label and value 0.
std::vector<ChoiceItem> parseChoiceList(const std::string& list) {
  std::vector<ChoiceItem> items;
  int32_t next = 0;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(start, comma - start);
    size_t equals = item.find('=');
    long value = 0;
    if (equals != std::string::npos && parseInteger(item.substr(0, equals), value)) {
      next = static_cast<int32_t>(value);
      item = item.substr(equals + 1);
    }
    items.push_back({item, next});
    ++next;
    start = comma + 1;
    if (comma == list.size()) break;
  }
  return items;
}

// A sample pin's text is in volts and is scaled to the host's units. Text that strtod cannot read
// gives 0.
double defaultValue(const PinInfo& pin) {
  const std::string& text = pin.default_text;
  switch (pin.datatype) {
    case DT_FSAMPLE:
      return std::strtod(text.c_str(), nullptr) / SE_VOLTS_PER_UNIT;
    case DT_FLOAT:
      return std::strtod(text.c_str(), nullptr);
    case DT_CHOICE: {
      long value = 0;
      if (parseInteger(text, value)) return static_cast<double>(value);
      // A default may also name a choice by its label: with the list "A,5=B", the default "B"
      // gives 5.
      for (const auto& item : parseChoiceList(pin.list_text))
        if (item.label == text) return item.value;
      return 0.0;
    }
    case DT_BOOL:
      return (text == "1" || text == "true" || text == "True" || text == "ON") ? 1.0 : 0.0;
    case DT_WORD: {
      long value = 0;
      return parseInteger(text, value) ? static_cast<double>(value) : 0.0;
    }
    default:
      return 0.0;
  }
}

const char* datatypeName(int32_t datatype) {
  switch (datatype) {
    case DT_CHOICE: return "choice";
    case DT_STRING: return "text";
    case DT_BOOL: return "bool";
    case DT_FSAMPLE: return "samples";
    case DT_FLOAT: return "float";
    case DT_WORD: return "word";
    default: return "unknown";
  }
}

const char* directionName(int32_t direction) {
  return direction == DR_IN ? "in" : direction == DR_OUT ? "out" : "unknown";
}

}  // namespace host
