// One record of a module as the raw host holds it: its address, the host
// that answers its calls, and its entries called straight, each inside a
// CallScope. The halves of both interfaces derive from it and hand it their
// record's entries.
#pragma once

#include <cstdint>

#include "host/raw/raw_host.h"

namespace host::raw {

class Record {
 public:
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // The dispatcher entry. Opcode 1 closes in every table: it goes to close().
  int32_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                   float f = 0.0f);
  // Closes the module, which destroys itself: its answer (1), or 0 when it
  // was closed already. A call into a closed record ends the program.
  int32_t close();
  bool closed() const { return m_record == nullptr; }
  Host* host() const { return m_host; }

 protected:
  using Dispatcher = int32_t (*)(void* record, int32_t opcode, int32_t index, int32_t value,
                                 void* ptr, float f);
  // The dispatcher entry of a record type that holds one as `dispatcher`.
  template <class RecordType>
  static int32_t dispatcherOf(void* record, int32_t opcode, int32_t index, int32_t value,
                              void* ptr, float f) {
    auto* r = static_cast<RecordType*>(record);
    return r->dispatcher(r, opcode, index, value, ptr, f);
  }

  // A null host: the module gets no callback. The derived class makes the
  // record inside scope(), with callback().
  Record(Host* host, Interface interface, Half half, Dispatcher dispatcher)
      : m_host(host), m_dispatcher(dispatcher), m_interface(interface), m_half(half) {}
  ~Record() { close(); }

  CallScope scope() const { return CallScope(m_host, m_record, m_interface, m_half); }
  HostCallback callback() const { return m_host ? &Host::callback : nullptr; }
  // The record's address, checked before every call into it.
  void* live() const;

  Host* m_host;
  void* m_record = nullptr;

 private:
  Dispatcher m_dispatcher;
  Interface m_interface;
  Half m_half;
};

// A record with a process entry: what the DSP records of both interfaces
// share as a host that runs blocks sees them. Opcodes 0 (open), 2 (sample
// rate), 3 (block size) and 6 (pin record) mean the same in both tables.
class DspRecord : public Record {
 public:
  // The process entry over [start, start + count) of every buffer.
  void process(int32_t start, int32_t count);

  // Opens as a host that runs blocks: its sample rate and block size, its
  // buffers in the variables of the sample pins that name one (records
  // below the pin count, the record index taken for the pin), the buffers'
  // clock at the sample clock, then open.
  void open();
  // The process entry over [start, start + count) at the host's clocks
  // (Host::beginBlock and endBlock).
  void runBlock(int32_t count, int32_t start = 0);

 protected:
  using Process = void (*)(void* record, int32_t start, int32_t count);
  DspRecord(Host* host, Interface interface, Dispatcher dispatcher, Process process)
      : Record(host, interface, Half::Dsp, dispatcher), m_process(process) {}

 private:
  Process m_process;
};

}  // namespace host::raw
