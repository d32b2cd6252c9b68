// The raw layer's second-interface module: one record made and called
// straight, under raw_host.cpp's host. None of the engine above is used,
// so the fuzz target builds it alone.
#include "host/raw/second_interface_module.h"

namespace host::raw {
namespace {

void processSep(void* record, int32_t start, int32_t count) {
  auto* r = static_cast<SEP_MODULE*>(record);
  r->process(r, start, count);
}

}  // namespace

SepModule::SepModule(SepMainFn main, Host* host)
    : DspRecord(host, Interface::Second, &dispatcherOf<SEP_MODULE>, &processSep) {
  const CallScope making = scope();
  m_record = main(callback());
}

}  // namespace host::raw
