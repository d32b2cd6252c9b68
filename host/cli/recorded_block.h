// The block the patch just ran as the writers take it: the recorded
// channels' values, interleaved, one value per sample for every kind of pin.
#pragma once

#include <cstdint>
#include <vector>

#include "host/recorder.h"
#include "patch_builder.h"

namespace cli {

// count frames of every channel into interleaved (count × channels values).
void readChannels(const host::Recorder& recorder, const std::vector<Channel>& channels, int32_t count,
                  float* interleaved);

}  // namespace cli
