// The host library's raw layer: each callback answered for the half being
// called and kept as a CallRecord, answers replaced by functions, the block
// clocks, and calls that come with a record other than the called half's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/raw/first_interface_halves.h"
#include "host/raw/second_interface_module.h"

namespace {

using host::CallRecord;
using host::Half;
using host::Interface;
using host::raw::CallScope;
using host::raw::Host;

// A call as a module makes it, inside the scope of a half whose record is `self`.
intptr_t callAs(Host& host, const void* self, void* record, int32_t opcode, int32_t index = 0,
                int32_t value = 0, void* ptr = nullptr, Half half = Half::Dsp,
                Interface interface = Interface::First) {
  const CallScope scope(&host, self, interface, half);
  return Host::callback(record, opcode, index, value, ptr, 0.0f);
}

TEST(RawHost, AnswersFromItsFieldsAndKeepsEveryCallWithItsRecord) {
  Host host(3, 8);
  int self = 0;
  host.answers.sample_clock = 500;
  host.answers.buffer_clock = 480;
  EXPECT_EQ(callAs(host, &self, &self, HOST_PIN_COUNT), 3);
  EXPECT_EQ(callAs(host, &self, &self, HOST_SAMPLE_CLOCK), 500);
  EXPECT_EQ(callAs(host, &self, &self, HOST_BUFFER_CLOCK), 480);
  EXPECT_EQ(callAs(host, &self, &self, HOST_PIN_BUFFER, 2),
            reinterpret_cast<intptr_t>(host.buffer(2).data()));
  EXPECT_EQ(callAs(host, &self, &self, HOST_PIN_BUFFER, 3), 0) << "no buffer past the last pin";
  EXPECT_EQ(callAs(host, &self, &self, HOST_TIME_INFO), 0) << "no transport set";
  const auto& calls = host.calls().all();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[1].opcode, HOST_SAMPLE_CLOCK);
  EXPECT_EQ(calls[1].clock, 500u);
  EXPECT_EQ(calls[1].record, &self);
  EXPECT_EQ(calls[1].half, Half::Dsp);
}

TEST(RawHost, ResolvedFileNameIsCutToTheCapacityAndTerminated) {
  Host host;
  int self = 0;
  host.answers.resolved_file_name = "/samples/take.wav";
  char name[8];
  std::memset(name, 'x', sizeof name);
  callAs(host, &self, &self, HOST_RESOLVE_FILENAME, 2, sizeof name, name);
  EXPECT_STREQ(name, "/sample");
  EXPECT_EQ(host.calls().all().back().text, "/samples/take.wav");
}

TEST(RawHost, AFunctionAnswersInsteadAndMaySetTheKeptText) {
  Host host(4);
  int self = 0;
  host.answers.answer(HOST_PIN_COUNT, [](CallRecord& call) -> intptr_t {
    call.text = "asked";
    return 99;
  });
  EXPECT_EQ(callAs(host, &self, &self, HOST_PIN_COUNT), 99);
  EXPECT_EQ(host.calls().all().back().text, "asked");
  // The GUI half's table is its own: opcode 14 there is HOST_GUI_GET_VALUE.
  EXPECT_EQ(callAs(host, &self, &self, HOST_GUI_GET_VALUE, 0, 0, nullptr, Half::Gui), 0);
}

TEST(RawHost, SecondInterfaceModulesGetNoFirstInterfaceAnswers) {
  Host host;
  int self = 0;
  host.answers.time_info = HostTimeInfo{};
  EXPECT_NE(callAs(host, &self, &self, HOST_TIME_INFO), 0);
  EXPECT_EQ(callAs(host, &self, &self, HOST_TIME_INFO, 0, 0, nullptr, Half::Dsp,
                   Interface::Second),
            0);
}

TEST(RawHost, ACallWithAnotherRecordOrOutsideAnyCallIsStray) {
  Host host(2);
  int self = 0, other = 0;
  const unsigned long before = Host::strayCalls();
  EXPECT_EQ(callAs(host, &self, &other, HOST_PIN_COUNT), 0);
  EXPECT_EQ(Host::callback(&self, HOST_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
  EXPECT_EQ(Host::strayCalls(), before + 2);
  EXPECT_TRUE(host.calls().all().empty());
  // While a half is being made its record is not known: any record is its.
  EXPECT_EQ(callAs(host, nullptr, &other, HOST_PIN_COUNT), 2);
}

TEST(RawHost, BlocksMoveTheClocksOnAndCallsCarryTheModulesRecord) {
  auto file = host::PluginFile::open(PLUGIN_CLOCK);
  Host host(6, 16);
  host.answers.sample_clock = 1000;
  host::raw::SepModule clock(*file, &host);
  clock.open();
  EXPECT_EQ(host.answers.buffer_clock, 1000u);
  clock.runBlock(10, 6);
  EXPECT_EQ(host.answers.sample_clock, 1010u);
  EXPECT_EQ(host.answers.buffer_clock, 1010u);
  const auto statuses = host.calls().withOpcode(sep::HOST_PIN_STATUS);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses[0].record, clock.record());
  EXPECT_EQ(clock.close(), 1);
  EXPECT_TRUE(clock.closed());
  EXPECT_EQ(clock.close(), 0);
}

TEST(RawHost, AHalfWithoutHostGetsNoCallback) {
  auto file = host::PluginFile::open(PLUGIN_UNIT_DELAY);
  host::raw::DspHalf dsp(*file, nullptr, 7);
  ASSERT_NE(dsp.record(), nullptr);
  EXPECT_EQ(dsp.record()->host_handle, 7);
  EXPECT_EQ(dsp.dispatch(DISP_CLOSE), 1);
  EXPECT_TRUE(dsp.closed());
}

}  // namespace
