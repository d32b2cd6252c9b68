/*
 * Compares single settings of a patch with what the module or the player will make of them, and
 * appends a message to the caller's list for a mismatch. None of the checks changes the patch, and
 * one that finds nothing adds nothing. The sample-file check asks in turn whether the file exists,
 * whether its path fits and whether it opens, and ends at the first failure, so a call adds one
 * warning at most.
 */
#include "patch_warnings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "plugin_interface/common.h"
#include "wave_file.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, so each byte goes in as an unsigned
  // char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Characters of the player's path buffer, its terminator included.
constexpr size_t kPlayerPathCapacity = 300;

std::string refusal(WaveOpenResult result) {
  switch (result) {
    case WAV_CANNOT_OPEN: return "it does not open as a file";
    case WAV_NOT_RIFF_WAVE: return "its first 12 bytes are no RIFF header of form WAVE";
    case WAV_UNSUPPORTED_FORMAT:
      return "its format chunk gives another encoding, channel count, sample width, block alignment or rate";
    case WAV_MISSING_CHUNK:
      return "its chunk list ends without a format chunk followed by a data chunk that holds samples";
    case WAV_READ_ERROR: return "a read failed in its chunk list";
    case WAV_OK: break;
  }
  // Reached for WAV_OK, which has no refusal to describe.
  return "";
}

std::string hertz(double rate) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 44100.0 reads "44100 Hz".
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
    // One exact match ends the check; the labels gathered so far are wanted only when no item
    // matches.
    if (item.value == value) return;
    known += (known.empty() ? "" : ", ") + ("\"" + item.label + "\" " + std::to_string(item.value));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  warnings.push_back({place, name + ": " + text + " is no item of its list (" + known +
                                 "); the module gets the number as it is"});
}

void checkSampleFile(const std::string& name, const host::PinInfo& pin, const std::string& path,
                     const std::string& opened, double patch_rate, const std::string& place,
                     PatchWarnings& warnings) {
  // For a file pin the list text holds the extension, compared here without regard to case; an
  // empty path gets no warning.
  if (!(pin.flags & IO_FILE_PATH) || lower(pin.list_text) != "wav" || path.empty()) return;
  // With an error_code, exists does not throw: a path that cannot be examined gives false and
  // counts as missing.
  std::error_code ec;
  if (!fs::exists(opened, ec)) {
    warnings.push_back({place, name + ": the sample file " + path + " is missing; the player stays silent"});
    return;
  }
  // The player cuts a longer path to its buffer and so opens another file.
  if (opened.size() >= kPlayerPathCapacity) {
    // The terminator takes one of the 300 places, so 299 characters still fit and 300 do not.
    warnings.push_back({place, name + ": the path of " + path + " is " + std::to_string(opened.size()) +
                                   " characters long, more than the " + std::to_string(kPlayerPathCapacity - 1) +
                                   " the player takes; the player stays silent"});
    return;
  }
  // The player's own reader, so that the warning comes exactly for the files it refuses.
  WaveFile reader;
  const WaveOpenResult result = reader.Open(opened.c_str());
  switch (result) {
    case WAV_OK:
      break;
    case WAV_CANNOT_OPEN:
    case WAV_NOT_RIFF_WAVE:
    case WAV_READ_ERROR:
      warnings.push_back({place, name + ": " + path + " is unreadable or not a WAVE file (" + refusal(result) +
                                     "); the player stays silent"});
      return;
    // Takes WAV_UNSUPPORTED_FORMAT and WAV_MISSING_CHUNK, where the file got past the RIFF header
    // but its chunks do not suit the player.
    default:
      warnings.push_back({place, name + ": " + path + " is not a 16-bit or 24-bit PCM WAVE file of one or two " +
                                     "channels that the player reads (" + refusal(result) +
                                     "); the player stays silent"});
      return;
  }
  if (reader.SampleRate() != patch_rate)
    warnings.push_back({place, name + ": " + path + " is at " + hertz(reader.SampleRate()) + ", the patch at " +
                                   hertz(patch_rate) + "; the player resamples it, so it plays at its own speed"});
}

void checkStreamRate(const std::string& file, int32_t file_rate, double patch_rate, const std::string& place,
                     PatchWarnings& warnings) {
  // Every int32_t is exact as a double, so equal rates compare equal; 44100 against 44100.5 gives
  // a warning.
  if (file_rate == patch_rate) return;
  warnings.push_back({place, file + " is at " + hertz(file_rate) + ", the patch at " + hertz(patch_rate) +
                                 "; a stream is not resampled: its samples go in one per sample, so it plays " +
                                 "at another speed and pitch"});
}

}  // namespace cli
