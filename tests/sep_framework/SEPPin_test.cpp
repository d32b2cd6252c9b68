// The pin table built at open and the pins' handling of EV_PIN_CHANGE.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/raw/second_interface_module.h"
#include "probe_editions.h"
#include "probe_protocol.h"
#include "probe_trace.h"

namespace sep_test {
namespace {

using host::raw::Host;
using host::raw::SepModule;
using Trace = std::vector<std::string>;

// The tests share one pattern: choose the host's pin count, open, queue pin changes, clear the
// recorded calls, run a block, then compare what the probe reported as trace lines. Clearing just
// before the block keeps the calls made by open out of the trace.
class PinTest : public testing::TestWithParam<ProbeEdition> {
 protected:
  std::shared_ptr<host::PluginFile> m_file = host::PluginFile::open(GetParam().path);
};

// The word is 0 both for a pin without a variable and for one that holds zero; has_variable tells
// the two apart.
int32_t pinWord(SepModule& instance, int32_t pin, bool* has_variable = nullptr) {
  int32_t word = 0;
  const int32_t found = instance.dispatch(probe::ASK_PIN_WORD, pin, 0, &word);
  if (has_variable) *has_variable = found != 0;
  return word;
}

// Keeps the order of the requests, so comparing the result also checks that pins are asked for in
// turn and not twice.
std::vector<int32_t> bufferRequests(Host& host) {
  std::vector<int32_t> pins;
  for (const host::CallRecord& c : host.calls().withOpcode(sep::HOST_PIN_BUFFER))
    pins.push_back(c.index);
  return pins;
}

TEST_P(PinTest, RepeatedPinsTakeTheLastPinsDatatypeAndTheirOwnBuffers) {
  // Two pins more than described, so pins 7 and 8 are repeats of the last described one, pin 6.
  Host host(probe::DESCRIBED_PINS + 2);
  SepModule instance(*m_file, &host);
  instance.open();
  EXPECT_EQ(instance.dispatch(probe::ASK_PIN_COUNT), probe::DESCRIBED_PINS + 2);
  for (int32_t pin : {7, 8}) {
    EXPECT_EQ(instance.dispatch(probe::ASK_PIN_DATATYPE, pin), DT_FSAMPLE) << "pin " << pin;
    bool has_variable = false;
    const int32_t word = pinWord(instance, pin, &has_variable);
    ASSERT_TRUE(has_variable) << "pin " << pin;
    const float* data = host.buffer(pin).data();
    // A sample pin's variable holds the address of its buffer, so the word is compared with the
    // pointer's bytes, not with a sample.
    EXPECT_EQ(std::memcmp(&word, &data, sizeof word), 0) << "pin " << pin << " holds its buffer";
  }
  // Each buffer asked once, with its own index; the clock edition also asks
  // for the described sample pin that has no variable.
  EXPECT_EQ(bufferRequests(host),
            GetParam().dice ? (std::vector<int32_t>{7, 8}) : (std::vector<int32_t>{6, 7, 8}));
}

TEST_P(PinTest, PinCountFollowsTheEdition) {
  Host host(5);
  SepModule instance(*m_file, &host);
  instance.open();
  // The clock's edition makes the host's count; the random generator's
  // makes at least the described pins.
  EXPECT_EQ(instance.dispatch(probe::ASK_PIN_COUNT), GetParam().dice ? probe::DESCRIBED_PINS : 5);
  // With five pins the clock edition's table ends at pin 4 and pin 5 answers -1; the other edition
  // still has it as a described pin.
  EXPECT_EQ(instance.dispatch(probe::ASK_PIN_DATATYPE, 5), GetParam().dice ? DT_WORD : -1);
  // The clock edition's table stops short of pin 6, the described sample pin it would ask a buffer
  // for. The other edition has that pin but does not ask, as it has no variable.
  EXPECT_TRUE(bufferRequests(host).empty());
}

TEST_P(PinTest, DescribedPinsWithoutVariableGetStorageOnlyInTheClockEdition) {
  Host host(probe::DESCRIBED_PINS);
  SepModule instance(*m_file, &host);
  instance.open();
  struct Expect {
    int32_t pin;
    bool clock_storage;
  };
  for (Expect e : {Expect{probe::PIN_CHOICE, true}, Expect{probe::PIN_TEXT, false},
                   Expect{probe::PIN_BOOL, true}, Expect{probe::PIN_FLOAT, true},
                   Expect{probe::PIN_WORD, false}, Expect{probe::PIN_EXTRA, true}}) {
    bool has_variable = true;
    const int32_t word = pinWord(instance, e.pin, &has_variable);
    // The random generator's edition is expected to give none of these pins storage, whatever the
    // table says.
    EXPECT_EQ(has_variable, e.clock_storage && !GetParam().dice) << "pin " << e.pin;
    // New storage starts at zero, except for the extra pin: it is a sample pin, so its storage
    // holds a buffer address.
    if (has_variable && e.pin != probe::PIN_EXTRA) {
      EXPECT_EQ(word, 0) << "pin " << e.pin;
    }
  }
  EXPECT_EQ(instance.dispatch(probe::ASK_VARIABLE_IS_OWN, probe::PIN_SIGNAL), 1);
  EXPECT_EQ(instance.dispatch(probe::ASK_PIN_STATUS, probe::PIN_SIGNAL), PS_QUIET);
}

TEST_P(PinTest, OneOffChangeIsSeenOnceAndStreamingStays) {
  Host host(probe::DESCRIBED_PINS);
  SepModule instance(*m_file, &host);
  instance.open();
  instance.postPinChange(0, probe::PIN_SIGNAL, PS_CHANGED_ONCE);
  instance.postPinChange(0, probe::PIN_EXTRA, PS_STREAMING);
  host.calls().clear();
  instance.runBlock(1);
  const Trace trace = probeTrace(host.calls().all());
  // Two pin reports and then one process report. Both changes are due at the first sample, so they
  // come before any processing and do not split the block.
  ASSERT_EQ(trace.size(), 3u);
  // rfind with position 0 tests only the start of the line, leaving the value and clock after it
  // unchecked.
  EXPECT_EQ(trace[0].rfind("pin 4 status 1 ", 0), 0u) << trace[0];
  EXPECT_EQ(trace[1].rfind("pin 6 status 2 ", 0), 0u) << trace[1];
  // The handler saw status 1, yet the pin is quiet again after the block; the streaming pin keeps
  // its status.
  EXPECT_EQ(instance.dispatch(probe::ASK_PIN_STATUS, probe::PIN_SIGNAL), PS_QUIET);
  EXPECT_EQ(instance.dispatch(probe::ASK_PIN_STATUS, probe::PIN_EXTRA), PS_STREAMING);
}

TEST_P(PinTest, SamplePinChangeStoresNoValueButReadsTheSampleAtTheClock) {
  Host host(probe::DESCRIBED_PINS);
  SepModule instance(*m_file, &host);
  // The two samples differ, so a read at the start of the block would report 0.25 instead of the
  // 0.75 at the event.
  host.buffer(probe::PIN_SIGNAL)[0] = 0.25f;
  host.buffer(probe::PIN_SIGNAL)[3] = 0.75f;
  host.answers.sample_clock = 500;
  instance.open();
  // The block starts at clock 500, so a change at 503 falls on sample 3. That cuts the eight
  // samples into 3 from offset 0 and 5 from offset 3, with the pin report between them. The value
  // sent along would overwrite the buffer address if it were stored.
  instance.postPinChange(503, probe::PIN_SIGNAL, PS_STREAMING, 0x12345678);
  host.calls().clear();
  instance.runBlock(8);
  EXPECT_EQ(probeTrace(host.calls().all()),
            (Trace{"A 0+3 @500", "pin 4 status 2 value 0.75 @503", "A 3+5 @503"}));
  bool has_variable = false;
  const int32_t word = pinWord(instance, probe::PIN_SIGNAL, &has_variable);
  const float* data = host.buffer(probe::PIN_SIGNAL).data();
  EXPECT_EQ(std::memcmp(&word, &data, sizeof word), 0) << "still the buffer's address";
}

TEST_P(PinTest, TextChangeGoesToTheHostInsteadOfBeingStored) {
  Host host(probe::DESCRIBED_PINS);
  SepModule instance(*m_file, &host);
  instance.open();
  instance.postPinChange(0, probe::PIN_TEXT, PS_CHANGED_ONCE, 4242);
  host.calls().clear();
  instance.runBlock(1);
  const Trace trace = probeTrace(host.calls().all());
  ASSERT_EQ(trace.size(), 3u);
  // The value is passed to the host for pin 1 before the module is told of the change.
  EXPECT_EQ(trace[0], "pin value 1 4242");
  EXPECT_EQ(trace[1].rfind("pin 1 status 1 value -1 ", 0), 0u) << trace[1];
}

TEST_P(PinTest, ChangeForAPinOutsideTheTableIsIgnored) {
  Host host(probe::DESCRIBED_PINS);
  SepModule instance(*m_file, &host);
  instance.open();
  instance.postPinChange(0, 99, PS_STREAMING);
  instance.postPinChange(0, -1, PS_STREAMING);
  host.calls().clear();
  instance.runBlock(2);
  // One index is above the table and one below it. Neither change reaches the module or splits the
  // block, so a single stretch of two samples remains.
  EXPECT_EQ(probeTrace(host.calls().all()), (Trace{"A 0+2 @0"}));
}

INSTANTIATE_TEST_SUITE_P(Editions, PinTest, testing::ValuesIn(kProbeEditions), editionName);

// Values stored by datatype, in the edition that gives described pins storage.
struct StoredValueCase {
  int32_t pin;
  int32_t value;
  const char* reported;  // the value the module reads, as the probe prints it
  int32_t word;          // the 32 bits of the pin's storage afterwards
};

// A choice keeps the low 16 bits: 0x00012345 becomes 0x2345, which is 9029. For -3 the storage
// reads 0xFFFD with its upper half still zero, while the module sees a signed -3. A bool turns any
// non-zero value, here 7, into 1.
constexpr StoredValueCase kStoredValueCases[] = {
    {probe::PIN_CHOICE, 0x00012345, "9029", 0x2345},          // 16 bits kept
    {probe::PIN_CHOICE, -3, "-3", 0xFFFD},
    {probe::PIN_BOOL, 7, "1", 1},
    {probe::PIN_BOOL, 0, "0", 0},
    {probe::PIN_FLOAT, 0x3F400000, "0.75", 0x3F400000},       // the float's bit pattern
};

class StoredValueTest : public testing::TestWithParam<StoredValueCase> {};

TEST_P(StoredValueTest, ClockEditionStoresTheValueByDatatype) {
  const StoredValueCase& c = GetParam();
  // Only the clock edition is opened, since the other gives these pins no storage to look at.
  auto file = host::PluginFile::open(PLUGIN_SEP_PROBE_CLOCK);
  Host host(probe::DESCRIBED_PINS);
  SepModule instance(*file, &host);
  instance.open();
  instance.postPinChange(0, c.pin, PS_CHANGED_ONCE, c.value);
  host.calls().clear();
  instance.runBlock(1);
  const Trace trace = probeTrace(host.calls().all());
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0], "pin " + std::to_string(c.pin) + " status 1 value " + c.reported + " @0")
      << "pin " << c.pin << " value " << c.value;
  // Read after the block: the status of a one-off change passes, but the stored value stays.
  EXPECT_EQ(pinWord(instance, c.pin), c.word) << "pin " << c.pin << " value " << c.value;
}

INSTANTIATE_TEST_SUITE_P(Datatypes, StoredValueTest, testing::ValuesIn(kStoredValueCases));

}  // namespace
}  // namespace sep_test
