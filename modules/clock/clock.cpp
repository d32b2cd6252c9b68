#include "clock.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/x86_convert.h"

namespace clock_module {

namespace {

constexpr float kHalfScale = 0.5f;    // 5 V
constexpr uint32_t kHalfBits = 0x3F000000u;  // bit pattern of 0.5f
constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint64_t kPhaseMax = 0xFFFFFFFFu;  // last phase before a wrap

constexpr const char* kAbout =
    "Clock - version 1.3\n"
    "by MW\n"
    "Free for use in any patch, commercial or not; no warranty.\n"
    "Freq: frequency of the clock cycle (Hz or BPM, per Mode)\n"
    "Reset: restarts the clock cycle and sends an impulse\n"
    "Cycles: number of clock cycles between impulses\n"
    "Clock: for a sequencer's clock input\n"
    "Impulse: a single-sample 5 V impulse every Cycles cycles";

// The level depends on the phase alone, so this is a plain induction loop
// that the compiler turns into vector code.
void writeSquareWave(float* clock, int32_t count, uint32_t phase, uint32_t step) {
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t level_bits = (phase & kSignBit) | kHalfBits;
    std::memcpy(&clock[k], &level_bits, sizeof level_bits);
    phase += step;
  }
}

// One sample of the impulse counter, exactly as the cycle is defined: a
// phase below the step has wrapped since the previous sample (or starts at 0).
inline float impulseAt(uint32_t phase, uint32_t step, uint32_t cycles, uint32_t& count_now) {
  count_now += phase < step ? 1u : 0u;
  const bool fire = count_now >= cycles;
  count_now = fire ? 0u : count_now;
  return fire ? kHalfScale : 0.0f;
}

// Samples after the one at `phase` whose phase does not wrap, at most
// `limit`. A wrap is exactly a carry out of the 32-bit addition, so the run
// lasts while phase + t * step still fits in 32 bits.
int32_t samplesBeforeWrap(uint32_t phase, uint32_t step, int32_t limit) {
  const uint64_t last = phase + static_cast<uint64_t>(limit) * step;
  if (last <= kPhaseMax) return limit;  // the usual case, and every case with step 0
  return static_cast<int32_t>(static_cast<uint32_t>(kPhaseMax - phase) / step);
}

// Silence is the common run; memset writes it faster than a float loop.
void fillRun(float* impulse, int32_t count, bool fire) {
  if (fire) {
    std::fill_n(impulse, count, kHalfScale);
  } else {
    std::memset(impulse, 0, static_cast<size_t>(count) * sizeof(float));  // 0.0f is all zero bits
  }
}

// Cycles shorter than this many steps wrap so often that skipping ahead
// costs more than it saves.
constexpr uint32_t kShortCycleStep = 1u << 28;  // 16 samples per cycle

// Impulse output of a stretch; returns the cycle count after it. Only the
// sample at a wrap can change the count upward; after it, until the next
// wrap, the count stands below Cycles (silence) or, with Cycles 0, fires and
// returns to 0 on every sample. So each run between wraps is one fill.
uint32_t writeImpulses(float* impulse, int32_t count, uint32_t phase, uint32_t step,
                       uint32_t cycles, uint32_t count_now) {
  if (step > kShortCycleStep) {
    for (int32_t k = 0; k < count; ++k, phase += step) impulse[k] = impulseAt(phase, step, cycles, count_now);
    return count_now;
  }
  for (int32_t k = 0; k < count;) {
    impulse[k] = impulseAt(phase, step, cycles, count_now);
    const int32_t run = samplesBeforeWrap(phase, step, count - k - 1);
    fillRun(impulse + k + 1, run, count_now >= cycles);
    phase += static_cast<uint32_t>(run + 1) * step;
    k += run + 1;
  }
  return count_now;
}

}  // namespace

float phaseFactor(float sample_rate, int16_t mode) {
  const double per_mode = 59.0 * mode + 1.0;  // 1 for Hz, 60 for BPM
  return static_cast<float>(4294967296.0 * 10.0 / (static_cast<double>(sample_rate) * per_mode));
}

uint32_t phaseStep(float freq, float factor) {
  return platform::low32OfTruncation(static_cast<double>(freq) * static_cast<double>(factor));
}

uint32_t cyclesPerImpulse(float cycles) {
  return static_cast<uint32_t>(platform::truncateToInt32(static_cast<double>(cycles) * 10.0 + 0.5));
}

Module::Module(HostCallback host) : SEPModule_base(host, kModuleNumber) {
  setProcessFunction(&Module::processPlain);
}

bool Module::getModuleProperties(ModuleProperties* p) {
  p->name = "Clock";
  p->id = "MW Ticker";
  p->about = kAbout;
  return true;
}

bool Module::getPinProperties(int32_t index, SEPinProperties* p) {
  switch (index) {
    case PIN_FREQ:
      return describePin(p, &m_freq, DR_IN, DT_FSAMPLE, "Freq", "0");
    case PIN_RESET:
      return describePin(p, &m_reset, DR_IN, DT_FSAMPLE, "Reset", "0");
    case PIN_CYCLES:
      return describePin(p, &m_cycles, DR_IN, DT_FSAMPLE, "Cycles", "16", "32,1,32,1");
    case PIN_CLOCK:
      return describePin(p, &m_clock, DR_OUT, DT_FSAMPLE, "Clock");
    case PIN_IMPULSE:
      return describePin(p, &m_impulse, DR_OUT, DT_FSAMPLE, "Impulse");
    case PIN_MODE:
      return describePin(p, &m_mode, DR_IN, DT_CHOICE, "Mode", "0", "Hz,BPM");
    default:
      return false;
  }
}

void Module::open() {
  SEPModule_base::open();
  m_cycle_count = kCycleRestart;
  m_phase = 0;
  m_phase_factor = phaseFactor(sampleRate(), m_mode);
  announce(PS_CHANGED_ONCE);
  m_held_clock = m_held_impulse = std::numeric_limits<float>::quiet_NaN();
  m_announce_due = false;
}

void Module::announce(int32_t status) { announceAt(status, sampleClock()); }

void Module::announceAt(int32_t status, uint32_t stamp) {
  void* const at = reinterpret_cast<void*>(static_cast<uintptr_t>(stamp));
  if (getPin(PIN_CLOCK)) callHost(sep::HOST_PIN_STATUS, PIN_CLOCK, status, at);
  if (getPin(PIN_IMPULSE)) callHost(sep::HOST_PIN_STATUS, PIN_IMPULSE, status, at);
  m_announced = status;
  m_announced_at = stamp;
}

void Module::onPinStatusChange(SEPPin*) {
  SEPPin* reset = getPin(PIN_RESET);
  // Reset acts here, at the time of the change that carries its edge.
  if (reset && !(m_last_reset > 0.0f) && reset->currentValue() > 0.0f) {
    m_phase = 0;
    m_cycle_count = kCycleRestart;
  }
  SEPPin* mode = getPin(PIN_MODE);
  if (mode && mode->status() == PS_CHANGED_ONCE) m_phase_factor = phaseFactor(sampleRate(), m_mode);
  // The stretch that starts here tells the host what the outputs do: only
  // it knows whether the impulse fires on its first sample.
  m_announce_due = true;
  // A streaming Freq or Cycles can set the outputs moving at any block, and
  // no event would wake a sleeping module for it.
  SEPPin* freq = getPin(PIN_FREQ);
  SEPPin* cycles = getPin(PIN_CYCLES);
  const bool freq_streams = freq && freq->status() == PS_STREAMING;
  const bool cycles_stream = cycles && cycles->status() == PS_STREAMING;
  if (freq_streams || cycles_stream) {
    setProcessFunction(&Module::processPlain);
  } else {
    m_sleep_countdown = blockSize();
    setProcessFunction(&Module::processSleeping);
  }
}

void Module::followMovingOutputs() {
  if (m_announce_due || m_announced != PS_STREAMING) announce(PS_STREAMING);
  m_announce_due = false;
}

// With the phase standing still the clock holds its level, and the impulse
// either fires on every sample (Cycles 0) or at most once, on the first.
// The host may go on using the last samples written only where they hold
// what was announced: a single impulse is a change of its own sample, the
// held levels are announced from the next one, and the count-down to sleep
// starts there.
void Module::followStillOutputs(uint32_t cycles) {
  const uint32_t now = sampleClock();
  const float clock_level = m_phase & kSignBit ? -kHalfScale : kHalfScale;
  const float impulse_level = cycles == 0 ? kHalfScale : 0.0f;
  const bool fires_first = cycles != 0 && m_cycle_count >= cycles;
  const bool told_from_now = m_announced == PS_CHANGED_ONCE && m_announced_at == now;
  const bool held_as_told = m_announced == PS_CHANGED_ONCE && clock_level == m_held_clock &&
                            impulse_level == m_held_impulse && !fires_first;
  if (m_announce_due || !(told_from_now || held_as_told)) {
    announce(PS_CHANGED_ONCE);
    m_sleep_countdown = blockSize();
  }
  if (fires_first) {
    announceAt(PS_CHANGED_ONCE, now + 1);
    m_sleep_countdown = blockSize() + 1;
  }
  m_held_clock = clock_level;
  m_held_impulse = impulse_level;
  m_announce_due = false;
}

bool Module::render(int32_t start, int32_t count) {
  if (!m_freq || !m_reset || !m_cycles || !m_clock || !m_impulse) return false;  // no buffers from the host
  const float freq = m_freq[start];
  const uint32_t step = phaseStep(freq, m_phase_factor);
  const uint32_t cycles = cyclesPerImpulse(m_cycles[start]);
  m_last_reset = m_reset[start];
  if (count <= 0) return false;
  // A Freq above 0 streams as described, even where its step rounds to 0.
  const bool still = step == 0 && !(freq > 0.0f);
  if (still)
    followStillOutputs(cycles);
  else
    followMovingOutputs();
  writeSquareWave(m_clock + start, count, m_phase, step);
  m_cycle_count = writeImpulses(m_impulse + start, count, m_phase, step, cycles, m_cycle_count);
  m_phase += static_cast<uint32_t>(count) * step;
  return still;
}

void Module::processPlain(int32_t start, int32_t count) { render(start, count); }

void Module::processSleeping(int32_t start, int32_t count) {
  if (render(start, count)) countDownToSleep(m_sleep_countdown, count);
}

}  // namespace clock_module
