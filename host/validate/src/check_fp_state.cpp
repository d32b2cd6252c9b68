// Floating-point state: the x87 control word and MXCSR are the same after
// every call into the module as before it: the exports, each dispatcher
// call, the process routine, the event entry and the GUI half's entries. A
// module may change the state inside a call (rounding, flush-to-zero) but
// must give the host back the state it was called with.
#include <sstream>

#include "checks.h"
#include "fp_watch.h"
#include "host/callback_router.h"
#include "host/sem_instance.h"
#include "plugin_interface/first_interface.h"
#include "plugin_interface/first_interface_gui.h"
#include "plugin_interface/second_interface.h"
#include "watchdog.h"

namespace validate {
namespace {

// In blocks of 64 these cover 768 samples, the length checkFpState gives randomScenario; in blocks
// of 7 they cover 84.
constexpr int kBlocks = 12;

// Reports what the calls of a step left changed, once per step and half.
class Steps {
 public:
  explicit Steps(Findings& f) : m_f(f) {}
  // The name also goes to fp_watch, and collect() reads it back as left.step, so begin() must come
  // before the calls it is to name.
  void begin(const std::string& step) {
    m_step = step;
    fp_watch::setStep(step);
  }
  // Calls the validator makes itself, outside the host's calls into a half.
  template <typename F>
  auto direct(const std::string& step, F call) {
    // The two state reads sit right around the call, so that only what the call itself changed is
    // compared. The call is counted whether or not it left a difference.
    begin(step);
    const FpState before = readFpState();
    auto result = call();
    const FpState after = readFpState();
    ++m_direct;
    if (after != before) {
      report(step, "", "the call", before, after);
      // Without this, the next call would start from the changed state, and one module call would
      // colour everything measured after it.
      loadFpState(before);
    }
    return result;
  }
  // Turns the differences fp_watch kept into findings. The caller passes the render's block size
  // and stimulus as where, so it must collect before another render begins or they would carry the
  // wrong one.
  void collect(const std::string& where = "") {
    for (const auto& left : fp_watch::take())
      report(left.step, where, left.half == host::Half::Gui ? "a call into the GUI half" : "a call into the DSP half",
             left.before, left.after);
  }
  uint64_t direct() const { return m_direct; }

 private:
  // One finding per step and half, whatever the render.
  void report(const std::string& step, const std::string& where, const std::string& what, const FpState& before,
              const FpState& after) {
    // The key leaves out where: the process routine of the DSP half has the same key at block 64
    // and at block 7, while the message still tells which render it was.
    m_f.fail("left:" + step + what, step + where + ": " + what +
                                         " left the floating-point control state changed: " +
                                         describeFpChange(before, after))
        .context(step + where)
        .expected("the state it was called with")
        .actual(describeFpChange(before, after));
  }
  // Held by reference, so the Findings must outlive this object; checkFpState declares it first.
  Findings& m_f;
  std::string m_step;
  uint64_t m_direct = 0;
};

// The exports and the dispatcher calls that need no open, on records the
// validator makes itself, each compared on its own.
void exportsAlone(const host::PluginFile& file, Steps& steps) {
  // The first interface makes its DSP and GUI halves by separate makeModule calls, each tried here
  // even if the other gives null. The second hands over one record from main.
  if (file.interface() == host::Interface::First) {
    ModuleProperties properties{};
    steps.direct("getModuleProperties", [&] { return file.getModuleProperties(0, &properties); });
    auto* dsp = static_cast<SEM_MODULE*>(
        steps.direct("makeModule (DSP half)", [&] { return file.makeModule(0, 1, &host::hostCallback, 0); }));
    if (dsp) {
      const host::HalfLink alone{dsp, nullptr, host::Half::Dsp};
      // Registered before the record's first dispatcher call and unregistered after its last,
      // because the module holds hostCallback and may call it from inside any of them.
      host::registerHalf(alone);
      steps.direct("DISP_SET_SAMPLE_RATE",
                   [&] { return dsp->dispatcher(dsp, DISP_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f); });
      steps.direct("DISP_SET_BLOCK_SIZE", [&] { return dsp->dispatcher(dsp, DISP_SET_BLOCK_SIZE, 0, 96, nullptr, 0.0f); });
      // Runs until the dispatcher returns 0; the bound ends the loop for a module that never does.
      // The refusing call is compared too, so three pins make four calls.
      for (int32_t i = 0; i < 64; ++i) {
        // Zeroed anew for every index, so that nothing of the previous pin is left in it.
        SEPinProperties p{};
        if (!steps.direct("DISP_GET_PIN_PROPERTIES",
                          [&] { return dsp->dispatcher(dsp, DISP_GET_PIN_PROPERTIES, i, 0, &p, 0.0f); }))
          break;
      }
      steps.direct("DISP_CLOSE of an instance never opened",
                   [&] { return dsp->dispatcher(dsp, DISP_CLOSE, 0, 0, nullptr, 0.0f); });
      host::unregisterHalf(alone);
    }
    auto* gui = static_cast<SEGUI_MODULE*>(
        steps.direct("makeModule (GUI half)", [&] { return file.makeModule(0, 2, &host::hostCallback, 0); }));
    if (gui) {
      const host::HalfLink alone{gui, nullptr, host::Half::Gui};
      host::registerHalf(alone);
      steps.direct("GUI_INITIALISE", [&] { return gui->dispatcher(gui, GUI_INITIALISE, 0, 0, nullptr, 0.0f); });
      steps.direct("GUI_CLOSE", [&] { return gui->dispatcher(gui, GUI_CLOSE, 0, 0, nullptr, 0.0f); });
      host::unregisterHalf(alone);
    }
  } else {
    auto* record =
        static_cast<SEP_MODULE*>(steps.direct("main", [&] { return file.main(&host::hostCallback); }));
    if (!record) return;
    // The single record is registered as a DSP half, and no GUI calls are made in this branch.
    const host::HalfLink alone{record, nullptr, host::Half::Dsp};
    host::registerHalf(alone);
    ModuleProperties properties{};
    // Here the properties come through the dispatcher instead of an export. The opcodes must be
    // the sep:: ones, since the first interface has constants of the same names.
    steps.direct("DISP_GET_MODULE_PROPERTIES",
                 [&] { return record->dispatcher(record, sep::DISP_GET_MODULE_PROPERTIES, 0, 0, &properties, 0.0f); });
    steps.direct("DISP_SET_SAMPLE_RATE",
                 [&] { return record->dispatcher(record, sep::DISP_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f); });
    steps.direct("DISP_SET_BLOCK_SIZE",
                 [&] { return record->dispatcher(record, sep::DISP_SET_BLOCK_SIZE, 0, 96, nullptr, 0.0f); });
    for (int32_t i = 0; i < 64; ++i) {
      SEPinProperties p{};
      if (!steps.direct("DISP_GET_PIN_PROPERTIES",
                        [&] { return record->dispatcher(record, sep::DISP_GET_PIN_PROPERTIES, i, 0, &p, 0.0f); }))
        break;
    }
    steps.direct("DISP_CLOSE of an instance never opened",
                 [&] { return record->dispatcher(record, sep::DISP_CLOSE, 0, 0, nullptr, 0.0f); });
    host::unregisterHalf(alone);
  }
}

// One render driven entry by entry, each named in what it finds.
void render(const CheckContext& context, const std::shared_ptr<host::PluginFile>& file, const Scenario& s,
            int32_t block, Findings& f, Steps& steps) {
  std::ostringstream where;
  where << " (block " << block << ", " << s.name << ")";
  noteProgress("block " + std::to_string(block) + ", " + s.name);
  // Named before the Rig is built, because its constructor already calls into the module.
  steps.begin("creating an instance: DISP_GET_PIN_PROPERTIES, GUI_INITIALISE");
  Rig rig(file, 44100.0f, block, 1, f, context.rigOptions());
  rig.setStimulus(s);
  host::Instance& m = rig.at(0);
  rig.applyInitialAll(s);
  steps.collect(where.str());
  steps.begin("the open: DISP_SET_SAMPLE_RATE, DISP_SET_BLOCK_SIZE, DISP_OPEN");
  rig.open();
  steps.collect(where.str());
  steps.begin("the first blocks: the host's status events and the process routine");
  // These blocks run before the stimulus's changes are queued, so that what the start leaves
  // changed is reported under its own step.
  rig.run(2 * static_cast<uint64_t>(block));
  steps.collect(where.str());
  rig.applyChangesAll(s);
  for (int b = 0; b < kBlocks; ++b) {
    // Chosen afresh before each block: once no events are pending, a difference belongs to the
    // process routine alone.
    steps.begin(m.hasPendingEvents() ? "a block with the stimulus's changes: the event entry and the process routine"
                                     : "the process routine");
    rig.runBlock(block);
  }
  steps.collect(where.str());
  const bool first = m.interface() == host::Interface::First;
  // Seeded by block size and not by variant, so renders with the same block size start from the
  // same random sequence.
  Random random(derive(context.seed, "fpstate-events", static_cast<uint64_t>(block)));
  for (int32_t pin : inputPins(rig.pins())) {
    const auto& info = rig.pins()[pin];
    if (info.datatype == DT_STRING) continue;
    steps.begin(first ? "the event entry (EV_PIN_CHANGE for \"" + info.label + "\")"
                      : "DISP_POST_EVENT (EV_PIN_CHANGE for \"" + info.label + "\")");
    m.sendEventNow(EV_PIN_CHANGE, random.chance(0.5) ? PS_STREAMING : PS_CHANGED_ONCE, 0, pin);
    // A new step between the event and the block keeps apart what the event entry left changed and
    // what the process routine did.
    steps.begin("the process routine, after an event");
    rig.runBlock(block);
  }
  if (first) {
    steps.begin("DISP_RESYNC");
    m.dispatch(DISP_RESYNC, 1);
  } else {
    steps.begin("DISP_RESYNC");
    m.dispatch(sep::DISP_RESYNC);
    steps.begin("DISP_EVENTS_IDLE");
    m.dispatch(sep::DISP_EVENTS_IDLE);
  }
  for (int32_t i = 0; i < m.guiPinCount(); ++i) {
    const host::GuiPinInfo p = m.guiPin(i);
    // Only inputs are set from the host's side, and text pins are passed over. Without GUI pins
    // the loop does nothing.
    if (p.direction != DR_IN || p.datatype == DT_STRING) continue;
    steps.begin("GUI_PIN_VALUE_CHANGED (GUI pin " + std::to_string(i) + " \"" + p.name + "\")");
    if (p.datatype == DT_FLOAT)
      m.setGuiValueFloat(i, static_cast<float>(random.uniform(-1.0, 1.0)));
    else
      m.setGuiValueInt(i, random.below(4));
  }
  steps.begin("the process routine");
  rig.run(2 * static_cast<uint64_t>(block));
  steps.collect(where.str());
  // Both halves are closed by hand, each under its own step, so that the collect below can still
  // report them with this render's settings.
  steps.begin("GUI_CLOSE");
  m.closeGui();
  steps.begin("DISP_CLOSE");
  m.closeDsp();
  steps.collect(where.str());
}

}  // namespace

CheckResult checkFpState(const CheckContext& context) {
  Findings f;
  Steps steps(f);
  auto file = context.load();
  // Taken before any module call and loaded again at the end, so that the checks that follow start
  // from the host's own state.
  const FpState host_state = readFpState();
  // Watching starts before the exports are tried, so that the instance pinsOf makes is covered as
  // well.
  fp_watch::start();
  noteProgress("the exports and the calls before open");
  exportsAlone(*file, steps);
  steps.collect();
  const std::vector<host::PinInfo> pins = pinsOf(file);
  steps.collect(" (an instance made to list the pins)");
  const int stimuli = context.plan.fpstate_stimuli;
  // The two extra variants are the extreme settings. With 4 stimuli, 0 to 3 are random, 4 has
  // choices at their last item and switches on, and 5 has first items and switches off.
  for (int variant = 0; variant < stimuli + 2; ++variant) {
    Scenario s;
    if (variant < stimuli) {
      s = randomScenario(pins, derive(context.seed, "fpstate", variant), kBlocks * 64, 6);
      s.name += drawName(variant, stimuli);
    } else {
      s = extremeSettings(pins, quietScenario(pins, derive(context.seed, "fpstate", variant)), variant == stimuli);
    }
    // Even variants run in blocks of 64, odd ones in blocks of 7.
    render(context, file, s, variant % 2 ? 7 : 64, f, steps);
  }
  fp_watch::stop();
  loadFpState(host_state);
  std::ostringstream counted;
  // The sum joins two separate counts: calls compared by fp_watch and those Steps::direct compared
  // itself.
  counted << "the floating-point control state unchanged after " << fp_watch::compared() + steps.direct()
          << " calls into the module (" << steps.direct() << " of them exports and calls before open)";
  // If the watch saw no call, an empty list of differences proves nothing, so this is a failure
  // even when direct calls were compared.
  if (fp_watch::compared() == 0)
    f.fail("nothing", "no call into the module was compared").expected("calls compared").actual(0);
  return f.result("fpstate", counted.str());
}

}  // namespace validate
