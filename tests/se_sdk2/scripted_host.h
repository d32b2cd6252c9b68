// A host that a test scripts call by call: it answers the pin count, the
// sample clocks and the pin buffers it is told, and records every callback.
#pragma once

#include <memory>
#include <vector>

#include "host/plugin_file.h"
#include "probe_protocol.h"
#include "plugin_interface/first_interface.h"
#include "plugin_interface/first_interface_gui.h"

struct HostCall {
  void* record;
  int32_t opcode;
  int32_t index;
  int32_t value;
  uintptr_t ptr;
  float f;
};

class ScriptedHost {
 public:
  ScriptedHost();
  ~ScriptedHost();

  int32_t pin_count = 0;
  uint32_t clock = 0;
  uint32_t buffer_clock = 0;
  std::vector<std::vector<float>> buffers;  // per pin index
  std::vector<HostCall> calls;
  std::vector<SeEvent> added_events;  // copies of HOST_ADD_EVENT

  std::vector<HostCall> callsOf(int32_t opcode) const;
  static intptr_t SE_CALL callback(void* record, int32_t opcode, int32_t index, int32_t value,
                                   void* ptr, float f);

 private:
  static ScriptedHost* s_current;
};

// One DSP half of a probe file, closed when the object goes.
class Dsp {
 public:
  Dsp(host::PluginFile& file, HostCallback callback, int32_t handle = 77);
  ~Dsp();
  SEM_MODULE* record;
  int32_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                   float f = 0.0f);
  int32_t custom(int32_t command, void* ptr) { return dispatch(DISP_CUSTOM, command, 0, ptr); }
  void scenario(int32_t s) { custom(probe::SET_SCENARIO, &s); }
  probe::PinsReport pins();
  probe::Log log();
  void event(SeEvent e) { record->event(record->module, &e); }
  void process(int32_t start, int32_t count) { record->process(record->module, start, count); }
  void close();
};

std::shared_ptr<host::PluginFile> probeFile(const char* path);
