#include "random_generator.h"

#include <cstring>

#include "platform/millis.h"
#include "platform/x86_convert.h"
#include "rise_masks.h"

namespace random_generator {

namespace {

// Shared by every instance in the library: zero seeds draw from here, so
// instances seeded 0 do not repeat each other.
uint32_t g_zero_seed_source = 0;  // advanced by one generator step per draw
int32_t g_sign_term = 1;          // +1, -1, +1, ... added to each draw
bool g_first_open = true;         // the source starts at the first open

// The build that checks the search keeps the per-sample loop.
#ifdef RANDOM_GENERATOR_PER_SAMPLE
constexpr bool kSearchRises = false;
#else
constexpr bool kSearchRises = true;
#endif

constexpr const char* kAbout =
    "MW-Dice - seeded random generator, version 1.3\n"
    "by MW\n"
    "Free for use in any patch, commercial or not; no warranty.";

}  // namespace

// The top nine bits of x play no part. Low bits of 0 give 1.0 - 1.5 = -0.5, 0x400000 gives 0, and
// all 23 set give just under 0.5.
float valueOf(uint32_t x) {
  const uint32_t bits = (x & 0x007FFFFFu) | 0x3F800000u;
  float one_to_two;
  std::memcpy(&one_to_two, &bits, sizeof one_to_two);
  return one_to_two - 1.5f;
}

uint32_t stateFromSeed(float seed) {
  // A Seed of 0.25 gives state 2. One of 0.05 gives state 0 without drawing from the shared
  // source, since the test is on the seed and not on the truncated result; -0.0 compares equal to
  // 0 and does draw.
  if (seed != 0.0f) return platform::low32OfTruncation(static_cast<double>(seed) * 10.0);
  // The cast turns -1 into 2^32 - 1, so the wrapping sum subtracts 1. From a source of 1000 and a
  // term of +1 the draw is 1001, and the following one is nextState(1000) - 1.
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
  // With 0 as the sample before, a Gate already high at the first sample counts as a rise.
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
  // Level is read once per stretch, so a streaming Level moves the output
  // between Gate edges; only a Level of exactly 0 keeps it still whatever
  // Gate does (a negative one inverts the values, which Gate edges still draw).
  if (level && level->status() == PS_STREAMING)
    status = PS_STREAMING;
  else if (!level || level->currentValue() == 0.0f)
    status = PS_CHANGED_ONCE;
  if (SEPPin* output = getPin(PIN_OUTPUT)) output->sendStatus(status);
  if (status < PS_STREAMING) {
    m_sleep_countdown = blockSize();
    setProcessFunction(&Module::processSleeping);
  } else {
    setProcessFunction(&Module::processPlain);
  }
}

void Module::processMain(int32_t start, int32_t count) {
  // Returning here leaves the seed pending, so planting waits for a call that has buffers.
  if (!m_gate || !m_level || !m_output || !m_seed || !m_plant) return;  // no buffers from the host
  if (m_seed_pending) {
    m_state = stateFromSeed(m_seed[start]);
    m_seed_pending = false;
  }
  const Stretch stretch{m_level[start], m_gate + start, m_plant + start, m_seed + start,
                        m_output + start};
  Running running{m_last_gate, m_last_plant, m_state, m_value};
  if (kSearchRises)
    runSearching(running, stretch, count);
  else
    runPerSample(running, stretch, 0, count);
  m_last_gate = running.last_gate;
  m_last_plant = running.last_plant;
  m_state = running.state;
  m_value = running.value;
}

void Module::runPerSample(Running& io, const Stretch& s, int32_t from, int32_t to) {
  Running r = io;  // a local copy: the output stores cannot alias it
  for (int32_t k = from; k < to; ++k) {
    // Plant before Gate: an edge on both draws the first value of the new sequence.
    if (s.plant[k] > 0.0f && !(r.last_plant > 0.0f)) r.state = stateFromSeed(s.seed[k]);
    // The negated compare treats a NaN before as low. Gate samples 0, 1, 1, 0, 1 after a low one
    // draw at the second and the fifth.
    const bool rise = s.gate[k] > 0.0f && !(r.last_gate > 0.0f);
    const uint32_t next = nextState(r.state);
    r.state = rise ? next : r.state;
    r.value = rise ? valueOf(next) : r.value;
    s.output[k] = s.level * r.value;
    r.last_gate = s.gate[k];
    r.last_plant = s.plant[k];
  }
  io = r;
}

void Module::runSearching(Running& r, const Stretch& s, int32_t count) {
  // Locals: the output stores cannot alias them.
  const float* const gate = s.gate;
  const float* const plant = s.plant;
  float* const output = s.output;
  // Stands for the sample before the first lane, so a Gate held high across two calls is not taken
  // as a new rise.
  uint32_t gate_before = r.last_gate > 0.0f ? 1u : 0u;
  uint32_t plant_before = r.last_plant > 0.0f ? 1u : 0u;
  float held = s.level * r.value;
  int32_t k = 0;
  for (; k + kMaskLanes <= count; k += kMaskLanes) {
    const uint32_t gate_rises = platform::risingBits(aboveZero(gate + k), gate_before);
    const uint32_t plant_rises = platform::risingBits(aboveZero(plant + k), plant_before);
    // Fills all 32 samples first; each rise then overwrites from its own place on. With Gate rises
    // at 5 and 20, samples 0 to 4 keep the old value, 5 to 19 get the first draw and 20 to 31 the
    // second.
    holdFrom(output + k, 0, held);
    for (uint32_t rises = gate_rises | plant_rises; rises; rises &= rises - 1) {
      const int32_t j = __builtin_ctz(rises);
      const uint32_t bit = 1u << j;
      // Planting changes only the state; the output holds its value until a Gate rise, which may
      // be at this same sample.
      if (plant_rises & bit) r.state = stateFromSeed(s.seed[k + j]);
      if (gate_rises & bit) {
        r.state = nextState(r.state);
        r.value = valueOf(r.state);
        held = s.level * r.value;
        holdFrom(output + k, j, held);
      }
    }
  }
  // The tail needs the last searched samples for its edge test. For a count of 70 they are at
  // index 63 and the tail runs 64 to 69; for 20 no piece ran and the carried samples still hold.
  if (k > 0) {
    r.last_gate = gate[k - 1];
    r.last_plant = plant[k - 1];
  }
  runPerSample(r, s, k, count);
}

void Module::processPlain(int32_t start, int32_t count) { processMain(start, count); }

void Module::processSleeping(int32_t start, int32_t count) {
  processMain(start, count);
  countDownToSleep(m_sleep_countdown, count);
}

}  // namespace random_generator
