// The transport reporter through the engine's direct process call, every
// output connected and the transport playing, beside memcpy of its six
// output buffers; the same cases as the Linux build's song_locator_bench.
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
  return {"song_locator/" + std::to_string(block), block,
          [patch, &locator, block] { locator.processNow(0, block); }};
}

}  // namespace

int main() {
  std::vector<timing::Case> cases;
  for (int32_t block : {64, 1024}) {
    cases.push_back(songLocator(block));
    cases.push_back(timing::memcpyFloor("memcpy_song_locator/" + std::to_string(block), block, kOutputs));
  }
  return timing::run(cases);
}
