// The one table of the host's answers to a module's calls, by opcode, for
// both interfaces and both halves. The engine's drivers (sem_instance.cpp,
// sep_instance.cpp) and the raw layer's scripted host (raw/raw_host.cpp)
// each hand it an answerer holding what they know; the table alone decides
// which opcode gets which answer and decodes its arguments. Header only and
// on the interfaces' headers alone: the fuzz target builds the raw layer
// without the engine, and the drivers' answers stay inline on the path of
// every call. In the engine a status never reaches the table: it takes
// the instance's one way in (Instance::onCallback) to the output side and
// the patch's status routes; the raw layer's host answers it here.
//
// A DSP answerer provides (a second-interface one the first seven only):
//   int32_t pinCount();                 uint32_t sampleClock();
//   uint32_t bufferClock();             float* pinBuffer(int32_t pin);      // null: none
//   bool isConnected(int32_t pin);      void pinStatus(int32_t pin, int32_t status, uint32_t stamp);
//   void sleep();                       const HostTimeInfo* timeInfo();     // null: none
//   const std::string* fileName(int32_t pin);                               // null: none
//   void fileNameGiven(const std::string& name);
//   void sendToGui(const char* bytes, int32_t size);
//   void addEvent(const SeEvent& event); void processFunctionChanged();
// A GUI answerer provides:
//   void addPin(int32_t datatype, int32_t direction, const char* name);     // name may be null
//   void value(int32_t pin, void* cell);  void setValue(int32_t pin, int32_t value, float f);
//   void setText(int32_t pin, const char* text);  const char* text(int32_t pin);  // null: none
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/plugin_file.h"
#include "plugin_interface/first_interface.h"
#include "plugin_interface/first_interface_gui.h"
#include "plugin_interface/host_time_info.h"
#include "plugin_interface/second_interface.h"

namespace host {

// The opcodes both interfaces share carry one value in both tables, so one
// switch answers both; the rest are the first interface's alone.
static_assert(sep::HOST_PIN_STATUS == HOST_PIN_STATUS && sep::HOST_IS_CONNECTED == HOST_IS_CONNECTED &&
                  sep::HOST_SAMPLE_CLOCK == HOST_SAMPLE_CLOCK && sep::HOST_PIN_BUFFER == HOST_PIN_BUFFER &&
                  sep::HOST_BUFFER_CLOCK == HOST_BUFFER_CLOCK && sep::HOST_SLEEP == HOST_SLEEP &&
                  sep::HOST_PIN_COUNT == HOST_PIN_COUNT,
              "the interfaces' shared host opcodes");

// The answer to a call from a DSP half (or a second-interface module).
// Opcodes nobody answers, and those of the other interface, answer 0; a
// second-interface answerer needs only the shared opcodes' answers.
template <Interface kInterface, class Answerer>
intptr_t answerDspCall(Answerer& a, int32_t opcode, int32_t index, int32_t value, void* ptr) {
  switch (opcode) {
    case HOST_PIN_STATUS:
      a.pinStatus(index, value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr)));
      return 0;
    case HOST_IS_CONNECTED:
      return a.isConnected(index) ? 1 : 0;
    case HOST_SAMPLE_CLOCK:
      return static_cast<intptr_t>(a.sampleClock());
    case HOST_PIN_BUFFER:
      return reinterpret_cast<intptr_t>(a.pinBuffer(index));
    case HOST_BUFFER_CLOCK:
      return static_cast<intptr_t>(a.bufferClock());
    case HOST_SLEEP:
      a.sleep();
      return 0;
    case HOST_PIN_COUNT:
      return a.pinCount();
    default:
      break;
  }
  if constexpr (kInterface == Interface::Second) {
    return 0;
  } else {
    switch (opcode) {
      case HOST_TIME_INFO:
        return reinterpret_cast<intptr_t>(a.timeInfo());
      case HOST_RESOLVE_FILENAME:
        // The name cut to the capacity the module gave, always terminated.
        if (ptr && value > 0) {
          if (const std::string* name = a.fileName(index)) {
            const size_t n = std::min(name->size(), static_cast<size_t>(value) - 1);
            std::memcpy(ptr, name->data(), n);
            static_cast<char*>(ptr)[n] = '\0';
            a.fileNameGiven(*name);
          }
        }
        return 0;
      case HOST_SEND_TO_GUI:
        if (ptr && index > 0) a.sendToGui(static_cast<const char*>(ptr), index);
        return 0;
      case HOST_ADD_EVENT:
        // The record lives on the module's side: the host keeps a copy.
        if (ptr) {
          SeEvent event;
          std::memcpy(&event, ptr, sizeof event);
          a.addEvent(event);
        }
        return 0;
      case HOST_PROCESS_FUNCTION_CHANGED:
        a.processFunctionChanged();
        return 0;
      default:
        return 0;
    }
  }
}

// The answer to a call from a first-interface GUI half.
template <class Answerer>
intptr_t answerGuiCall(Answerer& a, int32_t opcode, int32_t index, int32_t value, void* ptr, float f) {
  switch (opcode) {
    case HOST_GUI_ADD_PIN:
      a.addPin(index, value, static_cast<const char*>(ptr));
      return 0;
    case HOST_GUI_GET_VALUE:
      if (ptr) a.value(index, ptr);
      return 0;
    case HOST_GUI_SET_VALUE:
      a.setValue(index, value, f);
      return 0;
    case HOST_GUI_SET_TEXT:
      if (ptr) a.setText(index, static_cast<const char*>(ptr));
      return 0;
    case HOST_GUI_GET_TEXT:
      return reinterpret_cast<intptr_t>(a.text(index));
    default:
      return 0;
  }
}

}  // namespace host
