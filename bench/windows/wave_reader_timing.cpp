// The WAVE reader in runs of 1024 frames of a 10-second stereo file, 16-bit
// and 24-bit, beside memcpy of the same number of output floats: libsndfile,
// the Linux build's floor, has no Windows build here.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/temp_folder.h"
#include "stereo_wave_file.h"
#include "timing_loop.h"
#include "wave_file.h"

namespace {

using namespace fixtures;

constexpr int32_t kRun = 1024;
constexpr int32_t kRate = 44100;
constexpr int32_t kFrames = 10 * kRate;

std::string stereoFile(const TempFolder& folder, uint16_t bits) {
  return folder.write("stereo" + std::to_string(bits) + ".wav",
                      stereoWaveBytes(bits, kFrames, kRate));
}

struct Run {
  WaveFile wave;
  std::vector<float> left = std::vector<float>(kRun);
  std::vector<float> right = std::vector<float>(kRun);
  int32_t frame = 0;
};

timing::Case waveRead(const TempFolder& folder, uint16_t bits) {
  auto run = std::make_shared<Run>();
  if (run->wave.Open(stereoFile(folder, bits).c_str()) != WAV_OK) std::abort();
  return {"wave_read_" + std::to_string(bits) + "/1024", kRun, [run] {
            if (run->frame + kRun > kFrames) run->frame = 0;
            run->wave.SeekFrame(run->frame);
            if (run->wave.ReadFrames(run->left.data(), run->right.data(), kRun) != kRun)
              std::abort();
            run->frame += kRun;
          }};
}

}  // namespace

int main() {
  const TempFolder folder;
  std::vector<timing::Case> cases;
  for (uint16_t bits : {16, 24}) {
    const std::string name = "wave_read_" + std::to_string(bits) + "/1024";
    cases.push_back(waveRead(folder, bits));
    // Both output arrays of the run.
    cases.push_back(timing::memcpyFloor("memcpy_" + name, 2 * kRun));
  }
  return timing::run(cases);
}
