// A timing case of one instance's process call over a block, as the
// engine's direct call makes it: a patch of that one instance, set up by the
// caller, opened and run for two blocks first, so that the open's statuses
// are settled before the timing starts.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/patch.h"
#include "timing_loop.h"

namespace timing {

inline Case processCase(const std::string& name, const char* plugin, int32_t block,
                        const std::function<void(host::Instance&)>& setup, float sample_rate = 44100.0f) {
  auto patch = std::make_shared<host::Patch>(sample_rate, block);
  host::Instance& instance = patch->add(plugin);
  setup(instance);
  patch->open();
  patch->run(static_cast<uint64_t>(block) * 2);
  return {name, block, [patch, &instance, block] { instance.processNow(0, block); }};
}

}  // namespace timing
