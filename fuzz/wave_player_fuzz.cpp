// libFuzzer target: the input is a WAVE file, played through QV_Spoolwright
// forward and then in reverse, with Repeat and Use File Loop on.
//
// The module is compiled into this program and driven through its exports
// and its record by the host library's raw layer: 16 pins, one block of
// buffers, a clock, and HOST_RESOLVE_FILENAME answering the path of the
// input written to a temporary file. Every output sample must be a finite
// number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "host/raw/first_interface_halves.h"
#include "plugin_interface/host_limits.h"

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                   int32_t host_handle);

namespace {

using host::raw::DspHalf;
using host::raw::Host;

constexpr int32_t kPins = 16;
constexpr int32_t kBlock = 256;
constexpr int32_t kBlocksEachWay = 24;
enum : int32_t {
  kGate = 0, kRewind = 1, kWaveFile = 2, kPitch = 6, kDirection = 7, kRepeat = 8,
  kUseFileLoop = 9, kOutL = 12, kPlayLength = 15,
};

void fill(Host& host, int32_t pin, float value) {
  std::fill(host.buffer(pin).begin(), host.buffer(pin).end(), value);
}

void pinChange(DspHalf& player, const Host& host, int32_t pin, int32_t status) {
  player.event(SeEvent{host.answers.sample_clock, EV_PIN_CHANGE, status, 0, pin, nullptr});
}

void setChoice(DspHalf& player, int32_t pin, int16_t value) {
  SEPinProperties p{};
  player.dispatch(DISP_GET_PIN_PROPERTIES, pin, 0, &p);
  std::memcpy(p.variable_ptr, &value, sizeof value);
}

// Runs blocks, ignoring sleep requests, and checks every output sample.
void runBlocks(DspHalf& player, Host& host, int32_t blocks) {
  for (int32_t b = 0; b < blocks; ++b) {
    const uint32_t clock = host.answers.sample_clock;
    player.runBlock(kBlock);
    for (int32_t pin = kOutL; pin <= kPlayLength; ++pin)
      for (float v : host.buffer(pin))
        if (!std::isfinite(v)) {
          std::fprintf(stderr, "output %d is not finite at clock %u\n", pin, clock);
          std::abort();
        }
    fill(host, kRewind, 0.0f);
  }
}

const std::string& inputPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/wave_player_fuzz-" +
           std::to_string(static_cast<long>(getpid())) + ".wav";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(inputPath().c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  Host host(kPins, kBlock);
  host.keep_calls = false;
  host.answers.resolved_file_name = inputPath();
  DspHalf player(&makeModule, &host);
  if (!player.record()) return 0;

  // Give the inputs their defaults; open binds the sample buffers as a host does.
  for (int32_t pin = 0; pin < kPins; ++pin) {
    SEPinProperties p{};
    if (!player.dispatch(DISP_GET_PIN_PROPERTIES, pin, 0, &p)) std::abort();
    if (p.datatype == DT_FSAMPLE) {
      fill(host, pin, p.default_value ? static_cast<float>(std::atof(p.default_value) / SE_VOLTS_PER_UNIT) : 0.0f);
    } else if (p.datatype == DT_CHOICE) {
      const int16_t value = p.default_value ? static_cast<int16_t>(std::atoi(p.default_value)) : 0;
      std::memcpy(p.variable_ptr, &value, sizeof value);
    } else if (p.datatype == DT_STRING) {
      const char* text = "input.wav";
      std::memcpy(p.variable_ptr, &text, sizeof text);
    }
  }
  setChoice(player, kRepeat, 1);
  setChoice(player, kUseFileLoop, 1);
  fill(host, kGate, 1.0f);
  fill(host, kPitch, 0.6f);  // twice the recorded speed: more window refills per block

  player.open();
  for (int32_t pin = 0; pin <= 11; ++pin)
    pinChange(player, host, pin, pin == kGate ? PS_STREAMING : PS_CHANGED_ONCE);

  runBlocks(player, host, kBlocksEachWay);

  setChoice(player, kDirection, 1);
  pinChange(player, host, kDirection, PS_CHANGED_ONCE);
  fill(host, kRewind, 0.0f);
  host.buffer(kRewind)[1] = 1.0f;  // from the end point down
  fill(host, kPitch, 0.45f);
  runBlocks(player, host, kBlocksEachWay);

  player.close();
  return 0;
}
