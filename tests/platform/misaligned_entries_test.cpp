// Windows only: every entry of every plug-in file, called with the stack
// pointer 4, 8 and 12 bytes past the 16-byte boundary, as a host built by
// another compiler may leave it. An entry that assumed more alignment would
// fault on its first aligned vector access of the stack.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "deliverable_files.h"
#include "host/plugin_file.h"
#include "host/raw/raw_host.h"
#include "plugin_interface/first_interface.h"
#include "plugin_interface/first_interface_gui.h"
#include "plugin_interface/second_interface.h"
#include "stack_shift_call.h"

namespace {

using host::Half;
using host::Interface;
using host::raw::CallScope;
using host::raw::Host;

using deliverables::kPlugins;
using deliverables::PluginCase;
// Takes a plug-in through its whole life while the stack stays off alignment by a chosen amount. A
// test case pairs a plug-in with a shift, opens the file and picks a driver by the interface it
// reports. Both drivers create the module, give it the rate and block size, bind its pins, open
// it, run two blocks and close it, in that order. The Host is the state they share with the
// module: its answers hold the pin count and the sample clock that stamps the events.
constexpr uint32_t kShifts[] = {4, 8, 12};

constexpr int32_t kBlock = 64;
constexpr float kRate = 44100.0f;
// Beyond any module's pin list; the host holds a buffer for each.
constexpr int32_t kHostPins = 16;

using stack_shift::call;

// The pin records a DSP dispatcher answers, each asked through the shifted
// call; the buffers go into the sample pins' variables as a host's open does.
template <class Record, class Dispatcher>
int32_t describeAndBindPins(uint32_t shift, Record* record, Dispatcher dispatcher, Host& host) {
  // Both the index asked for and the count returned: a module that answers for 0 to 4 and refuses
  // 5 gives 5. One that never refuses stops at kHostPins.
  int32_t pins = 0;
  for (; pins < kHostPins; ++pins) {
    SEPinProperties properties;
    // Cleared first, so a field the module leaves unwritten reads as zero and the test below does
    // not act on leftover stack bytes.
    std::memset(&properties, 0, sizeof properties);
    if (!call(shift, dispatcher, record, DISP_GET_PIN_PROPERTIES, pins, 0, &properties, 0.0f))
      break;
    if (properties.datatype == DT_FSAMPLE && properties.variable_ptr) {
      // The buffer's address goes into the module's variable, not its samples, so the buffer must
      // stay in place while the module runs.
      float* buffer = host.buffer(pins).data();
      std::memcpy(properties.variable_ptr, &buffer, sizeof buffer);
    }
  }
  return pins;
}

void driveFirstInterface(uint32_t shift, const host::PluginFile& file) {
  ModuleProperties properties{};
  EXPECT_EQ(call(shift, file.getModuleProperties, 0, &properties), 1);

  Host host(kHostPins, kBlock, kRate);
  SEM_MODULE* dsp = nullptr;
  {
    // There is no module until makeModule returns, so this scope is entered with null in its
    // place.
    const CallScope making(&host, nullptr, Interface::First, Half::Dsp);
    dsp = static_cast<SEM_MODULE*>(call(shift, file.makeModule, 0, 1, &Host::callback, 0));
  }
  // A failure here leaves this driver only; the test body still goes on to its check of the stray
  // calls.
  ASSERT_NE(dsp, nullptr);
  {
    const CallScope in(&host, dsp, Interface::First, Half::Dsp);
    EXPECT_EQ(call(shift, dsp->dispatcher, dsp, DISP_SET_SAMPLE_RATE, 0, 0, nullptr, kRate), 0);
    EXPECT_EQ(call(shift, dsp->dispatcher, dsp, DISP_SET_BLOCK_SIZE, 0, kBlock, nullptr, 0.0f), 0);
    const int32_t pins = describeAndBindPins(shift, dsp, dsp->dispatcher, host);
    // Set before DISP_OPEN, so the count is in place for whatever the module asks from then on.
    host.answers.pin_count = pins;
    EXPECT_EQ(call(shift, dsp->dispatcher, dsp, DISP_OPEN, 0, 0, nullptr, 0.0f), 0);
    call(shift, dsp->dispatcher, dsp, DISP_GET_PROCESS_REF, 0, 0, nullptr, 0.0f);

    for (int block = 0; block < 2; ++block) {
      host.beginBlock(0);
      // The process pointer is read afresh for each block, so a routine the module swaps in along
      // the way is the one that runs.
      call(shift, dsp->process, dsp->module, 0, kBlock);
      host.endBlock(kBlock);
      // Events at the sample clock reached, as the host delivers them.
      SeEvent message{host.answers.sample_clock, EV_MESSAGE, 1, 2, 0, nullptr};
      call(shift, dsp->event, dsp->module, &message);
      // The change concerns a pin, so a module that described none is not sent it.
      if (pins > 0) {
        SeEvent change{host.answers.sample_clock, EV_PIN_CHANGE, PS_STREAMING, 0, 0, nullptr};
        call(shift, dsp->event, dsp->module, &change);
      }
    }
    EXPECT_EQ(call(shift, dsp->dispatcher, dsp, DISP_CLOSE, 0, 0, nullptr, 0.0f), 1);
  }

  SEGUI_MODULE* gui = nullptr;
  {
    const CallScope making(&host, nullptr, Interface::First, Half::Gui);
    gui = static_cast<SEGUI_MODULE*>(call(shift, file.makeModule, 0, 2, &Host::callback, 0));
  }
  // Null is accepted for the GUI half and ends the driver quietly, where a null DSP half fails the
  // test.
  if (!gui) return;
  const CallScope in(&host, gui, Interface::First, Half::Gui);
  EXPECT_EQ(call(shift, gui->dispatcher, gui, GUI_INITIALISE, 0, 0, nullptr, 0.0f), 0);
  EXPECT_EQ(call(shift, gui->dispatcher, gui, GUI_PIN_VALUE_CHANGED, 0, 0, nullptr, 0.0f), 0);
  char bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(call(shift, gui->dispatcher, gui, GUI_MESSAGE, 4, 0, bytes, 0.0f), 0);
  EXPECT_EQ(call(shift, gui->dispatcher, gui, GUI_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

void driveSecondInterface(uint32_t shift, const host::PluginFile& file) {
  Host host(kHostPins, kBlock, kRate);
  SEP_MODULE* module = nullptr;
  {
    const CallScope making(&host, nullptr, Interface::Second, Half::Dsp);
    module = static_cast<SEP_MODULE*>(call(shift, file.main, &Host::callback));
  }
  ASSERT_NE(module, nullptr);
  const CallScope in(&host, module, Interface::Second, Half::Dsp);
  const auto dispatcher = module->dispatcher;
  ModuleProperties properties{};
  EXPECT_EQ(call(shift, dispatcher, module, sep::DISP_GET_MODULE_PROPERTIES, 0, 0, &properties,
                 0.0f),
            1);
  EXPECT_EQ(call(shift, dispatcher, module, sep::DISP_SET_SAMPLE_RATE, 0, 0, nullptr, kRate), 0);
  EXPECT_EQ(call(shift, dispatcher, module, sep::DISP_SET_BLOCK_SIZE, 0, kBlock, nullptr, 0.0f),
            0);
  // The helper sends one and the same pin opcode for both interfaces, so its value must mean the
  // same to both dispatchers.
  host.answers.pin_count = describeAndBindPins(shift, module, dispatcher, host);
  EXPECT_EQ(call(shift, dispatcher, module, sep::DISP_OPEN, 0, 0, nullptr, 0.0f), 0);

  for (int block = 0; block < 2; ++block) {
    // Stamped 32 samples into the block about to run, so the event is due before that block ends.
    SepPostedEvent change{host.answers.sample_clock + kBlock / 2, EV_PIN_CHANGE, PS_STREAMING, 0,
                          0};
    EXPECT_EQ(call(shift, dispatcher, module, sep::DISP_POST_EVENT, 0, 0, &change, 0.0f), 0);
    // 0 while the posted event waits; the same query must give 1 after the block, which shows that
    // process consumed it.
    EXPECT_EQ(call(shift, dispatcher, module, sep::DISP_EVENTS_IDLE, 0, 0, nullptr, 0.0f), 0);
    host.beginBlock(0);
    // This interface's process takes the module itself, where the first one is handed dsp->module.
    call(shift, module->process, module, 0, kBlock);
    host.endBlock(kBlock);
    EXPECT_EQ(call(shift, dispatcher, module, sep::DISP_EVENTS_IDLE, 0, 0, nullptr, 0.0f), 1);
  }
  EXPECT_EQ(call(shift, dispatcher, module, sep::DISP_RESYNC, 0, 0, nullptr, 0.0f), 0);
  call(shift, dispatcher, module, sep::DISP_QUERY_11, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(call(shift, dispatcher, module, sep::DISP_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

TEST(ShiftedCall, LeavesTheCalleeTheShiftAsked) {
  // Checks the helper the other tests rest on. With shift 8 and no words, incomingShift adds back
  // the 4 bytes of the return address and finds 8; shift 0 covers the aligned call.
  for (uint32_t shift : {0u, 4u, 8u, 12u})
    EXPECT_EQ(stack_shift::callShifted(reinterpret_cast<const void*>(&stack_shift::incomingShift),
                                       shift, nullptr, 0),
              shift);
}

class MisalignedEntries
    : public ::testing::TestWithParam<std::tuple<PluginCase, uint32_t>> {};

TEST_P(MisalignedEntries, EveryEntryRunsOffTheSixteenByteBoundary) {
  const auto& [plugin, shift] = GetParam();
  const auto file = host::PluginFile::open(plugin.path);
  if (file->interface() == Interface::First)
    driveFirstInterface(shift, *file);
  else
    driveSecondInterface(shift, *file);
  // Asked of the class, because the driver's Host is already destroyed by now.
  EXPECT_EQ(Host::strayCalls(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, MisalignedEntries,
                         ::testing::Combine(::testing::ValuesIn(kPlugins),
                                            ::testing::ValuesIn(kShifts)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_by_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
