// A scripted host for second-interface plug-ins: loads a .sep file, creates
// instances through main, owns their pin buffers and answers their host
// calls, and records every call an instance makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_interface/second_interface.h"

namespace sep_test {

// One loaded plug-in file; unloaded when destroyed.
class SepPluginFile {
 public:
  explicit SepPluginFile(const std::string& path);
  ~SepPluginFile();
  SepPluginFile(const SepPluginFile&) = delete;
  SepPluginFile& operator=(const SepPluginFile&) = delete;

  bool loaded() const { return m_main != nullptr; }
  // main(host); null when the file has no such export.
  SEP_MODULE* create(HostCallback host) const;

 private:
  using MainEntry = SEP_MODULE*(SE_CALL*)(HostCallback);
  void* m_library = nullptr;
  MainEntry m_main = nullptr;
};

// A call the instance made to its host.
struct HostCall {
  int32_t opcode;
  int32_t index;
  int32_t value;
  intptr_t ptr;
  float f;
};

// One instance driven by the test.
class SepTestInstance {
 public:
  // Creates the instance; pin_count is what HOST_PIN_COUNT answers, every
  // pin gets a zeroed buffer of block_size samples.
  SepTestInstance(const SepPluginFile& file, int32_t pin_count, int32_t block_size = 64,
                  float sample_rate = 44100.0f);
  ~SepTestInstance();
  SepTestInstance(const SepTestInstance&) = delete;
  SepTestInstance& operator=(const SepTestInstance&) = delete;

  SEP_MODULE* record() const { return m_record; }
  int32_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                   float f = 0.0f);
  // Sets rate and block size, hands buffer addresses to the pins that name
  // a variable, and sends DISP_OPEN at the host clock.
  void open();
  int32_t close();
  void postEvent(uint32_t time_stamp, int32_t type, int32_t value1, int32_t value2,
                 intptr_t ptr_field);
  void postPinChange(uint32_t time_stamp, int32_t pin, int32_t status, int32_t value = 0) {
    postEvent(time_stamp, EV_PIN_CHANGE, status, value, pin);
  }
  // Process entry over [start, start + count); the buffers' clock is the
  // host clock, which then advances by count.
  void process(int32_t count, int32_t start = 0);
  bool eventsIdle() { return dispatch(sep::DISP_EVENTS_IDLE) == 1; }

  std::vector<float>& buffer(int32_t pin) { return m_buffers.at(static_cast<size_t>(pin)); }
  uint32_t hostClock() const { return m_host_clock; }
  void setHostClock(uint32_t clock) { m_host_clock = clock; }

  const std::vector<HostCall>& calls() const { return m_calls; }
  std::vector<HostCall> callsWith(int32_t opcode) const;
  void clearCalls() { m_calls.clear(); }

 private:
  static intptr_t SE_CALL callback(void* record, int32_t opcode, int32_t index, int32_t value,
                                   void* ptr, float f);
  intptr_t answer(int32_t opcode, int32_t index, int32_t value, void* ptr, float f);

  SEP_MODULE* m_record = nullptr;
  int32_t m_pin_count;
  int32_t m_block_size;
  float m_sample_rate;
  uint32_t m_host_clock = 0;    // HOST_SAMPLE_CLOCK
  uint32_t m_buffer_clock = 0;  // HOST_BUFFER_CLOCK: clock of element 0
  std::vector<std::vector<float>> m_buffers;
  std::vector<HostCall> m_calls;
};

}  // namespace sep_test
