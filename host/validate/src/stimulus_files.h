// Files for the inputs that name one (IO_FILE_PATH): WAVE files of every
// kind a sample player reads (mono and stereo, 16 and 24 bits, with and
// without loop points, at several sample rates), written into the check's
// scratch folder on first use, and the user's own (--stimulus-file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pin_info.h"

namespace validate {

struct StimulusFile {
  std::string name;  // what it is, eg: "a stereo 24-bit WAVE file at 22050 Hz with loop points"
  std::string path;
  uint32_t frames = 0;  // of the files plugval writes; 0 for the user's
};

// Where the files go, and the user's; set once per check process.
void setStimulusFiles(const std::string& scratch_folder, const std::vector<std::string>& user_files);
// The files a file-path input gets, generated for its extension; empty for
// another pin, or when no scratch folder was set.
const std::vector<StimulusFile>& stimulusFilesFor(const host::PinInfo& pin);
bool takesFiles(const host::PinInfo& pin);
// Of the files the input gets, the one plugval writes with the most frames:
// the one a streaming player cannot hold in a small buffer; null when none.
const StimulusFile* longestStimulusFile(const host::PinInfo& pin);

}  // namespace validate
