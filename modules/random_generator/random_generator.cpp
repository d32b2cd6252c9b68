#include "random_generator.h"

#include <cstring>

#include "platform/millis.h"
#include "platform/x86_convert.h"

namespace random_generator {

namespace {

// Shared by every instance in the library: zero seeds draw from here, so
// instances seeded 0 do not repeat each other.
uint32_t g_zero_seed_source = 0;  // advanced by one generator step per draw
int32_t g_sign_term = 1;          // +1, -1, +1, ... added to each draw
bool g_first_open = true;         // the source starts at the first open

constexpr const char* kAbout =
    "MW-Dice - seeded random generator, version 1.3\n"
    "by MW\n"
    "Free for use in any patch, commercial or not; no warranty.";

}  // namespace

float valueOf(uint32_t x) {
  const uint32_t bits = (x & 0x007FFFFFu) | 0x3F800000u;
  float one_to_two;
  std::memcpy(&one_to_two, &bits, sizeof one_to_two);
  return one_to_two - 1.5f;
}

uint32_t stateFromSeed(float seed) {
  if (seed != 0.0f) return platform::low32OfTruncation(static_cast<double>(seed) * 10.0);
  const uint32_t x = g_zero_seed_source + static_cast<uint32_t>(g_sign_term);
  g_zero_seed_source = nextState(g_zero_seed_source);
  g_sign_term = -g_sign_term;
  return x;
}

void startZeroSeedSource(uint32_t millis) { g_zero_seed_source = millis; }

Module::Module(HostCallback host) : SEPModule_base(host, kModuleNumber) {
  setProcessFunction(&Module::processPlain);
}

bool Module::getModuleProperties(ModuleProperties* p) {
  p->name = "MW-Dice";
  p->id = "MW-Dice";
  p->about = kAbout;
  return true;
}

bool Module::getPinProperties(int32_t index, SEPinProperties* p) {
  switch (index) {
    case PIN_GATE:
      return describePin(p, &m_gate, DR_IN, DT_FSAMPLE, "Gate", "0");
    case PIN_LEVEL:
      return describePin(p, &m_level, DR_IN, DT_FSAMPLE, "Level", "10");
    case PIN_OUTPUT:
      return describePin(p, &m_output, DR_OUT, DT_FSAMPLE, "Output");
    case PIN_SEED:
      return describePin(p, &m_seed, DR_IN, DT_FSAMPLE, "Seed", "0", "10000,0,10000,0");
    case PIN_PLANT:
      return describePin(p, &m_plant, DR_IN, DT_FSAMPLE, "Plant", "0");
    default:
      return false;
  }
}

void Module::open() {
  SEPModule_base::open();
  m_seed_pending = true;
  m_value = 0.0f;
  m_last_gate = 0.0f;
  if (g_first_open) {
    g_first_open = false;
    startZeroSeedSource(platform::millisSinceLoad());
  }
  if (SEPPin* output = getPin(PIN_OUTPUT)) output->sendStatus(PS_CHANGED_ONCE);
}

void Module::onPinStatusChange(SEPPin*) {
  SEPPin* gate = getPin(PIN_GATE);
  SEPPin* level = getPin(PIN_LEVEL);
  int32_t status = gate ? gate->status() : PS_QUIET;
  if (!(level && level->currentValue() > 0.0f)) status = PS_CHANGED_ONCE;
  if (SEPPin* output = getPin(PIN_OUTPUT)) output->sendStatus(status);
  if (status < PS_STREAMING) {
    m_sleep_countdown = blockSize();
    setProcessFunction(&Module::processSleeping);
  } else {
    setProcessFunction(&Module::processPlain);
  }
}

void Module::processMain(int32_t start, int32_t count) {
  if (!m_gate || !m_level || !m_output || !m_seed || !m_plant) return;  // no buffers from the host
  if (m_seed_pending) {
    m_state = stateFromSeed(m_seed[start]);
    m_seed_pending = false;
  }
  const float level = m_level[start];
  const float* gate = m_gate + start;
  const float* plant = m_plant + start;
  const float* seed = m_seed + start;
  float* output = m_output + start;
  // Locals: the output stores cannot then alias the state.
  float last_gate = m_last_gate;
  float last_plant = m_last_plant;
  uint32_t state = m_state;
  float value = m_value;
  for (int32_t k = 0; k < count; ++k) {
    // Plant before Gate: an edge on both draws the first value of the new sequence.
    if (plant[k] > 0.0f && !(last_plant > 0.0f)) state = stateFromSeed(seed[k]);
    const bool rise = gate[k] > 0.0f && !(last_gate > 0.0f);
    const uint32_t next = nextState(state);
    state = rise ? next : state;
    value = rise ? valueOf(next) : value;
    output[k] = level * value;
    last_gate = gate[k];
    last_plant = plant[k];
  }
  m_last_gate = last_gate;
  m_last_plant = last_plant;
  m_state = state;
  m_value = value;
}

void Module::processPlain(int32_t start, int32_t count) { processMain(start, count); }

void Module::processSleeping(int32_t start, int32_t count) {
  processMain(start, count);
  countDownToSleep(m_sleep_countdown, count);
}

}  // namespace random_generator
