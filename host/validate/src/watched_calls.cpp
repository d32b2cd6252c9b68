#include "watched_calls.h"

#include <cstring>
#include <sstream>

#include "host/instance.h"
#include "watchdog.h"

namespace validate {
namespace {

constexpr int kMeasuredBlocks = 24;

// Writes a pin variable as the host does before it delivers an event.
void writeVariable(const host::PinInfo& pin, double value) {
  void* var = pin.variable_ptr;
  if (!var) return;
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
  uint64_t id = seed;
  for (auto& c : s.initial) {
    if (pins[c.pin].datatype != DT_FSAMPLE) continue;
    c.kind = PinChange::Stream;
    c.stream_id = ++id;
  }
  s.name = "every sample input streaming noise, " + s.name;
  return s;
}

CheckResult measureModuleCalls(const CheckContext& context, const WatchedSubject& subject) {
  const auto countsText = subject.text;
  if (!alloc_watch::available()) {
    CheckResult r;
    r.name = subject.check;
    r.status = Status::Skipped;
    r.message = "not measured in this build (sanitizer allocator)";
    return r;
  }
  Findings f;
  auto file = context.load();
  alloc_watch::watch(*file);
  bool has_dsp_pins = false;
  AllocCounts process_total, event_total;
  auto add = [](AllocCounts& total, const AllocCounts& c) {
    total.allocations += c.allocations;
    total.frees += c.frees;
    total.locks += c.locks;
    total.system_calls += c.system_calls;
    if (c.last_system_call) total.last_system_call = c.last_system_call;
  };
  uint64_t process_calls = 0, events = 0;
  bool events_measured = false;
  const int stimuli = context.plan.realtime_stimuli;
  uint64_t asleep = 0, awake = 0;
  const std::vector<host::PinInfo> pins = pinsOf(file);
  const std::vector<int32_t> inputs = inputPins(pins);
  for (int32_t block : context.plan.realtime_blocks) {
    // Random draws, every input streaming, then each input at 0 with the
    // others at 1 (where a file player plays its file).
    for (int variant = 0; variant <= stimuli + static_cast<int>(inputs.size()); ++variant) {
      const int32_t zero = variant > stimuli ? inputs[static_cast<size_t>(variant - stimuli - 1)] : -1;
      if (zero >= 0 && pins[zero].datatype == DT_STRING) continue;
      Rig rig(file, 44100.0f, block, 1, f, context.rigOptions());
      const uint64_t seed = derive(context.seed, "realtime", block * 10 + variant);
      Scenario s = variant < stimuli    ? randomScenario(rig.pins(), seed, 0, 0)
                   : variant == stimuli ? everyInputStreaming(rig.pins(), seed)
                                        : oneInputAtZero(rig.pins(), zero);
      if (variant < stimuli) s.name += drawName(variant, stimuli);
      std::ostringstream where;
      where << "block " << block << ", " << s.name;
      rig.setContext(where.str());
      noteProgress(where.str());
      host::Instance& m = rig.at(0);
      has_dsp_pins = has_dsp_pins || !rig.pins().empty();
      rig.applyInitialAll(s);
      rig.open();
      rig.run(2 * static_cast<uint64_t>(block));  // the host delivers the statuses of open
      auto measureBlocks = [&](int n) {
        for (int b = 0; b < n; ++b) {
          if (m.hasPendingEvents()) {
            rig.runBlock(block);  // host events allocate on the host's side: not measured
            continue;
          }
          if (m.sleeping()) ++asleep;
          else ++awake;
          alloc_watch::start();
          rig.patch().runBlock(block);
          const AllocCounts c = alloc_watch::stop();
          add(process_total, c);
          if (subject.found(c))
            rig.fail("process", countsText(c, "one process block (" + where.str() + ")"))
                .sample(rig.patch().clock() - static_cast<uint32_t>(block))
                .expected(subject.none)
                .actual(countsText(c, "the block"));
          ++process_calls;
        }
      };
      measureBlocks(kMeasuredBlocks / 2);
      if (m.interface() != host::Interface::First) continue;
      events_measured = true;
      Random random(derive(context.seed, "realtime-events", block * 10 + variant));
      for (int32_t pin : inputPins(rig.pins())) {
        const auto& info = rig.pins()[pin];
        if (info.datatype == DT_STRING) continue;
        const PinChange change = randomChange(info, random);
        int32_t status = PS_CHANGED_ONCE;
        if (info.datatype == DT_FSAMPLE) status = random.chance(0.5) ? PS_STREAMING : PS_CHANGED_ONCE;
        else writeVariable(info, change.value);
        alloc_watch::start();
        m.sendEventNow(EV_PIN_CHANGE, status, 0, pin);
        const AllocCounts c = alloc_watch::stop();
        ++events;
        add(event_total, c);
        if (subject.found(c))
          rig.fail("event:" + std::to_string(pin),
                   countsText(c, "the delivery of a status event for \"" + info.label + "\" (" + where.str() + ")"))
              .pin(pin, info.label)
              .sample(rig.patch().clock())
              .expected(subject.none)
              .actual(countsText(c, "the delivery"));
        measureBlocks(2);
      }
    }
  }
  std::ostringstream ok;
  ok << subject.none << " in " << process_calls << " process blocks";
  if (asleep) ok << " (" << asleep << " of them asleep)";
  if (events_measured) ok << " and " << events << " event deliveries";
  if (!events_measured) f.note("event delivery is measured on the first interface only");
  if (awake == 0 && has_dsp_pins)
    f.warn("asleep", "the module slept through every measured block: its processing was not measured");
  if (f.failed()) {
    f.note("process blocks in total: " + countsText(process_total, std::to_string(process_calls) + " blocks"));
    if (events_measured) f.note("events in total: " + countsText(event_total, std::to_string(events) + " deliveries"));
  }
  return f.result(subject.check, ok.str());
}

}  // namespace validate
