// 6. Status truth: an output announced changed-once or quiet holds one value
// from the stamped sample on, and an output that changes has been announced
// streaming. 7. Sleep: after HOST_SLEEP the kept outputs are constant, and
// an input event wakes the module to compute again.
#include <algorithm>
#include <optional>
#include <sstream>

#include "checks.h"
#include "watchdog.h"

namespace validate {
namespace {

const char* statusName(int32_t status) {
  switch (status) {
    case PS_QUIET: return "quiet";
    case PS_CHANGED_ONCE: return "changed once";
    case PS_STREAMING: return "streaming";
    default: return "unknown";
  }
}

// Walks each output sample by sample, keeping the announcement in force and a reference value.
// While the status is not streaming, every sample must equal the reference, which is taken afresh
// after each announcement. An output with no announcement yet is held to the same rule, from its
// first sample.
void auditStatusTruth(Rig& rig) {
  for (int32_t pin : outputPins(rig.pins())) {
    const auto& rec = rig.recording(0, pin);
    // A copy, so that sorting leaves the rig's own list alone. The sort is stable: of two
    // announcements with the same stamp, the one that stood later in the list still comes later
    // and wins.
    auto anns = rig.announcements(0, pin);
    std::stable_sort(anns.begin(), anns.end(),
                     [](const Announcement& a, const Announcement& b) { return a.stamp < b.stamp; });
    size_t next = 0;
    int32_t status = -1;  // nothing announced yet
    uint32_t since = 0;
    bool have_reference = false;
    float reference = 0.0f;
    for (uint32_t t = 0; t < rec.size(); ++t) {
      // Takes in every announcement due by this sample. Clearing the reference makes the stamped
      // sample itself the new one: with a stamp of 100, sample 100 sets the value and 101 onwards
      // must hold it.
      while (next < anns.size() && anns[next].stamp <= t) {
        status = anns[next].status;
        since = anns[next].stamp;
        have_reference = false;
        ++next;
      }
      if (status == PS_STREAMING) continue;
      // Between an announcement's sending and its stamp the output is in
      // transition: the module is still allowed to write there.
      bool pending = false;
      // Only announcements not yet due are searched. One sent at sample 64 with stamp 80 excuses
      // samples 64 to 79, and the old reference is dropped because the output may have moved
      // meanwhile.
      for (size_t k = next; k < anns.size() && !pending; ++k)
        pending = anns[k].clock <= t && t < anns[k].stamp;
      if (pending) {
        have_reference = false;
        continue;
      }
      if (!have_reference) {
        reference = rec[t];
        have_reference = true;
        continue;
      }
      // Exact comparison, since a held output has no reason to drift; a NaN that stays NaN counts
      // as held.
      if (rec[t] == reference || (rec[t] != rec[t] && reference != reference)) continue;
      std::ostringstream s;
      s << rig.context() << ": output " << rig.pinName(pin);
      if (status < 0)
        s << " changes at sample " << t << " (" << reference << " to " << rec[t]
          << ") without having been announced streaming";
      else
        s << " announced " << statusName(status) << " at sample " << since << " holds " << reference
          << " but changes to " << rec[t] << " at sample " << t;
      rig.fail("truth:" + std::to_string(pin), s.str(), t)
          .pin(pin, rig.pins()[pin].label)
          .sample(t)
          .expected(reference)
          .actual(rec[t]);
      // Once an output has broken its promise the following samples would fail as well, so only
      // the first is reported.
      break;
    }
  }
}

}  // namespace

CheckResult checkStatusTruth(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  int renders = 0;
  const int stimuli = context.plan.status_stimuli;
  for (int32_t block : context.plan.status_blocks) {
    for (int variant = 0; variant < stimuli; ++variant) {
      Rig rig(file, 44100.0f, block, 1, f, context.rigOptions());
      // Every second stimulus takes extreme settings: last items, first
      // items in turn.
      Scenario s = randomScenario(rig.pins(), derive(context.seed, "status", block * 10 + variant), 2500, 8);
      // Odd variants replace the random settings: 1, 5 and 9 go to one extreme, 3, 7 and 11 to the
      // other.
      if (variant % 2) s = extremeSettings(rig.pins(), s, variant % 4 == 1);
      // Each of the three kinds is numbered within itself. With six stimuli, variants 0, 2 and 4
      // are draws 0 to 2 of 3, variants 1 and 5 are draws 0 and 1 of 2, and variant 3 is the only
      // one of its kind.
      if (variant % 2 == 0)
        s.name += drawName(variant / 2, (stimuli + 1) / 2);
      else if (variant % 4 == 1)
        s.name += drawName(variant / 4, (stimuli + 2) / 4);
      else
        s.name += drawName(variant / 4, stimuli / 4);
      std::ostringstream where;
      where << "block " << block << ", " << s.name;
      rig.setContext(where.str());
      noteProgress(where.str());
      rig.applyInitialAll(s);
      rig.open();
      rig.applyChangesAll(s);
      // Changes are drawn within the first 2500 samples, so 500 remain to record what the last one
      // does.
      rig.run(3000);
      auditStatusTruth(rig);
      ++renders;
    }
  }
  return f.result("status", std::to_string(renders) +
                                " renders: announced statuses match the outputs' samples");
}

namespace {

// A change of the pin to a value other than the one the scenario set.
PinChange differentChange(const host::PinInfo& pin, const Scenario& s, Random& random) {
  double current = 0.0;
  bool set = false;
  for (const auto& c : s.initial)
    if (c.pin == pin.index && c.kind == PinChange::Value) current = c.value, set = true;
  PinChange c = randomChange(pin, random);
  for (int tries = 0; tries < 16 && set && c.kind == PinChange::Value && c.value == current; ++tries)
    c = randomChange(pin, random);
  return c;
}

// What the module did in a block: output samples written (or values of
// other outputs changed), statuses sent.
struct Answer {
  int32_t written = 0;
  uint64_t statuses = 0;
  bool any() const { return written > 0 || statuses > 0; }
};

// Runs one block with the sample outputs' buffers marked, to see what the
// module writes; what it leaves keeps the samples it held.
Answer runWatchingAnswer(Rig& rig, const std::vector<host::PinInfo>& pins, int32_t block) {
  host::Instance& m = rig.at(0);
  Answer answer;
  std::vector<std::pair<int32_t, std::vector<float>>> held;
  std::vector<std::pair<int32_t, double>> values;  // outputs that are no sample buffers
  uint64_t statuses_before = 0;
  for (int32_t out : outputPins(pins)) {
    statuses_before += m.statusesSent(out);
    if (pins[out].datatype != DT_FSAMPLE) {
      if (pins[out].datatype != DT_STRING) values.emplace_back(out, m.variableValue(out));
      continue;
    }
    float* b = m.mutableBuffer(out);
    held.emplace_back(out, std::vector<float>(b, b + block));
    fillBits(b, b + block, kUnwrittenBits);
  }
  rig.runBlock(block);
  for (int32_t out : outputPins(pins)) answer.statuses += m.statusesSent(out);
  answer.statuses -= statuses_before;
  for (const auto& [out, before] : values)
    if (m.variableValue(out) != before) ++answer.written;
  for (auto& [out, samples] : held) {
    float* b = m.mutableBuffer(out);
    for (int32_t i = 0; i < block; ++i) {
      if (!hasBits(b[i], kUnwrittenBits)) {
        ++answer.written;
        continue;
      }
      b[i] = samples[i];
    }
  }
  return answer;
}

constexpr int32_t kSleepBlock = 64;
constexpr int kMaxBlocks = 40;
constexpr int kStreamBlocks = 8;

// The first change that drew no answer, kept to report if no change ever does.
struct Unanswered {
  std::string message;
  int32_t pin;
  uint32_t clock;
  std::string context, stimulus;
};

struct SleepTally {
  int slept = 0, woken = 0, streamed = 0, changes = 0, answered = 0;
  std::optional<Unanswered> unanswered;
};

bool runUntilAsleep(Rig& rig) {
  host::Instance& m = rig.at(0);
  for (int blocks = 0; !m.sleeping() && blocks < kMaxBlocks; ++blocks) rig.runBlock(kSleepBlock);
  return m.sleeping();
}

// Asleep: the buffers the host keeps must hold one value each.
void auditAsleepBuffers(Rig& rig, const std::vector<host::PinInfo>& pins, const std::string& where) {
  const host::Instance& m = rig.at(0);
  for (int32_t out : outputPins(pins)) {
    if (pins[out].datatype != DT_FSAMPLE) continue;
    const float* b = m.buffer(out);
    for (int32_t i = 1; i < kSleepBlock; ++i) {
      if (b[i] == b[0] || (b[i] != b[i] && b[0] != b[0])) continue;
      std::ostringstream d;
      d << where << ": asleep with output " << rig.pinName(out) << " holding a changing buffer (" << b[0]
        << " at sample 0, " << b[i] << " at sample " << i << ")";
      rig.fail("sleep-buffer:" + std::to_string(out), d.str())
          .pin(out, pins[out].label)
          .sample(static_cast<int64_t>(rig.patch().clock()) - kSleepBlock + i)
          .expected(b[0])
          .actual(b[i]);
      break;
    }
  }
}

// An input event wakes the module, and it computes again: the value differs
// from the one it slept with, and the module answers it by writing an output
// or sending a status in the block of the event.
void wakeByEvent(Rig& rig, const std::vector<host::PinInfo>& pins, int32_t pin, const Scenario& s,
                 uint64_t seed, const std::string& where, SleepTally& tally) {
  host::Instance& m = rig.at(0);
  Random random(seed);
  PinChange c = differentChange(pins[pin], s, random);
  c.clock = rig.patch().clock() + 5;
  applyChange(m, c, false);
  const uint64_t slept_before = m.samplesSlept();
  const Answer answer = runWatchingAnswer(rig, pins, kSleepBlock);
  const uint64_t slept_in_block = m.samplesSlept() - slept_before;
  ++tally.changes;
  if (answer.any()) {
    ++tally.answered;
  } else if (!tally.unanswered) {
    std::ostringstream d;
    d << where << ": an event on \"" << pins[pin].label << "\" (" << describeValue(pins[pin], c) << " at sample "
      << c.clock << ") was followed by no output sample written and no status sent";
    tally.unanswered = Unanswered{d.str(), pin, c.clock, rig.context(), rig.stimulus(c.clock)};
  }
  if (slept_in_block > 5) {
    std::ostringstream d;
    d << where << ": an event on \"" << pins[pin].label << "\" (" << describeValue(pins[pin], c) << " at sample "
      << c.clock << ") did not wake the module (" << slept_in_block << " samples slept after it)";
    rig.fail("wake", d.str())
        .pin(pin, pins[pin].label)
        .sample(c.clock)
        .expected("at most 5 samples slept in the block")
        .actual(static_cast<double>(slept_in_block));
  } else {
    ++tally.woken;
  }
}

// A sample input that starts to stream: the module must not sleep while it
// announces an output streaming (the rig's audit), however the stimulus fell.
void streamInput(Rig& rig, int32_t pin, uint64_t stream_id) {
  PinChange stream;
  stream.pin = pin;
  stream.kind = PinChange::Stream;
  stream.stream_id = stream_id;
  stream.clock = rig.patch().clock() + 5;
  applyChange(rig.at(0), stream, false);
  rig.run(static_cast<uint64_t>(kStreamBlocks) * kSleepBlock);
}

// A module may leave an input's change unanswered where its settings make
// the input irrelevant (a counter switched off); one that answers none
// never wakes.
void reportNeverWakes(Findings& f, const std::vector<host::PinInfo>& pins, const SleepTally& tally) {
  if (tally.changes == 0 || tally.answered != 0 || !tally.unanswered) return;
  const Unanswered& u = *tally.unanswered;
  f.fail("wake-never", u.message + ", and so were the other " + std::to_string(tally.changes - 1) +
                           " input changes after a sleep: the module never wakes")
      .pin(u.pin, pins[u.pin].label)
      .sample(u.clock)
      .context(u.context)
      .stimulus(u.stimulus)
      .expected("an output written or a status sent after some change")
      .actual("0 of " + std::to_string(tally.changes) + " changes answered");
}

std::string sleepSummary(const SleepTally& tally) {
  if (!tally.slept) return "the module never asked to sleep";
  return std::to_string(tally.slept) + " sleeps, " + std::to_string(tally.woken) + " wakes by input events (" +
         std::to_string(tally.answered) + " answered by an output or a status), " + std::to_string(tally.streamed) +
         " inputs streamed after a wake";
}

}  // namespace

CheckResult checkSleep(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  SleepTally tally;
  const std::vector<host::PinInfo> pins = pinsOf(file);
  for (int variant = 0; variant < context.plan.sleep_settings; ++variant) {
    for (int32_t pin : inputPins(pins)) {
      if (pins[pin].datatype == DT_STRING) continue;
      RigOptions o = context.rigOptions();
      o.audit_sleep = true;
      Rig rig(file, 44100.0f, kSleepBlock, 1, f, o);
      // The first level's one kind is the plain quiet settings.
      const int kind = context.plan.sleep_settings == 1 ? 1 : variant;
      Scenario s = quietScenario(pins, derive(context.seed, "sleep", kind));
      if (kind != 1) s = extremeSettings(pins, s, kind == 2);
      std::ostringstream where;
      where << s.name << ", waking by \"" << pins[pin].label << "\"";
      rig.setContext(where.str());
      noteProgress(where.str());
      rig.applyInitialAll(s);
      rig.open();
      if (!runUntilAsleep(rig)) break;  // this module does not sleep with these settings
      ++tally.slept;
      rig.run(3 * kSleepBlock);
      auditAsleepBuffers(rig, pins, where.str());
      wakeByEvent(rig, pins, pin, s, derive(context.seed, "sleep-wake", pin * 2 + kind), where.str(), tally);
      rig.run(static_cast<uint64_t>(kMaxBlocks) * kSleepBlock);
      if (pins[pin].datatype == DT_FSAMPLE) {
        streamInput(rig, pin, derive(context.seed, "sleep-stream", pin * 4 + kind));
        ++tally.streamed;
      }
    }
  }
  reportNeverWakes(f, pins, tally);
  if (!tally.slept) f.note("the module did not ask to sleep with quiet inputs; nothing more to check");
  return f.result("sleep", sleepSummary(tally));
}

}  // namespace validate
