// A second-interface module (SEP_MODULE, made by main) as the raw host
// holds it: events are posted into the module's queue, and the module
// splits each block at their time stamps itself.
#pragma once

#include "host/plugin_file.h"
#include "host/raw/record.h"
#include "plugin_interface/second_interface.h"

namespace host::raw {

class SepModule : public DspRecord {
 public:
  SepModule(SepMainFn main, Host* host);
  SepModule(const PluginFile& file, Host* host) : SepModule(file.main, host) {}

  // Null when main answered null, or once closed.
  SEP_MODULE* record() const { return static_cast<SEP_MODULE*>(m_record); }

  // DISP_POST_EVENT: the module copies the event into its queue.
  void post(SepPostedEvent e) { dispatch(sep::DISP_POST_EVENT, 0, 0, &e); }
  void postEvent(uint32_t time_stamp, int32_t type, int32_t value1, int32_t value2,
                 intptr_t ptr_field) {
    post(SepPostedEvent{time_stamp, type, value1, value2, ptr_field});
  }
  void postPinChange(uint32_t time_stamp, int32_t pin, int32_t status, int32_t value = 0) {
    postEvent(time_stamp, EV_PIN_CHANGE, status, value, pin);
  }
  // DISP_EVENTS_IDLE: no event queued.
  bool eventsIdle() { return dispatch(sep::DISP_EVENTS_IDLE) == 1; }
};

}  // namespace host::raw
