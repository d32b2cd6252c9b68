// The whole sample player through the engine's direct process call on a
// 10-second 24-bit stereo file, repeating over it, beside memcpy of the four
// output blocks it writes; the same cases as the Linux build's
// sample_player_bench (pitch in millivolts / direction, 0 Fwd, 1 Rev).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"
#include "fixtures/wav_builder.h"
#include "process_case.h"

namespace {

using namespace fixtures;

constexpr int32_t kBlock = 1024;
constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 10 * kRate;

// Samples sweeping the whole 24-bit range, as the Linux benchmark's file.
std::string stereoFile24(const TempFolder& folder) {
  std::vector<int32_t> samples(static_cast<size_t>(kFrames) * 2);
  const int32_t top = 8388607;
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int32_t>((i * 7919) % (2 * static_cast<size_t>(top))) - top;
  Format format;
  format.bits = 24;
  format.sample_rate = kRate;
  return folder.write("stereo24.wav", WavBuilder().format(format).data(pcm24(samples)).bytes());
}

timing::Case player(const std::string& path, int32_t millivolts, int16_t direction) {
  const std::string name =
      "sample_player/" + std::to_string(millivolts) + "/" + std::to_string(direction);
  return timing::processCase(name, PLUGIN_SAMPLE_PLAYER, kBlock, [&](host::Instance& module) {
    module.setText(module.pin("Wave File in"), path);
    module.stream(module.pin("Gate"), [](uint32_t) { return 1.0f; });
    module.set(module.pin("Pitch"), static_cast<float>(millivolts) / 10000.0f);
    module.set(module.pin("Direction"), direction);
  }, static_cast<float>(kRate));
}

}  // namespace

int main() {
  const TempFolder folder;
  const std::string path = stereoFile24(folder);
  std::vector<timing::Case> cases;
  for (const auto& [millivolts, direction] :
       {std::pair<int32_t, int16_t>{5000, 0}, {7500, 0}, {5000, 1}}) {
    cases.push_back(player(path, millivolts, direction));
    // The floor: copying the four output blocks the player writes.
    cases.push_back(timing::memcpyFloor("memcpy_" + cases.back().name, kBlock, 4));
  }
  return timing::run(cases);
}
