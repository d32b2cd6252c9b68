// The recorder every tool uses: one channel per recorded pin (DSP pin or GUI
// pin, sample or value), one value per sample. A value pin's recording
// changes at the sample its announcement is stamped with, or, for a change
// the module did not announce, at the sample the host learns it (the end of
// the process call, the clock of the event, the GUI half's call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class Instance;

class Recorder {
 public:
  struct Channel {
    Instance* instance = nullptr;
    int32_t pin = 0;
    bool gui = false;
    int32_t watch = -1;         // the instance's value watch; -1 for sample pins
    bool keep_all = false;      // whole render kept in `all`
    float current = 0.0f;       // value pins: value at the block's next sample
    std::vector<float> block;   // the last block's samples
    std::vector<float> all;
  };

  // A recorded output counts as connected from now on. Returns the channel.
  int32_t add(Instance& instance, int32_t pin, bool gui, bool keep_all);
  int32_t size() const { return static_cast<int32_t>(m_channels.size()); }
  const Channel& channel(int32_t c) const { return m_channels.at(static_cast<size_t>(c)); }
  // The last block's samples of the channel (lastCount() of them).
  const float* lastBlock(int32_t c) const { return m_channels.at(static_cast<size_t>(c)).block.data(); }
  int32_t lastCount() const { return m_last_count; }

  // Called by the patch.
  void prepare(int32_t block_size);
  void takeBlock(uint32_t block_clock, int32_t count);

 private:
  std::vector<Channel> m_channels;
  int32_t m_block_size = 0;  // known once the patch opens
  int32_t m_last_count = 0;
};

}  // namespace host
