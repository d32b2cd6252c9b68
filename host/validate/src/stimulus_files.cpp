/*
 * Writes a small set of generated WAVE files for each extension that a file-path input asks for,
 * and remembers the list for later calls. setStimulusFiles has to come first: until a folder is
 * set, no pin gets files, not even the user's. stimulusFilesFor then builds each list once, and
 * longestStimulusFile picks from it. References and pointers into a list hold until
 * setStimulusFiles empties the cache.
 */
#include "stimulus_files.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "fixtures/wav_builder.h"
#include "plugin_interface/first_interface.h"

namespace validate {
namespace {

std::string g_folder;
std::vector<std::string> g_user_files;
std::map<std::string, std::vector<StimulusFile>> g_made;  // by extension

// `file` is the name without its extension, which stimulusFilesFor adds.
struct Kind {
  const char* file;
  uint16_t channels;
  uint16_t bits;
  uint32_t rate;
  uint32_t frames;
  bool loop;
};

// Short files, so that renders of a few thousand samples play them to the
// end; a tone of its own per channel, never silent.
constexpr Kind kKinds[] = {
    {"mono16_44100", 1, 16, 44100, 3000, false},   {"stereo16_44100", 2, 16, 44100, 3000, false},
    {"mono24_48000", 1, 24, 48000, 2500, false},   {"stereo24_22050_loop", 2, 24, 22050, 2000, true},
    {"mono16_96000_loop", 1, 16, 96000, 4000, true}, {"stereo16_8000", 2, 16, 8000, 400, false},
};

std::string describe(const Kind& k) {
  return std::string("a ") + (k.channels == 1 ? "mono" : "stereo") + " " + std::to_string(k.bits) +
         "-bit WAVE file at " + std::to_string(k.rate) + " Hz" + (k.loop ? " with loop points" : "");
}

// Samples are interleaved by frame at half of full scale. The tone is set per frame, not per
// second: channel 0 repeats about every 126 frames and channel 1 twice as fast, whatever the rate.
// A loop covers the middle half, so 2000 frames loop from 500 to 1500.
fixtures::Bytes waveFile(const Kind& k) {
  const double full = k.bits == 16 ? 32767.0 : 8388607.0;
  std::vector<int32_t> samples;
  samples.reserve(static_cast<size_t>(k.frames) * k.channels);
  for (uint32_t i = 0; i < k.frames; ++i)
    for (uint16_t c = 0; c < k.channels; ++c)
      samples.push_back(static_cast<int32_t>(std::lround(0.5 * full * std::sin(0.05 * (c + 1) * i))));
  fixtures::Format format;
  format.channels = k.channels;
  format.bits = k.bits;
  format.sample_rate = k.rate;
  fixtures::WavBuilder wav;
  wav.format(format).data(k.bits == 16 ? fixtures::pcm16(samples) : fixtures::pcm24(samples));
  if (k.loop) {
    fixtures::Loop loop;
    loop.start = static_cast<int32_t>(k.frames / 4);
    loop.end = static_cast<int32_t>(k.frames * 3 / 4);
    wav.sampler({loop});
  }
  return wav.bytes();
}

}  // namespace

void setStimulusFiles(const std::string& scratch_folder, const std::vector<std::string>& user_files) {
  g_folder = scratch_folder;
  g_user_files = user_files;
  g_made.clear();
}

bool takesFiles(const host::PinInfo& pin) {
  return pin.direction == DR_IN && pin.datatype == DT_STRING && (pin.flags & IO_FILE_PATH);
}

const std::vector<StimulusFile>& stimulusFilesFor(const host::PinInfo& pin) {
  static const std::vector<StimulusFile> none;
  if (!takesFiles(pin) || g_folder.empty()) return none;
  // For a file-path pin the list text serves as the extension.
  const std::string ext = pin.has_list && !pin.list_text.empty() ? pin.list_text : "wav";
  auto it = g_made.find(ext);
  if (it != g_made.end()) return it->second;
  std::vector<StimulusFile> files;
  const std::filesystem::path folder = std::filesystem::path(g_folder) / "stimuli";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const Kind& k : kKinds) {
    const std::filesystem::path path = folder / (std::string(k.file) + "." + ext);
    const fixtures::Bytes bytes = waveFile(k);
    // Written once for all the checks of a file; whole or not at all, as a
    // check may die while it writes.
    if (std::filesystem::file_size(path, ec) != bytes.size() || ec) {
      // The data goes to a side file and takes its real name only by the rename, after the inner
      // block has closed the stream. A file that cannot be opened or renamed is left out of the
      // list, and the others still serve.
      const std::filesystem::path part = path.string() + ".part";
      {
        std::ofstream out(part, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) continue;
      }
      std::filesystem::rename(part, path, ec);
      if (ec) continue;
    }
    files.push_back({describe(k), path.string(), k.frames});
  }
  // The user's files join the list for every extension and keep frames at 0, by which
  // longestStimulusFile passes them over.
  for (const auto& user : g_user_files)
    files.push_back({"the file given with --stimulus-file (" + std::filesystem::path(user).filename().string() + ")", user});
  return g_made.emplace(ext, std::move(files)).first->second;
}

// On a tie the earlier file stays.
const StimulusFile* longestStimulusFile(const host::PinInfo& pin) {
  const StimulusFile* longest = nullptr;
  for (const auto& file : stimulusFilesFor(pin))
    if (file.frames > 0 && (!longest || file.frames > longest->frames)) longest = &file;
  return longest;
}

}  // namespace validate
