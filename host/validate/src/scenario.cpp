/*
 * Turns a seed into repeatable settings and timed changes for a module's inputs, hands them to an
 * instance and puts them into words for findings. randomScenario and quietScenario feed one Random
 * through the input pins in turn, so an added, dropped or reordered draw alters what later pins
 * get from the same seed. applyInitial works before open and applyChanges after it; both go
 * through applyChange, which switches on the change's kind. The describe functions read the same
 * records and alter nothing.
 */
#include "scenario.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "host/pin_info.h"
#include "stimulus_files.h"

namespace validate {

// The state moves by a fixed odd step and only the returned copy is mixed, so the sequence depends
// on nothing but the starting state and the number of calls.
uint64_t Random::next() {
  uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The shift keeps the top 53 bits, as many as a double holds exactly, and the factor is 2^-53, so
// the fraction lies in [0, 1). This is why chance(0.0) never holds and chance(1.0) does.
double Random::uniform(double lo, double hi) {
  return lo + (hi - lo) * static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

// For n of 1 or less it returns 0 without drawing, so the generator does not advance.
int32_t Random::below(int32_t n) {
  return n <= 1 ? 0 : static_cast<int32_t>(next() % static_cast<uint64_t>(n));
}

// Name and index are folded into the seed, so each use gets a sequence of its own and a new use
// does not disturb the others. With k = 0 the index term vanishes.
uint64_t derive(uint64_t seed, const std::string& use, uint64_t k) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the use's name
  for (unsigned char c : use) h = (h ^ c) * 1099511628211ull;
  Random r(seed ^ h ^ (k * 0xD1B54A32D192ED03ull));
  return r.next();
}

host::Signal noiseSignal(uint64_t id) {
  // Each sample seeds a fresh generator from its clock rather than carrying state along, so the
  // stream is the same however the render is cut into blocks.
  return [id](uint32_t clock) {
    Random r(id ^ (static_cast<uint64_t>(clock) * 0x9E3779B97F4A7C15ull));
    // Quantised to 1/4096 steps and kept away from zero: normal floats only.
    const int32_t step = static_cast<int32_t>(r.next() % 8191) - 4095;
    // Steps run from -4095 to 4095, so the output stays within ±4095/4096 and its smallest
    // magnitude is 1/4096; step 0 becomes 0.5.
    return step == 0 ? 0.5f : static_cast<float>(step) / 4096.0f;
  };
}

// Leaves clock at 0 for the caller to fill in. Text pins would land in the default case, so the
// scenario builders handle DT_STRING before calling this.
PinChange randomChange(const host::PinInfo& pin, Random& random) {
  PinChange c;
  c.pin = pin.index;
  switch (pin.datatype) {
    case DT_FSAMPLE:
      if (random.chance(0.5)) {
        c.kind = PinChange::Stream;
        c.stream_id = random.next();
      } else {
        // Rounding to 1/4096 makes the value exact as a float too: a draw of 0.3 gives 1228.8,
        // rounded to 1229, so 0.300048828125.
        c.value = std::round(random.uniform(-1.0, 1.0) * 4096.0) / 4096.0;
      }
      break;
    case DT_CHOICE: {
      // Picks an item's value, not its position, as the two may differ. Without a usable list it
      // falls back to 0 to 3.
      const auto items = host::parseChoiceList(pin.list_text);
      c.value = pin.has_list && !items.empty() ? items[random.below(static_cast<int32_t>(items.size()))].value
                                               : random.below(4);
      break;
    }
    case DT_BOOL: c.value = random.below(2); break;
    case DT_FLOAT: c.value = std::round(random.uniform(0.0, 1.0) * 1024.0) / 1024.0; break;
    case DT_WORD: c.value = random.below(16); break;
    default:
      c.kind = PinChange::Status;
      c.status = PS_CHANGED_ONCE;
      break;
  }
  return c;
}

// The scenario builders use the returned indices as positions in `pins`, so each pin must stand at
// the position its index names.
std::vector<int32_t> inputPins(const std::vector<host::PinInfo>& pins) {
  std::vector<int32_t> out;
  for (const auto& p : pins)
    if (p.direction == DR_IN) out.push_back(p.index);
  return out;
}

std::vector<int32_t> outputPins(const std::vector<host::PinInfo>& pins) {
  std::vector<int32_t> out;
  for (const auto& p : pins)
    if (p.direction == DR_OUT) out.push_back(p.index);
  return out;
}

namespace {

// One of the files a file-path input is given, or nothing for another text pin.
std::optional<PinChange> randomFile(const host::PinInfo& pin, Random& random) {
  const auto& files = stimulusFilesFor(pin);
  if (files.empty()) return std::nullopt;
  const StimulusFile& file = files[random.below(static_cast<int32_t>(files.size()))];
  PinChange c;
  c.pin = pin.index;
  c.kind = PinChange::Text;
  c.text = file.path;
  c.text_name = file.name;
  return c;
}

}  // namespace

Scenario randomScenario(const std::vector<host::PinInfo>& pins, uint64_t seed, uint32_t length,
                        int changes) {
  Random random(seed);
  Scenario s;
  s.name = changes > 0 && length >= 2 ? "random settings and " + std::to_string(changes) + " random changes"
                                      : "random settings";
  const auto inputs = inputPins(pins);
  for (int32_t pin : inputs) {
    if (pins[pin].datatype != DT_STRING)
      s.initial.push_back(randomChange(pins[pin], random));
    else if (auto file = randomFile(pins[pin], random))
      s.initial.push_back(*file);
  }
  // Changes fall on samples 1 to length - 1, so a length below 2 has no room for them.
  if (inputs.empty() || length < 2) return s;
  for (int k = 0; k < changes; ++k) {
    const auto& pin = pins[inputs[random.below(static_cast<int32_t>(inputs.size()))]];
    if (pin.datatype == DT_STRING) {
      // A text pin without files uses up its turn, so the scenario can hold fewer than `changes`
      // entries.
      if (auto file = randomFile(pin, random)) {
        file->clock = 1 + static_cast<uint32_t>(random.below(static_cast<int32_t>(length - 1)));
        s.changes.push_back(*file);
      }
      continue;
    }
    PinChange c = randomChange(pin, random);
    c.clock = 1 + static_cast<uint32_t>(random.below(static_cast<int32_t>(length - 1)));
    s.changes.push_back(c);
  }
  // describeScenario takes the first and last clock from the ends of this list, so it must be
  // sorted. A stable sort keeps changes at the same clock in the order drawn.
  std::stable_sort(s.changes.begin(), s.changes.end(),
                   [](const PinChange& a, const PinChange& b) { return a.clock < b.clock; });
  return s;
}

Scenario quietScenario(const std::vector<host::PinInfo>& pins, uint64_t seed) {
  Random random(seed);
  Scenario s;
  s.name = "quiet settings (every input constant)";
  for (int32_t pin : inputPins(pins)) {
    if (pins[pin].datatype == DT_STRING) continue;
    PinChange c = randomChange(pins[pin], random);
    // The kind has to change along with the value, since applyChange looks at the kind first and
    // would still start the noise.
    if (c.kind == PinChange::Stream) {
      c.kind = PinChange::Value;
      c.value = 0.25;
    }
    s.initial.push_back(c);
  }
  return s;
}

// Before open the change carries no time and its clock is ignored; afterwards it takes effect at
// c.clock. A status change before open does nothing, though describeScenario still lists it.
void applyChange(host::Instance& instance, const PinChange& c, bool before_open) {
  const std::optional<uint32_t> at = before_open ? std::nullopt : std::optional<uint32_t>(c.clock);
  switch (c.kind) {
    case PinChange::Value: instance.set(c.pin, c.value, at); break;
    case PinChange::Stream: instance.stream(c.pin, noiseSignal(c.stream_id), at); break;
    case PinChange::Status:
      if (!before_open) instance.sendStatus(c.pin, c.status, at);
      break;
    case PinChange::Text: instance.setText(c.pin, c.text, at); break;
  }
}

void applyInitial(host::Instance& instance, const Scenario& scenario) {
  for (const auto& c : scenario.initial) applyChange(instance, c, true);
}

void applyChanges(host::Instance& instance, const Scenario& scenario) {
  for (const auto& c : scenario.changes) applyChange(instance, c, false);
}

std::string describeValue(const host::PinInfo& pin, const PinChange& c) {
  std::ostringstream s;
  switch (c.kind) {
    case PinChange::Value:
      if (pin.datatype == DT_BOOL) {
        s << (c.value != 0.0 ? "on" : "off");
      } else if (pin.datatype == DT_CHOICE && pin.has_list) {
        std::string label;
        // The first item with a non-empty label wins when several share the value.
        for (const auto& item : host::parseChoiceList(pin.list_text))
          if (item.value == static_cast<int32_t>(c.value) && label.empty()) label = item.label;
        if (label.empty())
          s << c.value << " (no item)";
        else
          s << label << " (" << c.value << ")";
      } else {
        s << c.value;
      }
      break;
    case PinChange::Stream: s << "noise"; break;
    case PinChange::Status: s << "status " << c.status; break;
    case PinChange::Text:
      if (!c.text_name.empty())
        s << c.text_name;
      else
        s << "\"" << (c.text.size() > 40 ? c.text.substr(0, 40) + "..." : c.text) << "\"";
      break;
  }
  return s.str();
}

std::string describeScenario(const std::vector<host::PinInfo>& pins, const Scenario& scenario,
                             int64_t around) {
  std::ostringstream s;
  bool first = true;
  for (const auto& c : scenario.initial) {
    // Entries for pins outside the list are skipped, and if nothing gets printed the text says "no
    // inputs".
    if (c.pin < 0 || static_cast<size_t>(c.pin) >= pins.size()) continue;
    s << (first ? "" : ", ") << pins[c.pin].label << ": " << describeValue(pins[c.pin], c);
    first = false;
  }
  if (first) s << "no inputs";
  if (!scenario.changes.empty()) {
    s << "; then " << scenario.changes.size() << " change" << (scenario.changes.size() == 1 ? "" : "s")
      << " from sample " << scenario.changes.front().clock << " to " << scenario.changes.back().clock;
    const PinChange* last = nullptr;
    // The list is in clock order, so the last match is the latest change at or before `around`.
    // With changes at 10, 50 and 90 and `around` 60, it is the one at 50; with -1 there is none.
    for (const auto& c : scenario.changes)
      if (around >= 0 && c.clock <= around) last = &c;
    if (last && last->pin >= 0 && static_cast<size_t>(last->pin) < pins.size())
      s << "; the last before sample " << around << ": " << pins[last->pin].label << ": "
        << describeValue(pins[last->pin], *last) << " at sample " << last->clock;
  }
  return s.str();
}

// Works on its own copy and touches only the initial settings; timed changes stay and may move a
// pin off its extreme later. A choice without list items keeps its value.
Scenario extremeSettings(const std::vector<host::PinInfo>& pins, Scenario s, bool last) {
  for (auto& c : s.initial) {
    const auto& pin = pins[c.pin];
    if (pin.datatype == DT_CHOICE && pin.has_list) {
      const auto items = host::parseChoiceList(pin.list_text);
      if (!items.empty()) c.value = last ? items.back().value : items.front().value;
    }
    if (pin.datatype == DT_BOOL) c.value = last ? 1 : 0;
  }
  const std::string what = last ? "every choice at its last item, every switch on"
                                : "every choice at its first item, every switch off";
  s.name = s.name.empty() ? what : s.name + ", with " + what;
  return s;
}

const HostileFloats& hostileFloats(bool wider) {
  static const HostileFloats values = {
      {"NaN", std::numeric_limits<float>::quiet_NaN()},
      {"+infinity", std::numeric_limits<float>::infinity()},
      {"-infinity", -std::numeric_limits<float>::infinity()},
      {"+1e30", 1e30f},
      {"-1e30", -1e30f},
      {"a denormal", 1e-40f},
      {"-denormal", -1e-40f},
      {"-0.0", -0.0f},
  };
  // Starts as a copy of the short list, so an index into that list means the same float in both.
  // Both are built once and returned by reference.
  static const HostileFloats more = [] {
    HostileFloats v = values;
    v.insert(v.end(), {{"FLT_MAX", std::numeric_limits<float>::max()},
                       {"-FLT_MAX", -std::numeric_limits<float>::max()},
                       {"FLT_MIN (the smallest normal)", std::numeric_limits<float>::min()},
                       {"the smallest denormal", std::numeric_limits<float>::denorm_min()},
                       {"+1e10", 1e10f},
                       {"-1e10", -1e10f},
                       {"-NaN", -std::numeric_limits<float>::quiet_NaN()}});
    return v;
  }();
  return wider ? more : values;
}

// k counts from 0, so k = 1 of 3 gives " (draw 2 of 3)". The leading space lets callers append it
// directly, and a single draw adds nothing.
std::string drawName(int k, int of) {
  return of > 1 ? " (draw " + std::to_string(k + 1) + " of " + std::to_string(of) + ")" : "";
}

// Unlike describeValue, it prints switches and choices as plain numbers and a file as its path,
// cut after 40 characters.
std::string describeChange(const host::PinInfo& pin, const PinChange& c) {
  std::ostringstream s;
  s << "\"" << pin.label << "\" ";
  switch (c.kind) {
    case PinChange::Value: s << "= " << c.value; break;
    case PinChange::Stream: s << "streams noise"; break;
    case PinChange::Status: s << "status " << c.status; break;
    case PinChange::Text: s << "= \"" << (c.text.size() > 40 ? c.text.substr(0, 40) + "..." : c.text) << "\""; break;
  }
  return s.str();
}

}  // namespace validate
