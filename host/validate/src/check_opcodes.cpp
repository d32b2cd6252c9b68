// The interface's edges: every dispatcher opcode the module's interface does
// not define, on the DSP half and on the GUI half, answered 0 without a
// crash, with a null and with a non-null pointer, before and after open;
// the pin query for pins that are not there answered 0; the module still
// runs afterwards.
#include <climits>
#include <cstring>
#include <sstream>

#include "checks.h"
#include "host/patch.h"
#include "plugin_interface/first_interface.h"
#include "watchdog.h"

namespace validate {
namespace {

constexpr int32_t kBlock = 64;

// The opcodes from the first one a dispatcher leaves undefined to 63, and
// values far outside.
std::vector<int32_t> undefinedOpcodes(int32_t first_undefined) {
  std::vector<int32_t> out;
  for (int32_t op = first_undefined; op < 64; ++op) out.push_back(op);
  for (int32_t op : {100, 255, 256, 1000, 65535, 65536, INT_MAX, -1, -2, -100, INT_MIN}) out.push_back(op);
  return out;
}

struct Probe {
  host::Instance& instance;
  Findings& f;
  const char* half;  // "DSP" or "GUI"
  bool gui;
  int calls = 0;
};

void probeOpcodes(Probe& p, const std::vector<int32_t>& opcodes, const std::string& when) {
  alignas(8) unsigned char scratch[4096];
  for (int32_t op : opcodes) {
    for (bool null_pointer : {true, false}) {
      std::memset(scratch, 0, sizeof scratch);
      void* ptr = null_pointer ? nullptr : scratch;
      std::ostringstream what;
      what << "opcode " << op << " on the " << p.half << " dispatcher with " << (null_pointer ? "a null" : "a non-null")
           << " pointer, " << when;
      noteProgress(what.str());
      const int32_t index = null_pointer ? 0 : 7, value = null_pointer ? 0 : 3;
      const int32_t answer = p.gui ? p.instance.guiDispatch(op, index, value, ptr, 0.0f)
                                   : p.instance.dispatch(op, index, value, ptr, 0.0f);
      ++p.calls;
      if (answer != 0)
        p.f.fail(std::string("opcode-answer:") + p.half, what.str() + ", which the interface does not define, answered " +
                                                          std::to_string(answer))
            .expected(0).actual(answer);
    }
  }
}

void probePinQueries(Probe& p, int32_t pins, const std::string& when) {
  SEPinProperties record;
  for (int32_t index : {pins, pins + 1, 1000, INT_MAX, -1, -2, INT_MIN}) {
    std::memset(&record, 0, sizeof record);
    std::ostringstream what;
    what << "DISP_GET_PIN_PROPERTIES for pin " << index << " of " << pins << ", " << when;
    noteProgress(what.str());
    const int32_t answer = p.instance.dispatch(DISP_GET_PIN_PROPERTIES, index, 0, &record, 0.0f);
    ++p.calls;
    if (answer != 0)
      p.f.fail("pin-query", what.str() + ", a pin that is not there, answered " + std::to_string(answer))
          .expected(0).actual(answer);
  }
}

}  // namespace

CheckResult checkOpcodes(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  const bool first = file->interface() == host::Interface::First;
  // First interface: 14 and above (DSP), 13 and above (GUI); second: 12 and above.
  const auto dsp_opcodes = undefinedOpcodes(first ? 14 : 12);
  const auto gui_opcodes = undefinedOpcodes(13);
  host::Patch patch(44100.0f, kBlock);
  host::Instance& m = patch.add(file, "instance 1");
  const int32_t pins = static_cast<int32_t>(m.pins().size());
  Probe dsp{m, f, "DSP", false};
  Probe gui{m, f, "GUI", true};
  for (const char* when : {"before open", "after open"}) {
    if (std::strcmp(when, "after open") == 0) {
      noteProgress("opening after the undefined opcodes");
      patch.open();
      patch.runBlock(kBlock);
    }
    probeOpcodes(dsp, dsp_opcodes, when);
    probePinQueries(dsp, pins, when);
    if (m.hasGui()) probeOpcodes(gui, gui_opcodes, when);
  }
  noteProgress("processing after the undefined opcodes");
  patch.runBlock(kBlock);
  patch.runBlock(kBlock);
  std::ostringstream ok;
  ok << dsp.calls << " calls of undefined opcodes and missing pins on the DSP dispatcher";
  if (gui.calls) ok << " and " << gui.calls << " on the GUI dispatcher";
  ok << " answered 0, before and after open, with null and non-null pointers";
  return f.result("opcodes", ok.str());
}

}  // namespace validate
