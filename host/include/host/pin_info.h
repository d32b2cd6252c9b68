// What the host knows of one pin from its SEPinProperties, and the parsing
// of defaults and choice lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_interface/common.h"

namespace host {

struct PinInfo {
  int32_t index = 0;           // host pin number
  int32_t property_index = 0;  // index of the record it came from
  std::string label;
  int32_t direction = DR_IN;
  int32_t datatype = DT_FSAMPLE;
  int32_t flags = 0;
  bool has_default = false;
  std::string default_text;
  bool has_list = false;
  std::string list_text;       // choice list, or file extension
  void* variable_ptr = nullptr;
  bool duplicate = false;      // a copy made for IO_AUTO_DUPLICATE
};

PinInfo pinInfoFrom(const SEPinProperties& p, int32_t index, int32_t property_index);

struct ChoiceItem {
  std::string label;
  int32_t value;
};
// "OFF,ON" -> OFF=0, ON=1; "-4=-4,-3" -> -4, -3: a leading number and "="
// sets the item's value, later items count on from it.
std::vector<ChoiceItem> parseChoiceList(const std::string& list);

// Initial value of a pin from its default text: volts for sample pins ("10"
// is 1.0), the item's value for choice pins (a number, or an item label).
double defaultValue(const PinInfo& pin);

const char* datatypeName(int32_t datatype);
const char* directionName(int32_t direction);

}  // namespace host
