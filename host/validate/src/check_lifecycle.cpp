// 2. Lifecycle: create, open, process and close many times, with the file
// kept loaded (warm) and loaded afresh each time (cold); instances closed
// without an open; two hundred alive at once; GUI halves beside DSP halves.
#include <sstream>

#include "checks.h"
#include "host/callback_router.h"
#include "host/sem_instance.h"
#include "watchdog.h"

namespace validate {
namespace {

// One instance's whole life: pins get their first values before open, then 256 samples run. No
// close is called here; the rig's end of scope finishes the cycle. The number k runs on from warm
// to cold cycles, so it picks the label and also seeds the stimulus: each cycle gets its own
// derived seed, the same again for the same context seed. With 10 warm cycles, k = 10 is labelled
// "cycle 11 (cold)".
void cycle(const std::shared_ptr<host::PluginFile>& file, const CheckContext& context, int k,
           Findings& f) {
  Rig rig(file, 44100.0f, 64, 1, f, context.rigOptions());
  rig.setContext("cycle " + std::to_string(k + 1) + (k < context.plan.warm_cycles ? " (warm)" : " (cold)"));
  rig.applyInitialAll(randomScenario(rig.pins(), derive(context.seed, "lifecycle", k), 256, 0));
  rig.open();
  rig.run(256);
}

void runCycles(const CheckContext& context, Findings& f) {
  noteProgress("warm cycles: create, open, process, close with the file loaded");
  {
    // Held across the whole loop so that the warm cycles share one load; the block ends this
    // reference before the cold cycles begin.
    auto file = context.load();
    for (int k = 0; k < context.plan.warm_cycles; ++k) cycle(file, context, k, f);
  }
  noteProgress("cold cycles: the file loaded afresh for each instance");
  // The temporary from load() lives until the call returns, so the file outlasts the rig inside
  // cycle.
  for (int k = 0; k < context.plan.cold_cycles; ++k)
    cycle(context.load(), context, context.plan.warm_cycles + k, f);
}

// Each round uses a new patch that is never opened, so the module must answer from what it set up
// at creation.
void checkPropertiesBeforeOpen(const std::shared_ptr<host::PluginFile>& file, Findings& f) {
  noteProgress("properties asked before open, then closed without an open");
  for (int k = 0; k < 4; ++k) {
    host::Patch patch;
    host::Instance& m = patch.add(file);
    if (m.interface() != host::Interface::First) continue;
    m.dispatch(DISP_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f);
    m.dispatch(DISP_SET_BLOCK_SIZE, 0, 100);
    for (size_t i = 0; i < m.pins().size(); ++i) {
      SEPinProperties p{};
      // Asked by the pin's own property_index, not its position i, and into a freshly zeroed
      // struct, so no answer carries over from the pin before.
      const int32_t answered = m.dispatch(DISP_GET_PIN_PROPERTIES, static_cast<int32_t>(m.pins()[i].property_index), 0, &p);
      if (answered != 1)
        f.fail("props-before-open", "DISP_GET_PIN_PROPERTIES before open did not answer 1 for pin " + std::to_string(i))
            .pin(static_cast<int32_t>(i), m.pins()[i].label).expected(1).actual(answered);
    }
    const int32_t closed = m.dispatch(DISP_CLOSE);
    if (closed != 1)
      f.fail("close-result", "DISP_CLOSE answered " + std::to_string(closed) + ", not 1").expected(1).actual(closed);
  }
}

// Three rounds end the halves in different orders: the GUI half first, the DSP half first, then
// neither by hand, which leaves both to the patch.
void checkGuiBesideDsp(const std::shared_ptr<host::PluginFile>& file, Findings& f) {
  noteProgress("GUI half created and closed beside the DSP half");
  for (int k = 0; k < 3; ++k) {
    host::Patch patch(44100.0f, 32);
    host::Instance& m = patch.add(file);
    if (!m.hasGui()) break;
    patch.open();
    patch.run(64);
    if (k == 0) {
      const int32_t closed = m.guiDispatch(GUI_CLOSE);
      if (closed != 1)
        f.fail("gui-close", "GUI_CLOSE answered " + std::to_string(closed) + ", not 1").expected(1).actual(closed);
      patch.run(64);  // the DSP half runs on alone
    } else if (k == 1) {
      m.closeDsp();
      m.guiDispatch(GUI_INITIALISE, 1);  // the GUI half outlives the DSP half
    }
  }
}

void checkGuiHalvesAlone(const std::shared_ptr<host::PluginFile>& file, Findings& f) {
  int made = 0;
  for (int k = 0; k < 50 && file->interface() == host::Interface::First; ++k) {
    auto* gui = static_cast<SEGUI_MODULE*>(file->makeModule(0, 2, &host::hostCallback, 0));
    if (!gui) break;
    ++made;
    // A half that declares GUI pins asks the host at initialise: answer it
    // as a host that holds no values.
    const host::HalfLink alone{gui, nullptr, host::Half::Gui};
    // The link must be registered before the first dispatch and stay so through GUI_CLOSE, as the
    // half may call the host from either. It is removed before the answer is judged, so the early
    // break leaves no entry behind.
    host::registerHalf(alone);
    gui->dispatcher(gui, GUI_INITIALISE, 0, 0, nullptr, 0.0f);
    const int32_t closed = gui->dispatcher(gui, GUI_CLOSE, 0, 0, nullptr, 0.0f);
    host::unregisterHalf(alone);
    if (closed != 1) {
      f.fail("gui-close", "GUI_CLOSE of a GUI half made alone did not answer 1").expected(1).actual(closed);
      break;
    }
  }
  if (made) f.note(std::to_string(made) + " GUI halves made and closed alone");
}

// Takes no Findings: coming through the run is the test. All instances exist before the first one
// gets a value or the patch opens.
void runCrowd(const std::shared_ptr<host::PluginFile>& file, const CheckContext& context) {
  noteProgress(std::to_string(context.plan.crowd) + " instances alive at once");
  host::Patch patch(44100.0f, 64);
  std::vector<host::Instance*> crowd;
  for (int k = 0; k < context.plan.crowd; ++k) crowd.push_back(&patch.add(file, "i" + std::to_string(k)));
  Random random(derive(context.seed, "crowd"));
  for (auto* m : crowd) {
    for (const auto& c : randomScenario(m->pins(), random.next(), 128, 0).initial)
      applyChange(*m, c, true);
  }
  patch.open();
  patch.run(128);
}

}  // namespace

CheckResult checkLifecycle(const CheckContext& context) {
  Findings f;
  // The counter may already stand above zero, so only the difference counts: 3 before and 5 after
  // reports 2.
  const unsigned long stray_before = host::strayCallbacks();
  runCycles(context, f);
  auto file = context.load();
  checkPropertiesBeforeOpen(file, f);
  checkGuiBesideDsp(file, f);
  checkGuiHalvesAlone(file, f);
  runCrowd(file, context);
  const unsigned long stray = host::strayCallbacks() - stray_before;
  if (stray)
    f.fail("stray", std::to_string(stray) + " host callbacks came with a record address the host never handed out")
        .expected(0).actual(static_cast<double>(stray));
  std::ostringstream ok;
  ok << context.plan.warm_cycles << " warm and " << context.plan.cold_cycles << " cold cycles, " << context.plan.crowd
     << " instances at once";
  return f.result("lifecycle", ok.str());
}

}  // namespace validate
