// 1. Load and describe: exports, answers to bad indexes and half types, the
// same description across loads and instances, and pins that parse.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "checks.h"
#include "host/describe.h"
#include "host/patch.h"
#include "host/pin_info.h"
#include "host/sem_instance.h"
#include "pin_table.h"
#include "watchdog.h"

namespace validate {
namespace {

// Accepts text only if the whole of it is one number: strtol or strtod leaves end at the first
// character it did not use, and nothing but blanks may follow. "3 " passes and "3x" fails. With
// integer set, "0.5" fails too, because strtol stops at the point.
bool parsesAsNumber(const std::string& text, bool integer) {
  if (text.empty()) return false;
  char* end = nullptr;
  // The C functions set errno on overflow but never clear it, so a value left by an earlier call
  // would make a good number fail.
  errno = 0;
  if (integer)
    std::strtol(text.c_str(), &end, 10);
  else
    std::strtod(text.c_str(), &end);
  while (end && *end == ' ') ++end;
  return end && *end == '\0' && errno == 0;
}

// Findings about one pin: each carries the pin's index and label.
class PinFindings {
 public:
  // Keeps references only, so the Findings and the pin must outlive this object; checkPin builds
  // it on its stack for the length of one call.
  PinFindings(Findings& f, const host::PinInfo& pin) : m_f(f), m_pin(pin) {}
  // Hands back the FindingRef with the pin already attached, so a caller can go on chaining
  // expected() and actual().
  FindingRef fail(const std::string& key, const std::string& text) {
    return m_f.fail(key, text).pin(m_pin.index, m_pin.label);
  }
  FindingRef warn(const std::string& key, const std::string& text) {
    return m_f.warn(key, text).pin(m_pin.index, m_pin.label);
  }

 private:
  Findings& m_f;
  const host::PinInfo& m_pin;
};

// Checks the list text in two passes: first the raw items between commas, for their spelling, then
// the items host::parseChoiceList makes of them, for their values. The where text is part of each
// key, which keeps the findings of different pins apart.
void checkList(const host::PinInfo& pin, const std::string& where, PinFindings& f) {
  if (!pin.has_list || pin.list_text.empty()) {
    // An output's value goes to the list input it drives; only an input
    // needs items of its own to choose from.
    if (pin.direction == DR_IN) f.fail("list-missing:" + where, where + ": a choice input without an item list");
    return;
  }
  // Every item but the first may carry "N=" too; a number before "=" must parse.
  size_t start = 0;
  int position = 0;
  for (;;) {
    size_t comma = pin.list_text.find(',', start);
    // Without a further comma the length is npos and the item is the rest of the text. After a
    // trailing comma start equals the text's size, which substr allows, so the last item comes out
    // empty and is reported below.
    const std::string item = pin.list_text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t equals = item.find('=');
    if (equals != std::string::npos && !parsesAsNumber(item.substr(0, equals), true))
      f.warn("list-number:" + where, where + ": item " + std::to_string(position) + " \"" + item +
                                         "\" has \"=\" without a number before it");
    // Catches both "Sine,,Saw", whose item 1 is empty, and "2=", which has a number but nothing
    // after it. Positions count from 0.
    if (item.empty() || (equals != std::string::npos && equals + 1 == item.size()))
      f.warn("list-empty-item:" + where, where + ": item " + std::to_string(position) + " of \"" +
                                            pin.list_text + "\" has no label");
    ++position;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const auto items = host::parseChoiceList(pin.list_text);
  // Starting j after i compares each pair once and no item with itself; three items with one value
  // make three warn calls under the same key.
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = i + 1; j < items.size(); ++j)
      if (items[i].value == items[j].value)
        f.warn("list-duplicate:" + where, where + ": items \"" + items[i].label + "\" and \"" +
                                             items[j].label + "\" share the value " +
                                             std::to_string(items[i].value));
  for (const auto& item : items)
    if (item.value < -32768 || item.value > 32767)
      f.fail("list-range:" + where, where + ": item \"" + item.label + "\" has value " +
                                        std::to_string(item.value) + ", outside 16 bits");
}

// Runs the checks that need only the pin's description. They are independent and add up, except
// that an unknown datatype ends the function early and a pin without a default to parse leaves
// before the last step.
void checkPin(const host::PinInfo& pin, Findings& all) {
  PinFindings f(all, pin);
  const std::string where = "pin " + std::to_string(pin.index) + " \"" + pin.label + "\"";
  if (pin.label.empty()) f.fail("label:" + where, where + ": no label");
  if (pin.direction != DR_IN && pin.direction != DR_OUT)
    f.fail("direction:" + where, where + ": unknown direction " + std::to_string(pin.direction))
        .expected("in (0) or out (1)").actual(pin.direction);
  const int32_t dt = pin.datatype;
  if (dt != DT_CHOICE && dt != DT_STRING && dt != DT_BOOL && dt != DT_FSAMPLE && dt != DT_FLOAT &&
      dt != DT_WORD) {
    // The return after this finding matters: the flag, list and default checks below all choose by
    // datatype and would have nothing to go by.
    f.fail("datatype:" + where, where + ": unknown datatype " + std::to_string(dt) +
                                     ", which neither interface defines: a host cannot load the module")
        .expected("choice 0, text 1, bool 4, samples 5, float 6 or word 8").actual(dt);
    return;
  }
  // Outputs are exempt, and for any other pin one of the two flags is enough. An unknown direction
  // counts as an input here, since that finding does not end the function.
  if ((pin.flags & IO_PATCH_STORE) && !(pin.flags & IO_PRIVATE) && pin.direction != DR_OUT &&
      !(pin.flags & IO_UI_COMMUNICATION))
    f.fail("patch-store:" + where, where + ": an input with IO_PATCH_STORE needs IO_PRIVATE or IO_UI_COMMUNICATION");
  if (dt == DT_CHOICE) checkList(pin, where, f);
  // A text pin's list text holds the file extension rather than choices, so an empty one is only a
  // warning here, while it is a failure for a choice input.
  if (dt == DT_STRING && (pin.flags & IO_FILE_PATH) && (!pin.has_list || pin.list_text.empty()))
    f.warn("extension:" + where, where + ": a file pin without a file extension");
  if ((pin.flags & IO_FILE_PATH) && dt != DT_STRING)
    f.fail("file-flag:" + where, where + ": IO_FILE_PATH on a pin that is not text");
  // Any text is a valid default for a text pin, so there is nothing to parse.
  if (!pin.has_default || dt == DT_STRING) return;
  const std::string& text = pin.default_text;
  bool ok = true;
  switch (dt) {
    case DT_FSAMPLE:
    // strtod also takes exponents, so "1e3" is a valid default here but not for a word pin, where
    // strtol stops at the "e".
    case DT_FLOAT: ok = parsesAsNumber(text, false); break;
    case DT_WORD: ok = parsesAsNumber(text, true); break;
    case DT_BOOL:
      // The comparison is exact: "ON" and "true" pass, while "on" and "TRUE" fail.
      ok = text == "0" || text == "1" || text == "true" || text == "false" || text == "True" ||
           text == "False" || text == "ON" || text == "OFF";
      break;
    case DT_CHOICE: {
      const auto items = host::parseChoiceList(pin.list_text);
      bool found = false;
      // A label match comes first, so an item whose label is itself a number is found by its label
      // before the text is read as a value.
      for (const auto& item : items) found = found || item.label == text;
      if (!found && parsesAsNumber(text, true)) {
        const long v = std::strtol(text.c_str(), nullptr, 10);
        for (const auto& item : items) found = found || item.value == v;
        // A number that no item has is only a warning, and only if the pin has a list. Default "7"
        // for items valued 0 to 3 warns here; a word that is no item's label falls through to the
        // failure after the switch.
        if (!found && pin.has_list)
          f.warn("default-item:" + where, where + ": default " + text + " is not the value of an item of \"" +
                                               pin.list_text + "\"");
        // The number did parse, so the general "does not parse" failure must not follow the
        // warning.
        found = true;
      }
      ok = found;
      break;
    }
    default: break;
  }
  if (!ok)
    f.fail("default:" + where, where + ": default \"" + text + "\" does not parse as " + host::datatypeName(dt))
        .expected(std::string("a ") + host::datatypeName(dt)).actual(text);
}

// Flattens all pins, in order, into one string, so that a difference in count, order or any
// printed field shows up as a plain string inequality.
std::string describePins(const std::vector<host::PinInfo>& pins) {
  std::ostringstream s;
  for (const auto& p : pins)
    s << p.index << ":" << p.label << "/" << p.direction << "/" << p.datatype << "/" << p.flags << "/"
      << (p.has_default ? p.default_text : "-") << "/" << (p.has_list ? p.list_text : "-") << ";";
  return s.str();
}

void checkFirstInterfaceExports(const host::PluginFile& file, Findings& f) {
  // Out-of-range module index: 0 and an untouched record.
  ModuleProperties before{};
  // A non-zero pattern lets the comparison notice a module that clears the record as well as one
  // that fills it in.
  std::memset(&before, 0xA5, sizeof before);
  ModuleProperties after = before;
  if (file.getModuleProperties(1, &after) != 0)
    f.fail("props-index", "getModuleProperties(1) answered non-zero; the file holds one module");
  else if (std::memcmp(&before, &after, sizeof before) != 0)
    f.warn("props-index-write", "getModuleProperties(1) answered 0 but wrote into the record");
  // Index 0 is the only module in the file; these try the next index, a negative one and one
  // further off, each with half type 1.
  for (int32_t index : {1, -1, 7}) {
    if (file.makeModule(index, 1, nullptr, 0))
      f.fail("make-index", "makeModule(" + std::to_string(index) + ", 1) did not answer null");
  }
  for (int32_t type : {0, 3, -1, 1000}) {
    if (file.makeModule(0, type, nullptr, 0))
      f.fail("make-type", "makeModule(0, " + std::to_string(type) + ") did not answer null for an unknown half type");
  }
  // The record starts zeroed, so a module that answers without filling it in leaves null pointers,
  // which the next checks report as a missing name and identifier.
  ModuleProperties p{};
  const int32_t answered = file.getModuleProperties(0, &p);
  if (answered != 1) f.fail("props", "getModuleProperties(0) did not answer 1").expected(1).actual(answered);
  if (!p.name || !*p.name) f.fail("props-name", "the module has no name");
  if (!p.id || !*p.id) f.fail("props-id", "the module has no identifier");
}

}  // namespace

// Works from the outside in: the file's exports, the description of two loads, two instances in
// one patch, then each pin. The findings gather in f and do not stop the later steps, so one run
// can report several problems.
CheckResult checkLoad(const CheckContext& context) {
  Findings f;
  noteProgress("loading the file");
  auto file = context.load();
  noteFact("interface", file->interface() == host::Interface::First ? "first" : "second");
  // These exports belong to the first interface, so a file of the second goes straight to the
  // description.
  if (file->interface() == host::Interface::First) {
    noteProgress("asking the exports with bad indexes and half types");
    checkFirstInterfaceExports(*file, f);
  }
  noteProgress("describing the module");
  const host::PluginDescription d1 = host::describe(*file);
  noteFact("module", d1.name);
  // The first load is still held by file here, so both exist at once.
  auto file2 = context.load();  // a second load of the same file
  const host::PluginDescription d2 = host::describe(*file2);
  if (d1.name != d2.name || d1.id != d2.id || d1.about != d2.about || d1.flags != d2.flags ||
      d1.sdk_version != d2.sdk_version || d1.has_gui != d2.has_gui)
    f.fail("props-stable", "module properties differ between two loads");
  if (describePins(d1.pins) != describePins(d2.pins)) f.fail("pins-stable", "pin properties differ between two loads");
  if (d1.name.empty()) f.fail("name", "the module has no name");
  if (d1.id.empty()) f.fail("id", "the module has no identifier");

  noteProgress("two instances");
  // The references a and b point to instances the patch made, so the patch has to stay alive until
  // the last use of them below.
  host::Patch patch;
  host::Instance& a = patch.add(file, "a");
  host::Instance& b = patch.add(file, "b");
  if (describePins(a.pins()) != describePins(b.pins())) f.fail("pins-instances", "two instances describe different pins");
  if (a.moduleName() != b.moduleName() || a.moduleId() != b.moduleId())
    f.fail("props-instances", "two instances give different module properties");
  if (a.moduleName() != d1.name) f.fail("props-instance", "an instance names the module differently from the file");
  if (a.interface() == host::Interface::First) {
    SEPinProperties probe{};
    std::memset(&probe, 0, sizeof probe);
    // The pin count is the first index past the end: with 4 pins, numbered 0 to 3, it asks for pin
    // 4.
    for (int32_t index : {-1, static_cast<int32_t>(d1.pins.size()), 100000})
      if (a.dispatch(DISP_GET_PIN_PROPERTIES, index, 0, &probe) != 0)
        f.fail("pin-index", "DISP_GET_PIN_PROPERTIES for pin " + std::to_string(index) + ", which does not exist, answered non-zero");
    // The cast holds only inside this branch, where the instance is known to use the first
    // interface and its records.
    const auto* dsp = static_cast<const SEM_MODULE*>(a.dspRecord());
    if (dsp->version != 1)
      f.fail("record-version", "the DSP record's version is " + std::to_string(dsp->version) + ", not 1")
          .expected(1).actual(dsp->version);
    const auto* gui = static_cast<const SEGUI_MODULE*>(a.guiRecord());
    // A module without a GUI half may have no GUI record, so null is passed over and not reported.
    if (gui && (gui->magic != SEGUI_MAGIC || gui->version != 1))
      f.fail("gui-record", "the GUI record lacks its mark 0x5345504D or version 1");
  }
  for (const auto& pin : d1.pins) checkPin(pin, f);
  checkPinTable(a.pins(), f);
  nlohmann::json listed = nlohmann::json::array();
  // DSP pins go first and GUI pins follow. Both are numbered from 0, so the "gui" field is what
  // tells two entries with the same index apart.
  for (const auto& p : a.pins())
    listed.push_back({{"index", p.index}, {"label", p.label}, {"direction", host::directionName(p.direction)},
                      {"datatype", host::datatypeName(p.datatype)}, {"gui", false}});
  for (int32_t i = 0; i < a.guiPinCount(); ++i) {
    const host::GuiPinInfo g = a.guiPin(i);
    listed.push_back({{"index", i}, {"label", g.name}, {"direction", host::directionName(g.direction)},
                      {"datatype", host::datatypeName(g.datatype)}, {"gui", true}});
  }
  noteFact("pins", listed.dump());
  noteFact("gui", a.hasGui() ? "1" : "0");
  const int32_t gui_pins = a.guiPinCount();
  // Having no DSP pins is a warning only if there are no GUI pins either; with GUI pins it is just
  // a note.
  if (d1.pins.empty() && gui_pins == 0) f.warn("no-pins", "the module has no pins, neither DSP nor GUI");
  if (d1.pins.empty() && gui_pins > 0)
    f.note("no DSP pins: the checks that render DSP pins are skipped, the gui check takes the GUI pins");
  std::ostringstream ok;
  ok << "\"" << d1.name << "\", " << d1.pins.size() << " pins";
  if (gui_pins) ok << " and " << gui_pins << " GUI pins";
  ok << (d1.has_gui ? ", GUI half" : "");
  return f.result("load", ok.str());
}

}  // namespace validate
