/*
 * Drives a module through process blocks and event deliveries, counts what it does meanwhile, and
 * turns the counts into findings as the given subject defines them. measureModuleCalls opens a new
 * Rig for each block size and stimulus, lets it run briefly unwatched, and hands it to a
 * WatchedRun, which puts alloc_watch::start and stop around each measured call. The runs add to
 * one WatchedTotals and one Findings, from which the closing notes and the summary are made.
 */
#include "watched_calls.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "host/instance.h"
#include "watchdog.h"

namespace validate {
namespace {

// Per rig; half of them, 12, run before the event deliveries, which add two blocks for each input
// they cover.
constexpr int kMeasuredBlocks = 24;

// Writes a pin variable as the host does before it delivers an event.
void writeVariable(const host::PinInfo& pin, double value) {
  void* var = pin.variable_ptr;
  if (!var) return;
  // Each type is stored at its own width, since a wider copy would overwrite what lies behind the
  // variable. Types not listed, text among them, are left untouched.
  switch (pin.datatype) {
    case DT_CHOICE: { const int16_t v = static_cast<int16_t>(value); std::memcpy(var, &v, 2); break; }
    case DT_BOOL: { const uint8_t v = value != 0.0; std::memcpy(var, &v, 1); break; }
    case DT_FLOAT: { const float v = static_cast<float>(value); std::memcpy(var, &v, 4); break; }
    case DT_WORD: { const int32_t v = static_cast<int32_t>(value); std::memcpy(var, &v, 4); break; }
    default: break;
  }
}

}  // namespace

// Every sample input streaming noise and every switch on: a random draw may
// leave a module asleep, where a block measures nothing of it.
Scenario everyInputStreaming(const std::vector<host::PinInfo>& pins, uint64_t seed) {
  Scenario s = extremeSettings(pins, randomScenario(pins, seed, 0, 0), true);
  // Each sample input gets the next id, so no two share one: with seed 100 the first two get 101
  // and 102.
  uint64_t id = seed;
  for (auto& c : s.initial) {
    if (pins[c.pin].datatype != DT_FSAMPLE) continue;
    c.kind = PinChange::Stream;
    c.stream_id = ++id;
  }
  s.name = "every sample input streaming noise, " + s.name;
  return s;
}

namespace {

// What the watch saw over all of a check's runs.
struct WatchedTotals {
  AllocCounts process, events;
  // Each measured block counts once in process_blocks and once in either asleep or awake, so those
  // two add up to it.
  uint64_t process_blocks = 0, deliveries = 0, asleep = 0, awake = 0;
  bool events_measured = false;
  bool has_dsp_pins = false;
};

void addCounts(AllocCounts& total, const AllocCounts& c) {
  total.allocations += c.allocations;
  total.frees += c.frees;
  total.locks += c.locks;
  total.system_calls += c.system_calls;
  // The latest call seen is kept; a later measurement without one does not erase it.
  if (c.last_system_call) total.last_system_call = c.last_system_call;
}

// Skipped rather than passed, because without a working watch a count of zero would prove nothing.
CheckResult notMeasured(const WatchedSubject& subject) {
  CheckResult r;
  r.name = subject.check;
  r.status = Status::Skipped;
  r.message = "not measured in this build (sanitizer allocator)";
  return r;
}

// One opened rig whose process blocks and event deliveries are watched.
class WatchedRun {
 public:
  // The rig, subject and totals are held by reference and must outlive this object.
  WatchedRun(Rig& rig, int32_t block, std::string where, const WatchedSubject& subject, WatchedTotals& totals)
      : m_rig(rig), m_block(block), m_where(std::move(where)), m_subject(subject), m_totals(totals) {}

  // n counts blocks run, not blocks measured: if 2 of 12 find events pending, 10 are measured.
  void measureBlocks(int n) {
    host::Instance& m = m_rig.at(0);
    for (int b = 0; b < n; ++b) {
      if (m.hasPendingEvents()) {
        m_rig.runBlock(m_block);  // host events allocate on the host's side: not measured
        continue;
      }
      // Read before the block, since the block itself may put the module to sleep or wake it.
      if (m.sleeping()) ++m_totals.asleep;
      else ++m_totals.awake;
      alloc_watch::start();
      m_rig.patch().runBlock(m_block);
      // The watch stops before any finding is built, as the strings made for one allocate memory
      // themselves.
      const AllocCounts c = alloc_watch::stop();
      addCounts(m_totals.process, c);
      if (m_subject.found(c))
        m_rig.fail("process", m_subject.text(c, "one process block (" + m_where + ")"))
            .sample(m_rig.patch().clock() - static_cast<uint32_t>(m_block))
            .expected(m_subject.none)
            .actual(m_subject.text(c, "the block"));
      ++m_totals.process_blocks;
    }
  }

  // A status event for every input, each followed by two watched blocks.
  void measureEventDeliveries(Random& random) {
    host::Instance& m = m_rig.at(0);
    for (int32_t pin : inputPins(m_rig.pins())) {
      const auto& info = m_rig.pins()[pin];
      if (info.datatype == DT_STRING) continue;
      const PinChange change = randomChange(info, random);
      int32_t status = PS_CHANGED_ONCE;
      // A sample input has only its status drawn. Any other input has its variable written first,
      // outside the watch, so that the module finds the new value when the event arrives.
      if (info.datatype == DT_FSAMPLE) status = random.chance(0.5) ? PS_STREAMING : PS_CHANGED_ONCE;
      else writeVariable(info, change.value);
      alloc_watch::start();
      m.sendEventNow(EV_PIN_CHANGE, status, 0, pin);
      const AllocCounts c = alloc_watch::stop();
      ++m_totals.deliveries;
      addCounts(m_totals.events, c);
      if (m_subject.found(c))
        m_rig.fail("event:" + std::to_string(pin),
                   m_subject.text(c, "the delivery of a status event for \"" + info.label + "\" (" + m_where + ")"))
            .pin(pin, info.label)
            .sample(m_rig.patch().clock())
            .expected(m_subject.none)
            .actual(m_subject.text(c, "the delivery"));
      // Work that a module puts off from the event to its next process call shows up in these
      // blocks.
      measureBlocks(2);
    }
  }

 private:
  Rig& m_rig;
  const int32_t m_block;
  const std::string m_where;
  const WatchedSubject& m_subject;
  WatchedTotals& m_totals;
};

// Random draws, every input streaming, then each input at 0 with the others
// at 1 (where a file player plays its file).
Scenario measuredScenario(const std::vector<host::PinInfo>& pins, int variant, int stimuli, uint64_t seed,
                          int32_t zero) {
  // With 3 stimuli and 2 inputs, variants 0 to 2 are random draws, 3 streams every input, and 4
  // and 5 hold one input at 0 each.
  Scenario s = variant < stimuli    ? randomScenario(pins, seed, 0, 0)
               : variant == stimuli ? everyInputStreaming(pins, seed)
                                    : oneInputAtZero(pins, zero);
  if (variant < stimuli) s.name += drawName(variant, stimuli);
  return s;
}

void noteTotals(Findings& f, const WatchedSubject& subject, const WatchedTotals& t) {
  if (!t.events_measured) f.note("event delivery is measured on the first interface only");
  // Only when no block at all ran awake; a single one is enough to drop the warning.
  if (t.awake == 0 && t.has_dsp_pins)
    f.warn("asleep", "the module slept through every measured block: its processing was not measured");
  // The totals are noted for a failed check only, as a passing one gives its counts in the
  // summary.
  if (f.failed()) {
    f.note("process blocks in total: " + subject.text(t.process, std::to_string(t.process_blocks) + " blocks"));
    if (t.events_measured)
      f.note("events in total: " + subject.text(t.events, std::to_string(t.deliveries) + " deliveries"));
  }
}

std::string measuredSummary(const WatchedSubject& subject, const WatchedTotals& t) {
  std::ostringstream ok;
  ok << subject.none << " in " << t.process_blocks << " process blocks";
  if (t.asleep) ok << " (" << t.asleep << " of them asleep)";
  if (t.events_measured) ok << " and " << t.deliveries << " event deliveries";
  return ok.str();
}

}  // namespace

CheckResult measureModuleCalls(const CheckContext& context, const WatchedSubject& subject) {
  if (!alloc_watch::available()) return notMeasured(subject);
  Findings f;
  auto file = context.load();
  alloc_watch::watch(*file);
  WatchedTotals totals;
  const int stimuli = context.plan.realtime_stimuli;
  // Taken from the file because the number of inputs sets the number of variants before any rig
  // exists.
  const std::vector<host::PinInfo> pins = pinsOf(file);
  const std::vector<int32_t> inputs = inputPins(pins);
  for (int32_t block : context.plan.realtime_blocks) {
    for (int variant = 0; variant <= stimuli + static_cast<int>(inputs.size()); ++variant) {
      // The variants after the streaming one map to inputs in order: with 3 stimuli, variant 4 is
      // inputs[0]. The others get -1, no input.
      const int32_t zero = variant > stimuli ? inputs[static_cast<size_t>(variant - stimuli - 1)] : -1;
      if (zero >= 0 && pins[zero].datatype == DT_STRING) continue;
      Rig rig(file, 44100.0f, block, 1, f, context.rigOptions());
      // The seed depends only on the check's seed, the block size and the variant, so a run can be
      // repeated with the same draws.
      const uint64_t seed = derive(context.seed, "realtime", block * 10 + variant);
      const Scenario s = measuredScenario(rig.pins(), variant, stimuli, seed, zero);
      std::ostringstream where;
      where << "block " << block << ", " << s.name;
      rig.setContext(where.str());
      // The same text goes to the findings and to the watchdog, so a crash or hang is reported
      // with the block size and stimulus it happened under.
      noteProgress(where.str());
      totals.has_dsp_pins = totals.has_dsp_pins || !rig.pins().empty();
      rig.applyInitialAll(s);
      rig.open();
      rig.run(2 * static_cast<uint64_t>(block));  // the host delivers the statuses of open
      WatchedRun run(rig, block, where.str(), subject, totals);
      run.measureBlocks(kMeasuredBlocks / 2);
      // Rigs with another interface end here, with their blocks counted but no events sent;
      // noteTotals mentions it if no rig went further.
      if (rig.at(0).interface() != host::Interface::First) continue;
      totals.events_measured = true;
      Random random(derive(context.seed, "realtime-events", block * 10 + variant));
      run.measureEventDeliveries(random);
    }
  }
  // Has to come before the result is made, as it adds its warning and notes to the same findings.
  noteTotals(f, subject, totals);
  return f.result(subject.check, measuredSummary(subject, totals));
}

}  // namespace validate
