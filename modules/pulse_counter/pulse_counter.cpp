#include "pulse_counter.h"

#include <cstring>

#include "edge_search.h"
#include "platform/x86_convert.h"

namespace pulse_counter {
namespace {

constexpr const char* kItemList =
    "1=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,"
    "33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,"
    "63,64";

static_assert(kScale == 0x1p-32f, "the scale is exactly 2^-32");

// Before the first sample: a negative pattern, so a first positive sample is
// an edge. After Active goes OFF: the smallest positive value, so the input
// must fall to zero or below before the next edge.
constexpr uint32_t kBeforeFirstSample = 0xFFFFFFFFu;
constexpr uint32_t kSmallestPositive = 0x00000001u;

// The build that checks the edge search keeps the per-sample loop.
#ifdef PULSE_COUNTER_PER_SAMPLE
constexpr bool kSearchEdges = false;
#else
constexpr bool kSearchEdges = true;
#endif

}  // namespace

Module::Module(HostCallback host, int32_t host_handle)
    : SEModule_base(host, host_handle, kMagic) {
  m_count = -1;
}

bool Module::getPinProperties(int32_t index, SEPinProperties* p) {
  switch (index) {
    case PIN_PULSE_IN:
      return describePin(p, &m_input, DR_IN, DT_FSAMPLE, "Pulse/Osc In");
    case PIN_START:
      return describePin(p, &m_start_item, DR_IN, DT_CHOICE, "Start", "1", kItemList);
    case PIN_END:
      return describePin(p, &m_end_item, DR_IN, DT_CHOICE, "End", "8", kItemList);
    case PIN_RESET_TO:
      return describePin(p, &m_reset_item, DR_IN, DT_CHOICE, "Reset (to)", "0", kItemList);
    case PIN_MODE:
      return describePin(p, &m_mode, DR_IN, DT_CHOICE, "Mode", "0",
                      "Forward,Back,Fwd+Back,Back+Fwd,Random");
    case PIN_INDEX_COUNT:
      return describePin(p, &m_count, DR_OUT, DT_CHOICE, "Index:Count");
    case PIN_ACTIVE:
      return describePin(p, &m_active, DR_IN, DT_CHOICE, "Active", "0", "OFF,ON");
    case PIN_RANDOM_SEED:
      return describePin(p, &m_seed_input, DR_IN, DT_FSAMPLE, "Random Seed (ratio)", "1.0");
    default:
      return false;
  }
}

void Module::open() {
  SEModule_base::open();
  m_block_size = getBlockSize() + 1;
  m_seed = kInitialSeed;
  setProcessFunction(processRoutine<&Module::ProcessForward>());
  m_out_pin = getPin(PIN_INDEX_COUNT);
  setPreviousBits(kBeforeFirstSample);
  m_count = -1;
  // Until the host delivers their values.
  m_start_item = -1;
  m_end_item = 1;
}

void Module::setPreviousBits(uint32_t bits) { std::memcpy(&m_prev_input, &bits, sizeof bits); }

void Module::applyMode() {
  switch (m_mode) {
    case MODE_FORWARD:
      m_count = static_cast<int16_t>(m_start_item - 1);
      m_step = 1;
      setProcessFunction(processRoutine<&Module::ProcessForward>());
      break;
    case MODE_BACK:
      m_count = static_cast<int16_t>(m_end_item - 1);
      m_step = -1;
      setProcessFunction(processRoutine<&Module::ProcessBack>());
      break;
    case MODE_FWD_BACK:
      m_count = static_cast<int16_t>(m_start_item - 1);
      m_step = 1;
      setProcessFunction(processRoutine<&Module::ProcessBounce>());
      break;
    case MODE_BACK_FWD:
      m_count = static_cast<int16_t>(m_end_item - 1);
      m_step = -1;
      setProcessFunction(processRoutine<&Module::ProcessBounce>());
      break;
    case MODE_RANDOM:
      setProcessFunction(processRoutine<&Module::ProcessRandom>());
      break;
    default:
      break;  // keeps the current routine
  }
}

void Module::onPinStatusChange(SEPin* pin) {
  switch (pin->getIndex()) {
    case PIN_PULSE_IN:
      m_input_status = pin->getStatus();
      break;
    case PIN_START:
      m_first_index = static_cast<int16_t>(m_start_item - 1);
      m_range = static_cast<float>(m_end_item - m_start_item);
      break;
    case PIN_END:
      m_last_index = static_cast<int16_t>(m_end_item - 1);
      m_range = static_cast<float>(m_end_item - m_start_item);
      break;
    case PIN_RESET_TO:
      if (m_reset_item > 0) {
        m_count = static_cast<int16_t>(m_reset_item - 1);
        m_seed = kInitialSeed;
      }
      break;
    case PIN_MODE:
      applyMode();
      break;
    case PIN_ACTIVE:
      if (m_active == 0) {
        setPreviousBits(kSmallestPositive);
        m_count = -1;
      }
      break;
    case PIN_RANDOM_SEED: {
      // Any float is accepted: what does not fit 64 bits (NaN, infinities,
      // huge values) becomes the integer indefinite, whose low half is 0.
      const double scaled =
          static_cast<double>(pin->valueAtClock()) * kSeedInputFactor * kInitialSeed;
      m_seed = platform::low32OfTruncation(scaled);
      break;
    }
    default:
      break;
  }
  m_sleep_armed = !(m_input_status == PS_STREAMING && m_active != 0);
  m_sleep_countdown = m_block_size;
}

template <void (Module::*Step)(uint32_t clock)>
void Module::countEdges(int32_t start, int32_t count) {
  if (m_sleep_armed) {
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) callHost(HOST_SLEEP);
  }
  if (m_active == 0) return;
  const uint32_t clock = SampleClock();
  const float* in = m_input + start;
  const auto step = [this, clock](int32_t i) { (this->*Step)(clock + static_cast<uint32_t>(i)); };
  const uint32_t previous = bitsOf(m_prev_input);
  setPreviousBits(kSearchEdges ? forEachEdge(in, count, previous, step)
                               : forEachEdgePerSample(in, count, previous, step));
}

void Module::announce(uint32_t clock) {
  if (m_out_pin) m_out_pin->transmitStatus(clock, PS_CHANGED_ONCE);
}

// The stepping modes announce first and move the count right after, within
// the same sample; the random mode draws first and then announces.
void Module::stepForward(uint32_t clock) {
  announce(clock);
  m_count = static_cast<int16_t>(m_count + 1);
  if (m_count > m_last_index) m_count = m_first_index;
}

void Module::stepBack(uint32_t clock) {
  announce(clock);
  m_count = static_cast<int16_t>(m_count - 1);
  if (m_count < m_first_index) m_count = m_last_index;
}

void Module::stepBounce(uint32_t clock) {
  announce(clock);
  if ((m_step >= 0 && m_count >= m_last_index) || (m_step < 0 && m_count <= m_first_index))
    m_step = static_cast<int16_t>(-m_step);
  m_count = static_cast<int16_t>(m_count + m_step);
  // A range of one item has no other item to turn back to: stay on it
  // rather than step off it at every turn.
  if (m_first_index == m_last_index) m_count = m_first_index;
}

void Module::stepRandom(uint32_t clock) {
  m_seed = m_seed * kMultiplier + kIncrement;
  // Exact in double: u has 32 significant bits, the range at most 17,
  // so the product and the sum round nothing.
  const double u = static_cast<double>(static_cast<int32_t>(m_seed)) * kScale + kOffset;
  const double drawn = u * m_range + m_first_index;
  m_count = static_cast<int16_t>(platform::roundHalfEvenToInt32(drawn));
  announce(clock);
}

void Module::ProcessForward(int32_t start, int32_t count) {
  countEdges<&Module::stepForward>(start, count);
}
void Module::ProcessBack(int32_t start, int32_t count) {
  countEdges<&Module::stepBack>(start, count);
}
void Module::ProcessBounce(int32_t start, int32_t count) {
  countEdges<&Module::stepBounce>(start, count);
}
void Module::ProcessRandom(int32_t start, int32_t count) {
  countEdges<&Module::stepRandom>(start, count);
}

}  // namespace pulse_counter
