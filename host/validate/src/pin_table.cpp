/*
 * Checks a module's pin list for labels that clash and flags that contradict each other or the
 * pin's place. checkPinTable skips duplicate pins and adds its failures to the Findings under keys
 * holding the pin's index and label, so that different pins do not share an entry.
 */
#include "pin_table.h"

#include "plugin_interface/first_interface.h"

namespace validate {
namespace {

std::string named(const host::PinInfo& p) {
  return "pin " + std::to_string(p.index) + " \"" + p.label + "\"";
}

}  // namespace

void checkPinTable(const std::vector<host::PinInfo>& pins, Findings& f) {
  size_t described = 0;
  for (const auto& p : pins) described += !p.duplicate;
  for (size_t i = 0; i < pins.size(); ++i) {
    const host::PinInfo& p = pins[i];
    if (p.duplicate) continue;
    const std::string where = named(p);
    // Looking only at earlier pins reports a clashing pair once, at the later pin; three pins
    // alike give two failures.
    for (size_t j = 0; j < i; ++j) {
      const host::PinInfo& q = pins[j];
      if (q.duplicate || p.label.empty() || q.label != p.label || q.direction != p.direction) continue;
      f.fail("label-duplicate:" + where,
             where + ": the same label as " + named(q) + ", both " + (p.direction == DR_OUT ? "outputs" : "inputs") +
                 "; a patch cannot tell them apart")
          .pin(p.index, p.label).expected("a label of its own").actual(p.label);
      break;
    }
    // With three described pins ahead of their duplicates, the flag fails at i 0 and 1 and passes
    // at 2.
    if ((p.flags & IO_AUTO_DUPLICATE) && i + 1 < described)
      f.fail("repeat-not-last:" + where, where + ": IO_AUTO_DUPLICATE on a pin that is not the last described; "
                                                 "only the last pin repeats")
          .pin(p.index, p.label);
    if ((p.flags & IO_UI_DUAL) && !(p.flags & IO_UI_COMMUNICATION))
      f.fail("dual-alone:" + where, where + ": IO_UI_DUAL without IO_UI_COMMUNICATION, which it qualifies")
          .pin(p.index, p.label);
    if ((p.flags & IO_FILE_PATH) && p.direction == DR_OUT)
      f.fail("file-output:" + where, where + ": IO_FILE_PATH on an output; a file name is an input the host resolves")
          .pin(p.index, p.label);
  }
}

}  // namespace validate
