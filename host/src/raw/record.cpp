// The raw layer's record: a module's record held with the host that
// answers it, its entries called straight inside a CallScope. None of the
// engine above is used, so the fuzz target builds it alone.
#include "host/raw/record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin_interface/first_interface_gui.h"
#include "plugin_interface/second_interface.h"

namespace host::raw {
namespace {

// The opcodes a record is opened and closed with, the same in every table.
constexpr bool same(int32_t a, int32_t b) { return a == b; }
static_assert(same(GUI_CLOSE, DISP_CLOSE) && same(sep::DISP_CLOSE, DISP_CLOSE), "close opcodes");
static_assert(same(sep::DISP_OPEN, DISP_OPEN) &&
                  same(sep::DISP_SET_SAMPLE_RATE, DISP_SET_SAMPLE_RATE) &&
                  same(sep::DISP_SET_BLOCK_SIZE, DISP_SET_BLOCK_SIZE) &&
                  same(sep::DISP_GET_PIN_PROPERTIES, DISP_GET_PIN_PROPERTIES),
              "open opcodes");

}  // namespace

// Stops the program with a message instead of letting a call go through a null record.
void* Record::live() const {
  if (!m_record) {
    std::fprintf(stderr, "host/raw: a call into a closed record\n");
    std::abort();
  }
  return m_record;
}

int32_t Record::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  live();
  // Closing by opcode takes the same path as close(), so the pointer is cleared either way.
  if (opcode == DISP_CLOSE) return close();
  const CallScope in = scope();
  return m_dispatcher(m_record, opcode, index, value, ptr, f);
}

int32_t Record::close() {
  if (!m_record) return 0;
  void* record = m_record;
  const CallScope in = scope();
  // Cleared before the module is called, so a nested or second close returns 0 instead of closing
  // twice.
  m_record = nullptr;
  return m_dispatcher(record, DISP_CLOSE, 0, 0, nullptr, 0.0f);
}

void DspRecord::process(int32_t start, int32_t count) {
  live();
  const CallScope in = scope();
  m_process(m_record, start, count);
}

void DspRecord::open() {
  live();
  if (!m_host) {
    std::fprintf(stderr, "host/raw: open needs a host\n");
    std::abort();
  }
  Host& host = *m_host;
  // The module learns the rate and block size first, then gets its buffers, and opens last, when
  // all of them are in place.
  dispatch(DISP_SET_SAMPLE_RATE, 0, 0, nullptr, host.sample_rate);
  dispatch(DISP_SET_BLOCK_SIZE, 0, host.block_size);
  for (int32_t pin = 0; pin < host.answers.pin_count; ++pin) {
    SEPinProperties properties;
    std::memset(&properties, 0, sizeof properties);
    // A zero answer ends the pins, even if the host's pin_count is higher.
    if (!dispatch(DISP_GET_PIN_PROPERTIES, pin, 0, &properties)) break;
    const bool held = static_cast<size_t>(pin) < host.answers.buffers.size();
    if (held && properties.datatype == DT_FSAMPLE && properties.variable_ptr) {
      float* buffer = host.buffer(pin).data();
      // variable_ptr is the address of the module's own buffer pointer, so what is copied there is
      // the pointer, not samples.
      std::memcpy(properties.variable_ptr, &buffer, sizeof buffer);
    }
  }
  host.answers.buffer_clock = host.answers.sample_clock;
  dispatch(DISP_OPEN);
}

void DspRecord::runBlock(int32_t count, int32_t start) {
  // The buffer clock is set before the module runs, as it may ask for it during process; the
  // clocks advance afterwards.
  if (m_host) m_host->beginBlock(start);
  process(start, count);
  if (m_host) m_host->endBlock(count);
}

}  // namespace host::raw
