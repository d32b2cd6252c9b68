// WAV.json, written beside a render's WAV file: the patch and the command
// line's overrides of it (so that the render can be repeated), rate, block
// size and length,
// per channel its pin, datatype, list items, its reading in volts and on
// the host's scale, and its summary; and the times of the patch's events.
// plot reads it to name, scale and mark its panels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "patch_builder.h"
#include "patch_file.h"
#include "pin_reading.h"
#include "summary_table.h"

namespace cli {

// Volt readings of the channels; the host reading of a sample pin is "host" × 1.
std::vector<Reading> channelReadings(const std::vector<Channel>& channels, Units units);

nlohmann::ordered_json renderInfo(const PatchPlan& plan, const std::vector<Channel>& channels,
                                  const std::vector<ChannelSummary>& summary);

struct ChannelInfo {
  std::string name;
  int32_t datatype = 0;  // DT_FSAMPLE when the file does not say
  Reading volts{"V", 10.0};
  Reading host{"host", 1.0};
  std::vector<host::ChoiceItem> items;
};

struct EventMark {
  uint64_t at = 0;  // sample
  std::string what;
};

struct RenderInfo {
  std::vector<ChannelInfo> channels;
  std::vector<EventMark> events;
};

// Throws nlohmann::json::exception when j is no such file's content.
RenderInfo parseRenderInfo(const nlohmann::json& j);

// The file beside the WAV; "channel N" sample channels for each of its
// channels when there is none or it does not match the WAV.
RenderInfo readRenderInfo(const std::string& wav, int channels);
// The recorded pins' names, as the render's info file gives them.
std::vector<std::string> channelNames(const std::string& wav, int channels);

}  // namespace cli
