/*
 * Answers a module's host callbacks with values a test sets, and drives one module through its
 * record. The callback is static and is handed no host object, so the constructor stores the
 * instance in s_current, and the host built last receives the calls. Dsp makes the module, sends
 * opcodes through the record's dispatcher and closes it.
 */
#include "scripted_host.h"

#include <map>

ScriptedHost* ScriptedHost::s_current = nullptr;

ScriptedHost::ScriptedHost() : buffers(16, std::vector<float>(64, 0.0f)) { s_current = this; }
// Callbacks that come after this answer 0 and are not recorded.
ScriptedHost::~ScriptedHost() { s_current = nullptr; }

std::vector<HostCall> ScriptedHost::callsOf(int32_t opcode) const {
  std::vector<HostCall> out;
  for (const auto& c : calls)
    if (c.opcode == opcode) out.push_back(c);
  return out;
}

intptr_t SE_CALL ScriptedHost::callback(void* record, int32_t opcode, int32_t index, int32_t value,
                                        void* ptr, float f) {
  ScriptedHost* h = s_current;
  if (!h) return 0;
  h->calls.push_back(HostCall{record, opcode, index, value, reinterpret_cast<uintptr_t>(ptr), f});
  switch (opcode) {
    case HOST_PIN_COUNT: return h->pin_count;
    case HOST_SAMPLE_CLOCK: return static_cast<intptr_t>(h->clock);
    case HOST_BUFFER_CLOCK: return static_cast<intptr_t>(h->buffer_clock);
    case HOST_PIN_BUFFER:
      if (index >= 0 && static_cast<size_t>(index) < h->buffers.size())
        return reinterpret_cast<intptr_t>(h->buffers[index].data());
      // An index outside the buffers, such as 16 with the default sixteen, gets a null buffer.
      return 0;
    case HOST_ADD_EVENT:
      if (ptr) h->added_events.push_back(*static_cast<const SeEvent*>(ptr));
      return 0;
    default: return 0;
  }
}

Dsp::Dsp(host::PluginFile& file, HostCallback callback, int32_t handle)
    : record(static_cast<SEM_MODULE*>(file.makeModule(0, 1, callback, handle))) {}

Dsp::~Dsp() { close(); }

void Dsp::close() {
  if (record) record->dispatcher(record, DISP_CLOSE, 0, 0, nullptr, 0.0f);
  // Clearing the record lets the destructor follow an explicit close without a second DISP_CLOSE.
  record = nullptr;
}

int32_t Dsp::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  return record->dispatcher(record, opcode, index, value, ptr, f);
}

probe::PinsReport Dsp::pins() {
  probe::PinsReport r{};
  custom(probe::GET_PINS, &r);
  return r;
}

probe::Log Dsp::log() {
  probe::Log l{};
  custom(probe::GET_LOG, &l);
  return l;
}

// Each path is opened once and then shared; the static map keeps the file loaded between tests.
std::shared_ptr<host::PluginFile> probeFile(const char* path) {
  static std::map<std::string, std::shared_ptr<host::PluginFile>> files;
  auto& f = files[path];
  if (!f) f = host::PluginFile::open(path);
  return f;
}
