// Stimuli for a module's inputs, drawn from the run's seed value: initial settings
// before open and time-stamped changes after it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/instance.h"

namespace validate {

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed) {}
  uint64_t next();
  double uniform(double lo, double hi);
  int32_t below(int32_t n);  // 0 to n - 1
  bool chance(double p) { return uniform(0.0, 1.0) < p; }

 private:
  uint64_t m_state;
};

// A sub-seed for one use of a run's seed value, eg: derive(seed, "rates", 7).
uint64_t derive(uint64_t seed, const std::string& use, uint64_t k = 0);

// A stream of normal floats in [-1, 1], a pure function of the clock.
host::Signal noiseSignal(uint64_t id);

struct PinChange {
  enum Kind { Value, Stream, Status, Text };
  uint32_t clock = 0;  // ignored for initial settings
  int32_t pin = 0;
  Kind kind = Value;
  double value = 0.0;
  uint64_t stream_id = 0;
  int32_t status = 0;
  std::string text;
  std::string text_name;  // what the text is, for a file: eg "a mono 16-bit WAVE file at 44100 Hz"
};

struct Scenario {
  std::string name;                // what kind of stimulus, eg: "random settings and 8 changes"
  std::vector<PinChange> initial;  // before open
  std::vector<PinChange> changes;  // after open, in clock order
};

// A random value of the pin's own kind: list items for choices, 0..1 for
// floats, streams or constants in [-1, 1] for sample inputs.
PinChange randomChange(const host::PinInfo& pin, Random& random);
// Settings for every input and `changes` changes spread over [1, length);
// an input that names a file gets one of the stimulus files.
Scenario randomScenario(const std::vector<host::PinInfo>& pins, uint64_t seed, uint32_t length,
                        int changes);
// Every input at a quiet constant (no streams), so that a module can settle.
Scenario quietScenario(const std::vector<host::PinInfo>& pins, uint64_t seed);

void applyInitial(host::Instance& instance, const Scenario& scenario);
// After open: queues every change at its clock.
void applyChanges(host::Instance& instance, const Scenario& scenario);
void applyChange(host::Instance& instance, const PinChange& change, bool before_open);

std::vector<int32_t> inputPins(const std::vector<host::PinInfo>& pins);
std::vector<int32_t> outputPins(const std::vector<host::PinInfo>& pins);
std::string describeChange(const host::PinInfo& pin, const PinChange& change);
// A value as a report names it: "noise", "0.25", "on", "BPM (1)".
std::string describeValue(const host::PinInfo& pin, const PinChange& change);
// What the inputs do: every setting ("Gate: noise, Freq: 0.25, Mode: BPM (1)"),
// then the changes, with the last one before `around` when it is not -1.
std::string describeScenario(const std::vector<host::PinInfo>& pins, const Scenario& scenario,
                             int64_t around = -1);
// Every choice at its last item and every switch on (often the "active"
// setting), or every choice at its first item and every switch off; the
// name says so.
Scenario extremeSettings(const std::vector<host::PinInfo>& pins, Scenario s, bool last);
// Floats a host may hand a module (NaN, infinities, huge, denormal, -0.0);
// `wider` appends more of them, for the higher levels.
using HostileFloats = std::vector<std::pair<const char*, float>>;
const HostileFloats& hostileFloats(bool wider);

// "draw 2 of 3" when there are several stimuli of one kind.
std::string drawName(int k, int of);

}  // namespace validate
