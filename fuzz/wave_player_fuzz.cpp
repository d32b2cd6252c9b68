// libFuzzer target: the input is a WAVE file, played through QV_Spoolwright
// forward and then in reverse, with Repeat and Use File Loop on.
//
// The module is compiled into this program and driven through its exports
// and its record by a minimal host: 16 pins, one block of buffers, a clock,
// and HOST_RESOLVE_FILENAME answering the path of the input written to a
// temporary file. Every output sample must be a finite number.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "plugin_interface/first_interface.h"
#include "plugin_interface/host_limits.h"

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                   int32_t host_handle);

namespace {

constexpr int32_t kPins = 16;
constexpr int32_t kBlock = 256;
constexpr int32_t kBlocksEachWay = 24;
enum : int32_t {
  kGate = 0, kRewind = 1, kWaveFile = 2, kPitch = 6, kDirection = 7, kRepeat = 8,
  kUseFileLoop = 9, kOutL = 12, kPlayLength = 15,
};

struct Host {
  float buffers[kPins][kBlock];
  std::string path;
  uint32_t clock = 0;
  bool sleep_asked = false;
};
Host g_host;

intptr_t SE_CALL hostCallback(void*, int32_t opcode, int32_t index, int32_t value, void* ptr,
                              float) {
  switch (opcode) {
    case HOST_PIN_COUNT:
      return kPins;
    case HOST_SAMPLE_CLOCK:
    case HOST_BUFFER_CLOCK:
      return static_cast<intptr_t>(g_host.clock);
    case HOST_PIN_BUFFER:
      return index >= 0 && index < kPins ? reinterpret_cast<intptr_t>(g_host.buffers[index]) : 0;
    case HOST_RESOLVE_FILENAME:
      if (ptr && value > 0) {
        const size_t n = std::min(g_host.path.size(), static_cast<size_t>(value) - 1);
        std::memcpy(ptr, g_host.path.data(), n);
        static_cast<char*>(ptr)[n] = '\0';
      }
      return 0;
    case HOST_SLEEP:
      g_host.sleep_asked = true;
      return 0;
    default:
      return 0;
  }
}

void fill(int32_t pin, float value) {
  for (float& v : g_host.buffers[pin]) v = value;
}

void pinChange(SEM_MODULE* record, int32_t pin, int32_t status) {
  SeEvent e{g_host.clock, EV_PIN_CHANGE, status, 0, pin, nullptr};
  record->event(record->module, &e);
}

// Runs blocks, ignoring sleep requests, and checks every output sample.
void runBlocks(SEM_MODULE* record, int32_t blocks) {
  for (int32_t b = 0; b < blocks; ++b) {
    record->process(record->module, 0, kBlock);
    for (int32_t pin = kOutL; pin <= kPlayLength; ++pin)
      for (float v : g_host.buffers[pin])
        if (!std::isfinite(v)) {
          std::fprintf(stderr, "output %d is not finite at clock %u\n", pin, g_host.clock);
          std::abort();
        }
    g_host.clock += kBlock;
    fill(kRewind, 0.0f);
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
  g_host.path = inputPath();
  FILE* file = std::fopen(g_host.path.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  g_host.clock = 0;
  g_host.sleep_asked = false;

  auto* record = static_cast<SEM_MODULE*>(makeModule(0, 1, &hostCallback, 0));
  if (!record) return 0;

  // Bind every pin variable as a host does and give the inputs their defaults.
  for (int32_t pin = 0; pin < kPins; ++pin) {
    SEPinProperties p{};
    if (!record->dispatcher(record, DISP_GET_PIN_PROPERTIES, pin, 0, &p, 0.0f)) std::abort();
    if (p.datatype == DT_FSAMPLE) {
      float* buffer = g_host.buffers[pin];
      std::memcpy(p.variable_ptr, &buffer, sizeof buffer);
      fill(pin, p.default_value
                    ? static_cast<float>(std::atof(p.default_value) / SE_VOLTS_PER_UNIT)
                    : 0.0f);
    } else if (p.datatype == DT_CHOICE) {
      const int16_t value = p.default_value ? static_cast<int16_t>(std::atoi(p.default_value)) : 0;
      std::memcpy(p.variable_ptr, &value, sizeof value);
    } else if (p.datatype == DT_STRING) {
      const char* text = "input.wav";
      std::memcpy(p.variable_ptr, &text, sizeof text);
    }
  }
  auto setChoice = [&](int32_t pin, int16_t value) {
    SEPinProperties p{};
    record->dispatcher(record, DISP_GET_PIN_PROPERTIES, pin, 0, &p, 0.0f);
    std::memcpy(p.variable_ptr, &value, sizeof value);
  };
  setChoice(kRepeat, 1);
  setChoice(kUseFileLoop, 1);
  fill(kGate, 1.0f);
  fill(kPitch, 0.6f);  // twice the recorded speed: more window refills per block

  record->dispatcher(record, DISP_SET_SAMPLE_RATE, 0, 0, nullptr, 44100.0f);
  record->dispatcher(record, DISP_SET_BLOCK_SIZE, 0, kBlock, nullptr, 0.0f);
  record->dispatcher(record, DISP_OPEN, 0, 0, nullptr, 0.0f);
  for (int32_t pin = 0; pin <= 11; ++pin)
    pinChange(record, pin, pin == kGate ? PS_STREAMING : PS_CHANGED_ONCE);

  runBlocks(record, kBlocksEachWay);

  setChoice(kDirection, 1);
  pinChange(record, kDirection, PS_CHANGED_ONCE);
  fill(kRewind, 0.0f);
  g_host.buffers[kRewind][1] = 1.0f;  // from the end point down
  fill(kPitch, 0.45f);
  runBlocks(record, kBlocksEachWay);

  record->dispatcher(record, DISP_CLOSE, 0, 0, nullptr, 0.0f);
  return 0;
}
