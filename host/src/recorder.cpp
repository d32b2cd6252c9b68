// The recorder's channels: one value per sample of a recorded pin, read
// from the instances after each block. It reads pins and never sets one.
#include "host/recorder.h"

#include <algorithm>

#include "host/instance.h"

namespace host {

int32_t Recorder::add(Instance& instance, int32_t pin, bool gui, bool keep_all) {
  Channel c;
  c.instance = &instance;
  c.pin = pin;
  c.gui = gui;
  c.keep_all = keep_all;
  if (gui || instance.pins().at(static_cast<size_t>(pin)).datatype != DT_FSAMPLE) {
    c.watch = instance.addValueWatch(pin, gui);
    c.current = instance.watchedValue(c.watch);
  }
  if (!gui && instance.pins().at(static_cast<size_t>(pin)).direction == DR_OUT) instance.watch(pin);
  c.block.assign(static_cast<size_t>(m_block_size), 0.0f);
  m_channels.push_back(std::move(c));
  return static_cast<int32_t>(m_channels.size() - 1);
}

void Recorder::prepare(int32_t block_size) {
  m_block_size = block_size;
  for (auto& c : m_channels) c.block.assign(static_cast<size_t>(block_size), 0.0f);
}

void Recorder::takeBlock(uint32_t block_clock, int32_t count) {
  m_last_count = count;
  // The signed difference survives clock wraparound: clock 5 in a block starting at 0xFFFFFFF0 is
  // offset 21. Changes from before the block get negative offsets and apply at its first sample.
  auto offset = [block_clock](uint32_t clock) { return static_cast<int32_t>(clock - block_clock); };
  for (auto& c : m_channels) {
    if (c.watch < 0) {
      const float* b = c.instance->buffer(c.pin);
      std::copy(b, b + count, c.block.begin());
    } else {
      // In clock order: a few changes per block, and an insertion sort
      // keeps learning order for equal clocks and allocates nothing.
      auto& changes = c.instance->watchedChanges(c.watch);
      for (size_t i = 1; i < changes.size(); ++i)
        for (size_t j = i; j > 0 && offset(changes[j].clock) < offset(changes[j - 1].clock); --j)
          std::swap(changes[j], changes[j - 1]);
      size_t next = 0;
      for (int32_t k = 0; k < count; ++k) {
        while (next < changes.size() && offset(changes[next].clock) <= k) c.current = changes[next++].value;
        c.block[static_cast<size_t>(k)] = c.current;
      }
      // Changes stamped after this block stay queued for a later one.
      changes.erase(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(next));
    }
    // The block buffer is full size, so just the first count samples are kept.
    if (c.keep_all) c.all.insert(c.all.end(), c.block.begin(), c.block.begin() + count);
  }
}

}  // namespace host
