// 3. The GUI half, for what it has: its GUI pin declarations (names,
// datatypes and directions valid, the same on two instances and two loads),
// values the host sets on its GUI inputs read back unchanged while the GUI
// outputs keep to their datatype and agree between two instances given the
// same values (recorded sample by sample), the messages the DSP half sends
// it within the host's bounds, and hostile values and messages survived.
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>

#include "checks.h"
#include "host/patch.h"
#include "host/pin_info.h"
#include "plugin_interface/first_interface.h"
#include "plugin_interface/first_interface_gui.h"
#include "watchdog.h"

namespace validate {
namespace {

// Sets up pairs of instances, compares what their GUI pins declare, then drives their GUI inputs
// through a schedule of values drawn from the seed. Each value goes to both instances at the same
// sample, is read back, and the GUI outputs are looked at on the spot, while a recorder keeps the
// pins for a later comparison of the two instances. The calls logged during that run are then
// searched for messages from the DSP half. Hostile messages come last and go to one instance only,
// so the comparison has to be finished before them.
constexpr int32_t kBlock = 64;
// The host passes on messages of 1 to 64 KiB from a non-null address.
constexpr int32_t kMaxMessage = 1 << 16;

// A streaming datatype is missing here on purpose of the check: GUI pins hold single values.
// Besides the declaration findings, this test decides which pins get scheduled values and which
// are recorded.
bool validGuiDatatype(int32_t dt) {
  return dt == DT_CHOICE || dt == DT_STRING || dt == DT_BOOL || dt == DT_FLOAT || dt == DT_WORD;
}

// Flattens index, name, datatype and direction of each GUI pin into one string, so two instances
// are compared with a plain string comparison. The index is part of it, so the same pins in
// another order count as different.
std::string describeGuiPins(const host::Instance& m) {
  std::ostringstream s;
  for (int32_t i = 0; i < m.guiPinCount(); ++i) {
    const host::GuiPinInfo p = m.guiPin(i);
    s << i << ":" << p.name << "/" << p.datatype << "/" << p.direction << ";";
  }
  return s.str();
}

// A direction that is neither in nor out is worded as an input here; the declaration check reports
// such a pin separately.
std::string guiPinName(const host::GuiPinInfo& p, int32_t index) {
  return "GUI " + std::string(p.direction == DR_OUT ? "output" : "input") + " \"" + p.name + "\" (GUI pin " +
         std::to_string(index) + ")";
}

// One value the host sets on a GUI input.
struct GuiSet {
  // Sample at which the host sets the value; 0 means before the patch is opened.
  uint32_t clock = 0;
  int32_t pin = 0;
  // Tells which of f and i holds the value. Readers must test it first, as the other field stays
  // at zero.
  bool is_float = true;
  float f = 0.0f;
  int32_t i = 0;
  std::string name;  // for hostile values: what it is
  bool hostile = false;
};

// Gives the name for hostile values, so that a finding says INT_MAX and not a row of digits, and
// the number for ordinary ones.
std::string valueText(const GuiSet& s) {
  if (!s.name.empty()) return s.name;
  std::ostringstream o;
  if (s.is_float)
    o << s.f;
  else
    o << s.i;
  return o.str();
}

// Used for the readback comparison: by bits a NaN equals itself, which == denies, and -0 differs
// from 0, which == would let through.
uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// Builds the whole run ahead of time, one input pin after the other, from the seed alone. Clocks
// rise by at least 1 from entry to entry, which the loop in checkGui needs because it can only run
// forward. Text inputs and inputs of an invalid datatype get nothing, so the result may be empty.
std::vector<GuiSet> schedule(const host::Instance& m, const Plan& plan, uint64_t seed) {
  std::vector<GuiSet> out;
  std::vector<int32_t> inputs;
  for (int32_t i = 0; i < m.guiPinCount(); ++i) {
    const auto p = m.guiPin(i);
    if (p.direction == DR_IN && p.datatype != DT_STRING && validGuiDatatype(p.datatype)) inputs.push_back(i);
  }
  if (inputs.empty()) return out;
  Random random(seed);
  uint32_t clock = 0;  // the first value comes before open
  for (int32_t pin : inputs) {
    const int32_t dt = m.guiPin(pin).datatype;
    for (int k = 0; k < plan.gui_values; ++k) {
      GuiSet s;
      s.pin = pin;
      s.clock = clock;
      s.is_float = dt == DT_FLOAT;
      if (dt == DT_FLOAT) {
        // Zero first and now and then: many GUI halves treat it apart.
        static const float kPlain[] = {0.0f, 1.0f, -1.0f, 0.5f, 3.5f, -0.25f, 10.0f};
        // After the first value, a fifth are zero and the rest split evenly between the plain list
        // and random ones. Random values are rounded to 1/1024 so that a float holds them exactly:
        // 3.14159 times 1024 rounds to 3217, which gives 3.1416015625.
        s.f = k == 0 || random.chance(0.2) ? 0.0f
              : random.chance(0.5)         ? kPlain[random.below(7)]
                                           : static_cast<float>(std::round(random.uniform(-10.0, 10.0) * 1024.0) / 1024.0);
      } else if (dt == DT_BOOL) {
        // Even turns alternate by themselves: k of 0, 2, 4, 6 gives 0, 1, 0, 1. Three values are
        // thus enough to see both states whatever the random odd turns give.
        s.i = k % 2 == 0 ? k / 2 % 2 : random.below(2);
      } else if (dt == DT_CHOICE) {
        // Draws 0 to 7 without looking at how many items the choice has, so a value may lie past
        // the end of a short list.
        s.i = random.below(8);
      } else {
        // Gives whole numbers from -1000 to 1000.
        s.i = random.below(2001) - 1000;
      }
      out.push_back(s);
      // Moves on by 1 to 192 samples, so changes fall inside blocks as well as on their edges, and
      // no two values share a sample.
      clock += 1 + static_cast<uint32_t>(random.below(3 * kBlock));
    }
    // Hostile values follow the ordinary ones of the same pin and are not reset afterwards: the
    // last one stays on this pin while the later pins get their turns. Bool inputs have none.
    if (!plan.gui_hostile) continue;
    if (dt == DT_FLOAT) {
      for (const auto& [name, v] : hostileFloats(false)) {
        GuiSet s;
        s.pin = pin, s.clock = clock, s.is_float = true, s.f = v, s.name = name, s.hostile = true;
        out.push_back(s);
        clock += 1 + static_cast<uint32_t>(random.below(kBlock));
      }
    } else if (dt == DT_WORD || dt == DT_CHOICE) {
      // Besides the ends of the 32-bit range these are a negative index for a choice and the first
      // value above the signed 16-bit range.
      const std::pair<const char*, int32_t> hostile[] = {
          {"INT_MIN", INT32_MIN}, {"INT_MAX", INT32_MAX}, {"-1", -1}, {"32768", 32768}};
      for (const auto& [name, v] : hostile) {
        GuiSet s;
        s.pin = pin, s.clock = clock, s.is_float = false, s.i = v, s.name = name, s.hostile = true;
        out.push_back(s);
        clock += 1 + static_cast<uint32_t>(random.below(kBlock));
      }
    }
  }
  return out;
}

// Needs at least one entry, since it reads the first and the last; a caller that may hold an empty
// schedule tests for that itself. With a negative around, the part about the last value is left
// out.
std::string describeSchedule(const host::Instance& m, const std::vector<GuiSet>& sets, int64_t around) {
  std::ostringstream s;
  s << sets.size() << " values on GUI inputs from sample " << sets.front().clock << " (before open) to "
    << sets.back().clock;
  const GuiSet* last = nullptr;
  // The entries are in clock order, so the last match is the value most recently set. One set
  // exactly at the sample counts as before it.
  for (const auto& x : sets)
    if (around >= 0 && x.clock <= around) last = &x;
  if (last)
    s << "; the last before sample " << around << ": " << m.guiPin(last->pin).name << ": " << valueText(*last)
      << " at sample " << last->clock;
  return s.str();
}

// Every read and write of a GUI pin the GUI half made names a pin it
// declared; the host answers nothing for another. Returns the count.
size_t auditGuiPinAccess(const host::Instance& m, Findings& f) {
  size_t n = 0;
  for (const auto& call : m.calls().all()) {
    if (call.half != host::Half::Gui) continue;
    const char* what = call.opcode == HOST_GUI_GET_VALUE   ? "read the value of"
                       : call.opcode == HOST_GUI_SET_VALUE ? "wrote the value of"
                       : call.opcode == HOST_GUI_GET_TEXT  ? "read the text of"
                       : call.opcode == HOST_GUI_SET_TEXT  ? "wrote the text of"
                                                           : nullptr;
    if (!what) continue;
    ++n;
    if (call.index >= 0 && call.index < m.guiPinCount()) continue;
    std::ostringstream s;
    s << "the GUI half " << what << " GUI pin " << call.index << ", which it never declared (it declared "
      << m.guiPinCount() << "), at sample " << call.clock;
    f.fail(std::string("gui-undeclared:") + what, s.str()).sample(call.clock)
        .expected("a GUI pin from 0 to " + std::to_string(m.guiPinCount() - 1)).actual(call.index);
  }
  return n;
}

// The GUI pins two instances of one load and an instance of a second load
// declare, each name, direction and datatype valid. Returns the
// declarations as text, or nothing when the module has no GUI half.
std::optional<std::string> checkDeclarations(const CheckContext& context,
                                             const std::shared_ptr<host::PluginFile>& file, Findings& f) {
  host::Patch probe;
  host::Instance& a = probe.add(file, "a");
  if (!a.hasGui()) return std::nullopt;
  host::Instance& b = probe.add(file, "b");
  auto file2 = context.load();
  host::Patch other;
  host::Instance& c = other.add(file2, "c");
  const std::string declared = describeGuiPins(a);
  if (describeGuiPins(b) != declared)
    f.fail("gui-pins-instances", "two instances declare different GUI pins")
        .expected(declared).actual(describeGuiPins(b));
  if (describeGuiPins(c) != declared)
    f.fail("gui-pins-stable", "GUI pins differ between two loads").expected(declared).actual(describeGuiPins(c));
  for (int32_t i = 0; i < a.guiPinCount(); ++i) {
    const host::GuiPinInfo p = a.guiPin(i);
    const std::string where = "GUI pin " + std::to_string(i) + " \"" + p.name + "\"";
    if (p.name.empty()) f.fail("gui-label:" + std::to_string(i), where + ": no name").pin(i, p.name, true);
    if (p.direction != DR_IN && p.direction != DR_OUT)
      f.fail("gui-direction:" + std::to_string(i), where + ": unknown direction " + std::to_string(p.direction))
          .pin(i, p.name, true).expected("in (0) or out (1)").actual(p.direction);
    if (!validGuiDatatype(p.datatype))
      f.fail("gui-datatype:" + std::to_string(i),
             where + ": datatype " + std::to_string(p.datatype) + " (" + host::datatypeName(p.datatype) +
                 ") is not one a GUI pin can hold")
          .pin(i, p.name, true).expected("choice, text, bool, float or word").actual(p.datatype);
    for (int32_t j = 0; j < i; ++j) {
      if (p.name.empty() || a.guiPin(j).name != p.name) continue;
      // One name for an input and an output is the host's to show; two
      // of one direction cannot be told apart.
      const bool same_direction = a.guiPin(j).direction == p.direction;
      (same_direction ? f.fail("gui-duplicate:" + std::to_string(i),
                               where + ": the same name as GUI pin " + std::to_string(j) + ", both " +
                                   (p.direction == DR_OUT ? "outputs" : "inputs") + "; a patch cannot tell them apart")
                      : f.warn("gui-duplicate:" + std::to_string(i),
                               where + ": the same name as GUI pin " + std::to_string(j) + ", an " +
                                   (p.direction == DR_OUT ? "input" : "output")))
          .pin(i, p.name, true);
      break;
    }
  }
  return declared;
}

// The values set on the GUI inputs of two instances in one patch, and what
// the first instance's GUI half made of each.
struct GuiValueRun {
  const CheckContext& context;
  Findings& f;
  host::Patch& patch;
  host::Instance& a;
  host::Instance& b;
  const std::vector<GuiSet>& sets;
  std::string context_text;
};

// The GUI half must leave the value the host set on its input.
void auditReadback(const GuiValueRun& run, const GuiSet& s, const host::GuiPinInfo& info) {
  host::Instance& a = run.a;
  const bool same = s.is_float ? bitsOf(a.guiValueFloat(s.pin)) == bitsOf(s.f) : a.guiValueInt(s.pin) == s.i;
  if (same) return;
  const Value found = s.is_float ? Value::of(a.guiValueFloat(s.pin)) : Value::of(a.guiValueInt(s.pin));
  const Value wanted = s.name.empty() ? (s.is_float ? Value::of(s.f) : Value::of(s.i)) : Value::text_of(s.name);
  run.f.fail("gui-readback:" + std::to_string(s.pin),
             run.context_text + ": " + guiPinName(info, s.pin) + " set to " + valueText(s) + " at sample " +
                 std::to_string(s.clock) + " reads back " + found.str())
      .pin(s.pin, info.name, true).sample(s.clock).expected(wanted).actual(found).context(run.context_text)
      .stimulus(describeSchedule(a, run.sets, s.clock));
}

// The GUI outputs keep to their datatype after a value is set; float
// outputs stay finite while every input so far was.
void auditGuiOutputs(const GuiValueRun& run, const GuiSet& s, const host::GuiPinInfo& info, bool inputs_finite) {
  host::Instance& a = run.a;
  Findings& f = run.f;
  const std::string& context_text = run.context_text;
  for (int32_t o = 0; o < a.guiPinCount(); ++o) {
    const host::GuiPinInfo out = a.guiPin(o);
    if (out.direction != DR_OUT) continue;
    if (out.datatype == DT_BOOL) {
      const int32_t v = a.guiValueInt(o);
      if (v != 0 && v != 1)
        f.fail("gui-bool:" + std::to_string(o), context_text + ": " + guiPinName(out, o) + " holds " +
                                                    std::to_string(v) + " after " + info.name + " was set to " +
                                                    valueText(s) + " at sample " + std::to_string(s.clock))
            .pin(o, out.name, true).sample(s.clock).expected("0 or 1").actual(v).context(context_text)
            .stimulus(describeSchedule(a, run.sets, s.clock));
    } else if (out.datatype == DT_FLOAT && inputs_finite) {
      const float v = a.guiValueFloat(o);
      const int c = std::fpclassify(v);
      if (c != FP_NAN && c != FP_INFINITE && c != FP_SUBNORMAL) continue;
      const std::string text = context_text + ": " + guiPinName(out, o) + " holds " + Value::of(v).str() +
                               " for finite GUI inputs, at sample " + std::to_string(s.clock);
      const Allowance* allowed =
          run.context.options ? run.context.options->allowsNonFinite(run.context.module_name, out.name) : nullptr;
      FindingRef found = allowed ? f.warn("gui-nonfinite:" + std::to_string(o), text + " (allowed)")
                                 : f.fail("gui-nonfinite:" + std::to_string(o), text);
      if (allowed) found.allowedBy(allowed->source + " " + allowed->text());
      found.pin(o, out.name, true).sample(s.clock).expected("a finite, normal value").actual(v)
          .context(context_text).stimulus(describeSchedule(a, run.sets, s.clock));
    }
  }
}

// What setting the values has found so far.
struct GuiValuesSet {
  bool inputs_finite = true;
  size_t count = 0;
};

// Before the value is set on both instances.
void noteGuiSet(const GuiValueRun& run, const GuiSet& s, GuiValuesSet& state) {
  noteProgress(run.context_text + ": " + run.a.guiPin(s.pin).name + " = " + valueText(s) + " at sample " +
               std::to_string(s.clock));
  if (s.is_float && !std::isfinite(s.f)) state.inputs_finite = false;
}

// After it was set on both.
void auditGuiSet(const GuiValueRun& run, const GuiSet& s, GuiValuesSet& state) {
  const host::GuiPinInfo info = run.a.guiPin(s.pin);
  ++state.count;
  auditReadback(run, s, info);
  auditGuiOutputs(run, s, info, state.inputs_finite);
}

// Sets every scheduled value on both instances at its sample, those of
// sample 0 before open and the others through the patch's timeline, then
// runs a few blocks more. Returns how many were set.
size_t setGuiValues(const GuiValueRun& run) {
  host::Patch& patch = run.patch;
  GuiValuesSet state;
  size_t k = 0;
  for (; k < run.sets.size() && run.sets[k].clock == 0; ++k) {
    const GuiSet& s = run.sets[k];
    noteGuiSet(run, s, state);
    for (host::Instance* m : {&run.a, &run.b}) {
      if (s.is_float)
        m->setGuiValueFloat(s.pin, s.f);
      else
        m->setGuiValueInt(s.pin, s.i);
    }
    auditGuiSet(run, s, state);
  }
  patch.open();
  host::Timeline& timeline = patch.timeline();
  for (; k < run.sets.size(); ++k) {
    const GuiSet& s = run.sets[k];
    timeline.at(s.clock, [&run, &s, &state] { noteGuiSet(run, s, state); });
    for (host::Instance* m : {&run.a, &run.b}) {
      if (s.is_float)
        timeline.setGuiValue(*m, s.pin, s.f, s.clock);
      else
        timeline.setGuiValue(*m, s.pin, s.i, s.clock);
    }
    timeline.at(s.clock, [&run, &s, &state] { auditGuiSet(run, s, state); });
  }
  const uint32_t last = run.sets.empty() ? 0 : run.sets.back().clock;
  patch.run(last + 4 * kBlock - patch.clock());
  return state.count;
}

// Two instances, the same values at the same samples: the same GUI outputs.
void auditInstancesAgree(const GuiValueRun& run, const std::vector<int32_t>& channels_a,
                         const std::vector<int32_t>& channels_b) {
  host::Instance& a = run.a;
  for (int32_t o = 0; o < a.guiPinCount(); ++o) {
    if (a.guiPin(o).direction != DR_OUT || channels_a[o] < 0) continue;
    const auto& ra = run.patch.recorder().channel(channels_a[o]).all;
    const auto& rb = run.patch.recorder().channel(channels_b[o]).all;
    const long at = firstDifference(ra, rb);
    if (at < 0) continue;
    const std::string name = a.guiPin(o).name;
    run.f.warn("gui-differs:" + std::to_string(o),
               run.context_text + ": two instances given the same GUI values differ on " +
                   guiPinName(a.guiPin(o), o) + " from sample " + std::to_string(at))
        .pin(o, name, true).sample(at).expected(ra[at]).actual(rb[at]).context(run.context_text)
        .stimulus(run.sets.empty() ? std::string() : describeSchedule(a, run.sets, at));
  }
}

// What the DSP half sent the GUI half keeps to the host's bounds. Returns
// how many messages the host passed on.
size_t auditDspMessages(const host::Instance& a, Findings& f) {
  const auto messages = a.calls().withOpcode(HOST_SEND_TO_GUI, host::Half::Dsp);
  size_t delivered = 0;
  for (const auto& m : messages) {
    if (m.ptr && m.index > 0 && m.index <= kMaxMessage) {
      ++delivered;
      continue;
    }
    std::ostringstream s;
    s << "the DSP half sent a message of " << m.index << " bytes" << (m.ptr ? "" : " from a null address")
      << " at sample " << m.clock << "; the host passes on 1 to " << kMaxMessage << " bytes from a real address";
    f.fail("gui-message", s.str()).sample(m.clock).expected("1 to 65536 bytes, non-null")
        .actual(std::to_string(m.index) + " bytes" + (m.ptr ? "" : ", null"));
  }
  if (!messages.empty() && delivered)
    f.note(std::to_string(delivered) + " message(s) from the DSP half reached the GUI half, the first at sample " +
           std::to_string(messages.front().clock) + " (" + std::to_string(messages.front().index) + " bytes)");
  return delivered;
}

// Hostile messages, as if from a DSP half of another version: survived,
// and the GUI inputs left as the host set them. Returns how many were sent.
int sendHostileMessages(const CheckContext& context, host::Patch& patch, host::Instance& a, Findings& f) {
  const Plan& plan = context.plan;
  int hostile_messages = 0;
  Random random(derive(context.seed, "gui-messages"));
  std::vector<std::pair<std::string, std::vector<char>>> kinds;
  const int kinds_wanted = plan.gui_hostile_messages;
  if (kinds_wanted > 0) kinds.push_back({"a message of one zero byte", std::vector<char>(1, 0)});
  if (kinds_wanted > 1) kinds.push_back({"a message of one random byte", {static_cast<char>(random.next())}});
  if (kinds_wanted > 2) {
    std::vector<char> bytes(16);
    for (auto& c : bytes) c = static_cast<char>(random.next());
    kinds.push_back({"a message of 16 random bytes", bytes});
  }
  if (kinds_wanted > 3) {
    std::vector<char> bytes(kMaxMessage);
    for (auto& c : bytes) c = static_cast<char>(random.next());
    kinds.push_back({"a message of 64 KiB of random bytes", bytes});
  }
  for (int k = 0; k < plan.gui_random_messages; ++k) {
    std::vector<char> bytes(1 + static_cast<size_t>(random.below(512)));
    for (auto& c : bytes) c = static_cast<char>(random.next());
    kinds.push_back({"random message " + std::to_string(k + 1) + " (" + std::to_string(bytes.size()) + " bytes)", bytes});
  }
  std::vector<uint32_t> inputs_before;
  for (int32_t i = 0; i < a.guiPinCount(); ++i) inputs_before.push_back(static_cast<uint32_t>(a.guiValueInt(i)));
  for (auto& [name, bytes] : kinds) {
    noteProgress("hostile messages to the GUI half: " + name + " at sample " + std::to_string(patch.clock()));
    a.guiDispatch(GUI_MESSAGE, static_cast<int32_t>(bytes.size()), 0, bytes.data());
    ++hostile_messages;
    patch.run(kBlock);
  }
  for (int32_t i = 0; i < a.guiPinCount(); ++i) {
    const host::GuiPinInfo p = a.guiPin(i);
    if (p.direction != DR_IN || static_cast<uint32_t>(a.guiValueInt(i)) == inputs_before[i]) continue;
    f.fail("gui-message-input:" + std::to_string(i),
           "hostile messages to the GUI half changed " + guiPinName(p, i) + ", which only the host sets")
        .pin(i, p.name, true).expected(Value::of(static_cast<double>(static_cast<int32_t>(inputs_before[i]))))
        .actual(a.guiValueInt(i));
  }
  return hostile_messages;
}

}  // namespace

CheckResult checkGui(const CheckContext& context) {
  auto file = context.load();
  auto skipped = [](const std::string& why) {
    CheckResult r;
    r.name = "gui";
    r.status = Status::Skipped;
    r.message = why;
    return r;
  };
  if (file->interface() != host::Interface::First) return skipped("not run: the second interface has no GUI half");
  Findings f;
  const Plan& plan = context.plan;

  noteProgress("GUI pin declarations of two instances and two loads");
  const std::optional<std::string> declarations = checkDeclarations(context, file, f);
  if (!declarations) return skipped("not run: the module has no GUI half");
  const std::string& declared = *declarations;

  // Values: two instances in one patch, the same values at the same samples,
  // every GUI pin recorded.
  noteProgress("values set on the GUI inputs of two instances");
  host::Patch patch(44100.0f, kBlock);
  patch.logCalls();
  host::Instance& a = patch.add(file, "instance 1");
  host::Instance& b = patch.add(file, "instance 2");
  if (describeGuiPins(a) != declared || describeGuiPins(b) != declared) {
    f.fail("gui-pins-instances", "instances of a second patch declare other GUI pins than the first's")
        .expected(declared).actual(describeGuiPins(a) != declared ? describeGuiPins(a) : describeGuiPins(b));
    return f.result("gui", "");
  }
  const int32_t gui_pins = a.guiPinCount();
  std::vector<int32_t> channels_a, channels_b;
  for (int32_t i = 0; i < a.guiPinCount(); ++i) {
    if (!validGuiDatatype(a.guiPin(i).datatype) || a.guiPin(i).datatype == DT_STRING) {
      channels_a.push_back(-1), channels_b.push_back(-1);
      continue;
    }
    channels_a.push_back(patch.recorder().add(a, i, true, true));
    channels_b.push_back(patch.recorder().add(b, i, true, true));
  }
  const std::vector<GuiSet> sets = schedule(a, plan, derive(context.seed, "gui"));
  const GuiValueRun run{context, f, patch, a, b, sets, "GUI values in turn, block " + std::to_string(kBlock)};
  const size_t set_count = setGuiValues(run);
  auditInstancesAgree(run, channels_a, channels_b);

  const size_t delivered = auditDspMessages(a, f);
  const int hostile_messages = sendHostileMessages(context, patch, a, f);
  const size_t accesses = auditGuiPinAccess(a, f) + auditGuiPinAccess(b, f);

  std::ostringstream ok;
  if (gui_pins == 0)
    ok << "GUI half without GUI pins";
  else
    ok << gui_pins << " GUI pins declared alike by every instance and load, " << set_count
       << " values set and read back, outputs agreeing on two instances";
  ok << "; " << (delivered ? std::to_string(delivered) : std::string("no")) << " message(s) from the DSP half";
  if (hostile_messages) ok << ", " << hostile_messages << " hostile messages survived";
  ok << "; " << accesses << " GUI pin reads and writes, all of declared pins";
  return f.result("gui", ok.str());
}

}  // namespace validate
