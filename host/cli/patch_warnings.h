// What a patch may legally hold but is likely a mistake: a list value that
// is no item of its list, a sample file that is missing or no WAVE file the
// player reads, a file at another sample rate than the patch. render prints
// them on standard error, and --strict makes them errors.
#pragma once

#include <string>
#include <vector>

#include "host/pin_info.h"

namespace cli {

struct PatchWarning {
  std::string place;  // a JSON pointer into the patch file
  std::string message;
};

using PatchWarnings = std::vector<PatchWarning>;

// A number given to a list pin that no item of the list has as its value.
void checkListValue(const std::string& name, const host::PinInfo& pin, double value, const std::string& place,
                    PatchWarnings& warnings);

// A text pin that names a file (IO_FILE_PATH) of the WAVE extension: the
// player must be able to play it, by the same reader it plays with; at
// another rate the player resamples it. path is the file as the patch names
// it (for the message), opened the path the host hands the player.
void checkSampleFile(const std::string& name, const host::PinInfo& pin, const std::string& path,
                     const std::string& opened, double patch_rate, const std::string& place,
                     PatchWarnings& warnings);

// A wav stream's file at another rate goes in one sample per sample.
void checkStreamRate(const std::string& file, int32_t file_rate, double patch_rate, const std::string& place,
                     PatchWarnings& warnings);

}  // namespace cli
