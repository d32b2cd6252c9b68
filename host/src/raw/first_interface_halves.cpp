// The raw layer's first-interface halves: a DSP and a GUI record made and
// called straight, under raw_host.cpp's host. Nothing of the engine above
// (instances, patches) is used, so the fuzz target builds it alone.
#include "host/raw/first_interface_halves.h"

namespace host::raw {
namespace {

void processDsp(void* record, int32_t start, int32_t count) {
  auto* r = static_cast<SEM_MODULE*>(record);
  // This interface passes the record's module pointer, not the record.
  r->process(r->module, start, count);
}

}  // namespace

DspHalf::DspHalf(MakeModuleFn make, Host* host, int32_t handle)
    : DspRecord(host, Interface::First, &dispatcherOf<SEM_MODULE>, &processDsp) {
  const CallScope making = scope();
  m_record = make(0, 1, callback(), handle);
}

// The module gets a pointer to this by-value copy, valid during the call.
void DspHalf::event(SeEvent e) {
  auto* r = static_cast<SEM_MODULE*>(live());
  const CallScope in = scope();
  r->event(r->module, &e);
}

GuiHalf::GuiHalf(MakeModuleFn make, Host* host, int32_t handle)
    : Record(host, Interface::First, Half::Gui, &dispatcherOf<SEGUI_MODULE>) {
  const CallScope making = scope();
  m_record = make(0, 2, callback(), handle);
}

}  // namespace host::raw
