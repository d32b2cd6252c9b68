#include "rig.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "plugin_interface/first_interface.h"

namespace validate {

bool hasBits(float v, uint32_t bits) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b == bits;
}

void fillBits(float* from, float* to, uint32_t bits) {
  for (float* p = from; p < to; ++p) std::memcpy(p, &bits, 4);
}

Rig::Rig(std::shared_ptr<host::PluginFile> file, float rate, int32_t block, int instances,
         Findings& findings, RigOptions options, host::HostAnswers answers)
    : m_patch(rate, block), m_findings(findings), m_options(std::move(options)) {
  for (int k = 0; k < instances; ++k)
    m_instances.push_back(&m_patch.add(file, "instance " + std::to_string(k + 1), answers));
  const size_t pins = m_instances.front()->pins().size();
  m_watch.assign(instances, std::vector<Watch>(pins));
  m_records.assign(instances, std::vector<std::vector<float>>(pins));
  m_announcements.assign(instances, std::vector<std::vector<Announcement>>(pins));
  m_sleeping_before.assign(instances, false);
}

std::string Rig::pinName(int32_t pin) const {
  const auto& p = pins();
  if (pin < 0 || static_cast<size_t>(pin) >= p.size()) return "pin " + std::to_string(pin);
  return "\"" + p[pin].label + "\" (pin " + std::to_string(pin) + ")";
}

void Rig::open() { m_patch.open(); }

void Rig::run(uint64_t samples) {
  while (samples > 0) {
    const int32_t n = static_cast<int32_t>(std::min<uint64_t>(samples, m_patch.blockSize()));
    runBlock(n);
    samples -= static_cast<uint64_t>(n);
  }
}

void Rig::runRandomBlocks(uint64_t samples, Random& random) {
  while (samples > 0) {
    int32_t n = 1 + random.below(m_patch.blockSize());
    n = static_cast<int32_t>(std::min<uint64_t>(samples, static_cast<uint64_t>(n)));
    runBlock(n);
    samples -= static_cast<uint64_t>(n);
  }
}

void Rig::beforeBlock(int k, int32_t count) {
  host::Instance& inst = *m_instances[k];
  const auto& pins = inst.pins();
  const int32_t capacity = inst.blockSize() + host::kGuardSamples;
  m_sleeping_before[k] = inst.sleeping();
  // The host fills inputs from pure signals, so filling them here first gives
  // the values the module must find unchanged after the block.
  inst.fillInputs(m_patch.clock(), count);
  for (const auto& p : pins) {
    if (p.datatype != DT_FSAMPLE) continue;
    Watch& w = m_watch[k][p.index];
    float* b = inst.mutableBuffer(p.index);
    w.sentinel = false;
    if (m_options.watch_buffers) {
      w.saved_tail.assign(b + count, b + capacity);
      fillBits(b + count, b + capacity, kGuardBits);
    }
    if (p.direction == DR_IN) {
      w.input.assign(b, b + count);
    } else if (m_options.nan_sentinel && !inst.sleeping() && inst.lastStatus(p.index) == PS_STREAMING) {
      fillBits(b, b + count, kUnwrittenBits);
      w.sentinel = true;
    }
  }
}

void Rig::checkOutputValue(int k, int32_t pin, float v, uint32_t clock) {
  const int c = std::fpclassify(v);
  if (c != FP_NAN && c != FP_INFINITE && c != FP_SUBNORMAL) return;
  const std::string what = c == FP_NAN ? "NaN" : c == FP_INFINITE ? "infinity" : "a denormal";
  std::ostringstream s;
  s << m_context << ": " << what << " on output " << pinName(pin) << " of instance " << k + 1
    << " at sample " << clock << " for finite inputs";
  const std::string allowance = m_options.module_name + ":" + pins()[pin].label;
  const bool allowed = m_options.allow_nonfinite && m_options.allow_nonfinite->count(allowance);
  const std::string key = "nonfinite:" + std::to_string(pin) + what;
  if (allowed)
    m_findings.warn(key, s.str() + " (allowed)");
  else
    m_findings.fail(key, s.str());
}

void Rig::afterBlock(int k, int32_t count, size_t log_start) {
  host::Instance& inst = *m_instances[k];
  const auto& pins = inst.pins();
  const uint32_t block_clock = m_patch.clock() - static_cast<uint32_t>(count);
  const int32_t capacity = inst.blockSize() + host::kGuardSamples;
  const auto& log = inst.calls().all();

  // Status traffic of this block.
  std::vector<bool> status_sent(pins.size(), false);
  bool slept = false;
  for (size_t i = log_start; i < log.size(); ++i) {
    const auto& c = log[i];
    if (c.half != host::Half::Dsp) continue;
    if (c.opcode == HOST_SLEEP) slept = true;
    if (c.opcode != HOST_PIN_STATUS) continue;
    const uint32_t stamp = static_cast<uint32_t>(c.ptr);
    const bool valid = c.index >= 0 && static_cast<size_t>(c.index) < pins.size();
    if (valid) status_sent[c.index] = true;
    if (valid && pins[c.index].direction == DR_OUT)
      m_announcements[k][c.index].push_back({stamp, c.value, c.clock});
    if (!m_options.audit_statuses) continue;
    std::ostringstream s;
    if (!valid) {
      s << m_context << ": status " << c.value << " sent for pin " << c.index
        << ", which does not exist, at clock " << c.clock;
      m_findings.fail("status-unknown-pin", s.str());
    } else if (pins[c.index].direction != DR_OUT) {
      s << m_context << ": status " << c.value << " sent for input " << pinName(c.index)
        << " at clock " << c.clock << "; statuses are for outputs only";
      m_findings.fail("status-input", s.str());
    }
    if (c.value < PS_QUIET || c.value > PS_STREAMING) {
      std::ostringstream t;
      t << m_context << ": unknown status " << c.value << " sent for " << pinName(c.index)
        << " at clock " << c.clock;
      m_findings.fail("status-unknown", t.str());
    }
    if (static_cast<int32_t>(stamp - c.clock) < 0) {
      std::ostringstream t;
      t << m_context << ": status for " << pinName(c.index) << " stamped " << stamp
        << ", earlier than the current clock " << c.clock;
      m_findings.fail("status-early", t.str());
    }
  }

  for (const auto& p : pins) {
    if (p.datatype == DT_FSAMPLE) {
      Watch& w = m_watch[k][p.index];
      float* b = inst.mutableBuffer(p.index);
      for (int32_t i = count; i < capacity && m_options.watch_buffers; ++i) {
        if (hasBits(b[i], kGuardBits)) continue;
        std::ostringstream s;
        if (i >= inst.blockSize())
          s << m_context << ": instance " << k + 1 << " wrote into the guard zone after the buffer of "
            << pinName(p.index) << " (sample " << i << " of a " << inst.blockSize()
            << "-sample buffer, call of " << count << " samples at clock " << block_clock << ")";
        else
          s << m_context << ": instance " << k + 1 << " wrote sample " << i << " of "
            << pinName(p.index) << " in a call of " << count << " samples at clock " << block_clock;
        m_findings.fail("guard:" + std::to_string(p.index), s.str());
        break;
      }
      if (m_options.watch_buffers) std::copy(w.saved_tail.begin(), w.saved_tail.end(), b + count);
      if (m_options.watch_buffers && p.direction == DR_IN && !inst.isConnected(p.index)) {
        for (int32_t i = 0; i < count; ++i) {
          if (std::memcmp(&b[i], &w.input[i], 4) == 0) continue;
          std::ostringstream s;
          s << m_context << ": instance " << k + 1 << " changed its input " << pinName(p.index)
            << " at sample " << block_clock + i << " (" << w.input[i] << " became " << b[i] << ")";
          m_findings.fail("input:" + std::to_string(p.index), s.str());
          break;
        }
      }
      if (w.sentinel && !status_sent[p.index] && !slept) {
        int32_t left = 0, first = -1;
        for (int32_t i = 0; i < count; ++i)
          if (hasBits(b[i], kUnwrittenBits)) {
            if (first < 0) first = i;
            ++left;
          }
        if (left) {
          std::ostringstream s;
          s << m_context << ": instance " << k + 1 << " left " << left << " of " << count
            << " samples of " << pinName(p.index)
            << " unwritten while announcing it streaming (first at clock " << block_clock + first << ")";
          m_findings.fail("unwritten:" + std::to_string(p.index), s.str());
        }
      }
      if (p.direction == DR_OUT) {
        auto& rec = m_records[k][p.index];
        rec.insert(rec.end(), b, b + count);
        if (m_options.check_finite)
          for (int32_t i = 0; i < count; ++i)
            if (!hasBits(b[i], kUnwrittenBits)) checkOutputValue(k, p.index, b[i], block_clock + i);
      }
    } else if (p.direction == DR_OUT) {
      const float v = static_cast<float>(inst.variableValue(p.index));
      auto& rec = m_records[k][p.index];
      rec.insert(rec.end(), static_cast<size_t>(count), v);
      if (m_options.check_finite && p.datatype == DT_FLOAT) checkOutputValue(k, p.index, v, block_clock);
    }
  }

  if (m_options.audit_sleep && inst.sleeping() && !m_sleeping_before[k]) {
    for (const auto& p : pins) {
      if (p.direction != DR_OUT || inst.lastStatus(p.index) != PS_STREAMING) continue;
      std::ostringstream s;
      s << m_context << ": instance " << k + 1 << " asked to sleep in the block at clock " << block_clock
        << " while " << pinName(p.index) << " is announced streaming";
      m_findings.fail("sleep-streaming:" + std::to_string(p.index), s.str());
    }
  }
}

void Rig::runBlock(int32_t count) {
  std::vector<size_t> log_start(m_instances.size());
  for (size_t k = 0; k < m_instances.size(); ++k) {
    log_start[k] = m_instances[k]->calls().all().size();
    beforeBlock(static_cast<int>(k), count);
  }
  m_patch.runBlock(count);
  for (size_t k = 0; k < m_instances.size(); ++k) afterBlock(static_cast<int>(k), count, log_start[k]);
}

}  // namespace validate
