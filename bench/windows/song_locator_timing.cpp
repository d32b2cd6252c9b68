// The transport reporter through the engine's direct process call, every
// output connected and the transport playing, beside memcpy of its six
// output buffers; the same cases as the Linux build's song_locator_bench.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/patch.h"
#include "timing_loop.h"

namespace {

constexpr int kOutputs = 6;

timing::Case songLocator(int32_t block) {
  host::HostAnswers answers;
  for (int32_t pin = 1; pin <= kOutputs; ++pin) answers.connected[pin] = true;
  auto patch = std::make_shared<host::Patch>(44100.0f, block);
  auto& locator = patch->add(PLUGIN_SONG_LOCATOR, "", answers);
  patch->transport().setTempo(128.0, 0);
  patch->transport().setPlaying(true, 0);
  patch->open();
  patch->run(static_cast<uint64_t>(block) * 4);
  auto calls = std::make_shared<int64_t>(0);
  return {"song_locator/" + std::to_string(block), block, [patch, &locator, block, calls] {
            locator.processNow(0, block);
            // The host logs each time-record request; keep the log from growing.
            if ((++*calls & 1023) == 0) locator.calls().clear();
          }};
}

// The floor: memcpy of the six output blocks.
timing::Case copySixBlocks(int32_t block) {
  const size_t size = static_cast<size_t>(block);
  auto in = std::make_shared<std::vector<float>>(size * kOutputs, 0.5f);
  auto out = std::make_shared<std::vector<float>>(size * kOutputs);
  return {"memcpy_song_locator/" + std::to_string(block), block, [in, out, size] {
            for (int k = 0; k < kOutputs; ++k)
              std::memcpy(out->data() + k * size, in->data() + k * size, size * sizeof(float));
          }};
}

}  // namespace

int main() {
  std::vector<timing::Case> cases;
  for (int32_t block : {64, 1024}) {
    cases.push_back(songLocator(block));
    cases.push_back(copySixBlocks(block));
  }
  return timing::run(cases);
}
