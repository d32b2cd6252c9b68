// The record, the dispatcher and open, as a host sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host/raw/second_interface_module.h"
#include "probe_editions.h"
#include "probe_protocol.h"

namespace sep_test {
namespace {

using host::raw::Host;
using host::raw::SepModule;

// Each test runs once per probe edition. The fixture holds the file, so it stays loaded until
// after the instances, which are locals of the test bodies, have gone.
class ModuleBaseTest : public testing::TestWithParam<ProbeEdition> {
 protected:
  std::shared_ptr<host::PluginFile> m_file = host::PluginFile::open(GetParam().path);
};

TEST_P(ModuleBaseTest, RecordHoldsItsFiveFieldsAndZerosElsewhere) {
  ASSERT_NE(m_file->main, nullptr);
  Host host(7);
  SepModule instance(*m_file, &host);
  ASSERT_NE(instance.record(), nullptr);
  // The record is read as raw bytes because the fixed offsets are part of what is checked, not
  // just the member values.
  const auto* bytes = reinterpret_cast<const uint8_t*>(instance.record());
  uint32_t word;
  std::memcpy(&word, bytes + 0, 4);
  EXPECT_EQ(word, 0x50524F42u);
  std::memcpy(&word, bytes + 40, 4);
  EXPECT_EQ(word, 1u);
  EXPECT_NE(instance.record()->dispatcher, nullptr);
  EXPECT_NE(instance.record()->process, nullptr);
  EXPECT_NE(instance.record()->object, nullptr);
  // Offsets 4, 32 and 44 are left out, as 0 and 40 are: they hold the three pointers found
  // non-null above, each four bytes wide.
  for (size_t offset : {8u, 12u, 16u, 20u, 24u, 28u, 36u}) {
    std::memcpy(&word, bytes + offset, 4);
    EXPECT_EQ(word, 0u) << "offset " << offset;
  }
  for (size_t offset = 48; offset < 108; offset += 4) {
    std::memcpy(&word, bytes + offset, 4);
    EXPECT_EQ(word, 0u) << "offset " << offset;
  }
}

// The hosts count 7 and 9 pins, so state shared between the instances would show as one count
// answered twice. Neither number is below the described pins, so both editions take the host's
// count.
TEST_P(ModuleBaseTest, EachMainCallIsAnIndependentInstance) {
  Host host_a(7), host_b(9);
  SepModule a(*m_file, &host_a), b(*m_file, &host_b);
  ASSERT_NE(a.record(), b.record());
  a.open();
  b.open();
  EXPECT_EQ(a.dispatch(probe::ASK_PIN_COUNT), 7);
  EXPECT_EQ(b.dispatch(probe::ASK_PIN_COUNT), 9);
}

TEST_P(ModuleBaseTest, ModulePropertiesFillOnlyTheFirstThreeFields) {
  Host host(7);
  SepModule instance(*m_file, &host);
  // The last three fields start with recognisable values, so a write to one of them would show.
  ModuleProperties properties{nullptr, nullptr, nullptr, 0x11111111, 0x22222222, 0x33333333};
  EXPECT_EQ(instance.dispatch(sep::DISP_GET_MODULE_PROPERTIES, 0, 0, &properties), 1);
  EXPECT_STREQ(properties.name, "Probe");
  EXPECT_STREQ(properties.id, "Probe id");
  EXPECT_STREQ(properties.about, "Probe about");
  EXPECT_EQ(properties.reserved, 0x11111111);
  EXPECT_EQ(properties.flags, 0x22222222);
  EXPECT_EQ(properties.sdk_version, 0x33333333);
  // A null record is answered with 0 instead of being filled.
  EXPECT_EQ(instance.dispatch(sep::DISP_GET_MODULE_PROPERTIES, 0, 0, nullptr), 0);
}

TEST_P(ModuleBaseTest, PinPropertiesNeedNoOpenAndEndPastTheLastPin) {
  Host host(7);
  SepModule instance(*m_file, &host);
  SEPinProperties properties{};
  EXPECT_EQ(instance.dispatch(sep::DISP_GET_PIN_PROPERTIES, probe::PIN_EXTRA, 0, &properties), 1);
  EXPECT_EQ(properties.flags, IO_AUTO_DUPLICATE);
  // The auto-duplicate pin is described only once: the index after it answers 0, even though a
  // host may count further copies.
  EXPECT_EQ(instance.dispatch(sep::DISP_GET_PIN_PROPERTIES, probe::DESCRIBED_PINS, 0, &properties),
            0);
  EXPECT_EQ(instance.dispatch(sep::DISP_GET_PIN_PROPERTIES, 0, 0, nullptr), 0);
}

TEST_P(ModuleBaseTest, OpcodeElevenAnswersPerEditionAndUnknownOpcodesAnswerZero) {
  Host host(7);
  SepModule instance(*m_file, &host);
  EXPECT_EQ(instance.dispatch(sep::DISP_QUERY_11), GetParam().dice ? 0 : 1001);
  int32_t host_record = 0;
  EXPECT_EQ(instance.dispatch(sep::DISP_QUERY_4, 0, 0, &host_record), 0);
  EXPECT_EQ(instance.dispatch(sep::DISP_QUERY_5, 0, 0, &host_record), 0);
  // The list takes in a negative opcode, and the arguments are non-zero to show that they make no
  // difference to the answer.
  for (int32_t opcode : {12, 13, 20, 99, -1}) {
    EXPECT_EQ(instance.dispatch(opcode, 1, 2, &host_record, 3.0f), 0) << "opcode " << opcode;
  }
  EXPECT_TRUE(host.calls().all().empty()) << "no host call before open";
}

TEST_P(ModuleBaseTest, OpenReadsTheClockAndThePinCount) {
  Host host(7);
  SepModule instance(*m_file, &host);
  host.answers.sample_clock = 5000;
  instance.open();
  const auto& calls = host.calls().all();
  // Only the first two calls are fixed here, because requests for pin buffers can follow the pin
  // count.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].opcode, sep::HOST_SAMPLE_CLOCK);
  EXPECT_EQ(calls[1].opcode, sep::HOST_PIN_COUNT);
  // Drops the calls made by open, so that the one left afterwards comes from the block. With no
  // events queued the block is not split and gives a single process report.
  host.calls().clear();
  instance.runBlock(10);
  ASSERT_EQ(host.calls().all().size(), 1u);
  EXPECT_EQ(host.calls().all()[0].opcode, probe::REPORT_PROCESS);
  EXPECT_EQ(host.calls().all()[0].ptr, 5000u) << "the stretch starts at the open clock";
}

TEST_P(ModuleBaseTest, CloseAnswersOneAndFreesQueuedEvents) {
  Host host(7);
  SepModule instance(*m_file, &host);
  instance.open();
  instance.postEvent(100, EV_MESSAGE, 1, 0, 0);
  // No block runs between here and close, so the message due at 100 and the deferred entry are
  // both still held when the module goes.
  instance.dispatch(probe::ASK_DEFERRED, 0, 200);
  EXPECT_EQ(instance.close(), 1);  // the sanitizer build reports any leak
}

TEST_P(ModuleBaseTest, WithoutHostEveryQueryYieldsZero) {
  SepModule instance(*m_file, nullptr);
  ASSERT_NE(instance.record(), nullptr);
  instance.dispatch(sep::DISP_OPEN);
  // With no host the pin count query yields 0. The random generator's edition still reports its
  // described pins, because it never makes fewer than those.
  EXPECT_EQ(instance.dispatch(probe::ASK_PIN_COUNT), GetParam().dice ? probe::DESCRIBED_PINS : 0);
  instance.process(0, 16);  // reports go nowhere
  EXPECT_EQ(instance.close(), 1);
}

INSTANTIATE_TEST_SUITE_P(Editions, ModuleBaseTest, testing::ValuesIn(kProbeEditions),
                         editionName);

}  // namespace
}  // namespace sep_test
