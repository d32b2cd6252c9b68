// The first interface's two halves as the raw host holds them: the DSP half
// (SEM_MODULE, makeModule type 1) and the GUI half (SEGUI_MODULE, type 2).
#pragma once

#include "host/plugin_file.h"
#include "host/raw/record.h"
#include "plugin_interface/first_interface_gui.h"
#include "plugin_interface/first_interface.h"

namespace host::raw {

class DspHalf : public DspRecord {
 public:
  DspHalf(MakeModuleFn make, Host* host, int32_t handle = 0);
  DspHalf(const PluginFile& file, Host* host, int32_t handle = 0)
      : DspHalf(file.makeModule, host, handle) {}

  // Null when makeModule answered null, or once closed.
  SEM_MODULE* record() const { return static_cast<SEM_MODULE*>(m_record); }
  // The event entry, with a copy of the event.
  void event(SeEvent e);
};

class GuiHalf : public Record {
 public:
  GuiHalf(MakeModuleFn make, Host* host, int32_t handle = 0);
  GuiHalf(const PluginFile& file, Host* host, int32_t handle = 0)
      : GuiHalf(file.makeModule, host, handle) {}

  SEGUI_MODULE* record() const { return static_cast<SEGUI_MODULE*>(m_record); }
};

}  // namespace host::raw
