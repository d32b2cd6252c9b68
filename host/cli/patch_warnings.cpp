/*
 * Compares a patch's values and files with what its pins and sample rate call for, and appends a
 * warning to the caller's list for each mismatch. The checks change no value and do not depend on
 * each other. The sample file check stops at its first finding, since its later tests need the
 * earlier ones to have passed.
 */
#include "patch_warnings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "plugin_interface/common.h"
#include "wav_file.h"

namespace fs = std::filesystem;

namespace plughost {
namespace {

std::string lower(std::string text) {
  // tolower is undefined for negative values, which a plain char can hold; hence the unsigned
  // parameter.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string hertz(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%g Hz", rate);
  return text;
}

}  // namespace

void checkListValue(const std::string& name, const host::PinInfo& pin, double value, const std::string& place,
                    PatchWarnings& warnings) {
  const auto items = host::parseChoiceList(pin.list_text);
  if (items.empty()) return;
  std::string known;
  for (const auto& item : items) {
    // The comparison is exact, without rounding: 1.5 does not count as item 1 or 2.
    if (item.value == value) return;
    known += (known.empty() ? "" : ", ") + ("\"" + item.label + "\" " + std::to_string(item.value));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  warnings.push_back({place, name + ": " + text + " is no item of its list (" + known +
                                 "); the module gets the number as it is"});
}

void checkSampleFile(const std::string& name, const host::PinInfo& pin, const std::string& path,
                     double patch_rate, const std::string& place, PatchWarnings& warnings) {
  if (!(pin.flags & IO_FILE_PATH) || lower(pin.list_text) != "wav" || path.empty()) return;
  std::error_code ec;
  // With an error code passed, exists does not throw; a path that cannot be examined counts as
  // missing.
  if (!fs::exists(path, ec)) {
    warnings.push_back({place, name + ": the sample file " + path + " is missing; the player stays silent"});
    return;
  }
  const WavFileFacts info = inspectWavFile(path);
  if (!info.problem.empty()) {
    warnings.push_back({place, name + ": " + path + " is unreadable or not a WAVE file (" + info.problem +
                                   "); the player stays silent"});
    return;
  }
  if (!info.pcm16or24) {
    warnings.push_back({place, name + ": " + path +
                                   " is not a 16-bit or 24-bit PCM WAVE file; the player stays silent"});
    return;
  }
  if (info.sample_rate != patch_rate)
    warnings.push_back({place, name + ": " + path + " is at " + hertz(info.sample_rate) + ", the patch at " +
                                   hertz(patch_rate) + "; the player resamples it, so it plays at its own speed"});
}

void checkStreamRate(const std::string& file, int32_t file_rate, double patch_rate, const std::string& place,
                     PatchWarnings& warnings) {
  // Example: a 22050 Hz file in a 44100 Hz patch is used up twice as fast and sounds an octave
  // higher.
  if (file_rate == patch_rate) return;
  warnings.push_back({place, file + " is at " + hertz(file_rate) + ", the patch at " + hertz(patch_rate) +
                                 "; a stream is not resampled: its samples go in one per sample, so it plays " +
                                 "at another speed and pitch"});
}

}  // namespace plughost
