// Reads the WAVE file its "File" input names and mishandles two kinds a
// validator must feed it: a stereo 24-bit file makes its output NaN, and a
// file of more than 100000 bytes crashes it. An empty name, a missing file,
// a folder or an empty file it survives.
#include <cstdio>
#include <cstring>

#include "described_module.h"

namespace described {
const PinRow kExtraPins[] = {{DR_IN, DT_STRING, "File", "", "wav", IO_FILE_PATH}};
const int32_t kExtraPinCount = 1;
constexpr int32_t kFilePin = 2;

class Reader : public Module {
 public:
  using Module::Module;
  void open() override {
    Module::open();
    setProcessFunction(processRoutine<&Reader::play>());
    load();
  }
  void onPinStatusChange(SEPin* pin) override {
    if (pin->getIndex() == kFilePin) load();
    m_out_pin->transmitStatus(SampleClock(), PS_STREAMING);
  }
  void load() {
    char path[1024] = {};
    callHost(HOST_RESOLVE_FILENAME, kFilePin, sizeof path, path);
    m_broken = false;
    std::FILE* file = path[0] ? std::fopen(path, "rb") : nullptr;
    if (!file) return;
    unsigned char header[36] = {};
    const size_t n = std::fread(header, 1, sizeof header, file);
    size_t size = n;
    for (unsigned char chunk[4096]; size <= 100000;) {
      const size_t got = std::fread(chunk, 1, sizeof chunk, file);
      if (got == 0) break;
      size += got;
    }
    std::fclose(file);
    if (size > 100000) __builtin_trap();
    const bool wave = n == sizeof header && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
    m_broken = wave && header[22] == 2 && header[34] == 24;
  }
  void play(int32_t start, int32_t count) {
    const float nan = __builtin_nanf("");
    for (int32_t k = start; k < start + count; ++k) m_out[k] = m_broken ? nan : m_in[k];
  }
  bool m_broken = false;  // a stereo 24-bit file is loaded
};
}  // namespace described

FIXTURE_EXPORTS("Faulty_File_Reader", described::Reader)
