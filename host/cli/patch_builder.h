// A patch file's records made into a host patch: plug-ins loaded, instances
// created, pins found by label, values checked against each pin's datatype,
// connections checked and made. Throws PatchError with the file and place.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/patch.h"
#include "host/pin_info.h"
#include "patch_file.h"
#include "patch_warnings.h"

namespace cli {

// One recorded pin: one channel of the output.
struct Channel {
  std::string name;                 // as the patch names it, e.g. "delay.Out"
  host::Instance* instance = nullptr;
  int32_t pin = 0;                  // DSP pin index, or GUI pin index
  bool gui = false;
  int32_t datatype = 0;
  int32_t direction = 0;
  int32_t channel = -1;             // the patch recorder's channel
  // List pins: the pin's own items, or for an output without a list those
  // of the first list input it drives (whose values it selects).
  std::vector<host::ChoiceItem> items;
};

struct BuiltPatch {
  std::unique_ptr<host::Patch> patch;  // not opened yet
  std::vector<Channel> channels;
  // Run in order after the patch opens, before its first block: the GUI
  // values. The events are on the patch's timeline.
  std::vector<std::function<void()>> on_open;
  PatchWarnings warnings;            // legal, but likely a mistake
};

BuiltPatch buildPatch(const PatchPlan& plan);

}  // namespace cli
