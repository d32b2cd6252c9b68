// The DSP framework through the probe module, in its three variants.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "host/raw/first_interface_halves.h"
#include "probe_protocol.h"

namespace {

using host::raw::DspHalf;

// The probe's side channel: DISP_CUSTOM with the command in the index.
int32_t custom(DspHalf& m, int32_t command, void* ptr) {
  // Value is fixed at 0 and the return is the module's own answer, which the helpers below drop:
  // they get their results through ptr.
  return m.dispatch(DISP_CUSTOM, command, 0, ptr);
}
// Sends the address of the parameter copy, which lives until dispatch returns. Tests that need a
// scenario set it before DISP_OPEN or the first pin query, because those calls are where its pin
// records show up.
void setScenario(DspHalf& m, int32_t s) { custom(m, probe::SET_SCENARIO, &s); }
probe::PinsReport pinsReport(DspHalf& m) {
  probe::PinsReport r{};
  custom(m, probe::GET_PINS, &r);
  return r;
}
// The query logs itself before the copy is made, so the last entry is always GET_LOG and the event
// under test sits at count - 2 or earlier.
probe::Log probeLog(DspHalf& m) {
  probe::Log l{};
  custom(m, probe::GET_LOG, &l);
  return l;
}

// The host every probe test scripts: 16 pin buffers of 64 samples; the pin
// count and the clocks are each test's.
struct ProbeHost : host::raw::Host {
  // Tests compare addresses taken from these vectors with what the module stored at open, so a
  // buffer must not be resized once a module has been opened on it.
  ProbeHost() { answers.buffers.assign(16, std::vector<float>(64, 0.0f)); }
};

// One build of the probe and what sets it apart. The edition selects which behaviour a test
// expects; checked means that a broken contract ends the process instead of being let through.
struct Variant {
  const char* name;
  const char* path;
  int32_t edition;
  bool checked;
  // Compared with the size the reference record declares, then divided by 4 to walk it as 32-bit
  // words: 12 is the routine and two zero words, 16 the routine and three.
  int32_t process_ref_bytes;
};

constexpr Variant kChecked{"checked", PLUGIN_PROBE_CHECKED, 2230, true, 12};
constexpr Variant kPlayer{"player", PLUGIN_PROBE_PLAYER, 2230, false, 16};
constexpr Variant kEarlier{"2080", PLUGIN_PROBE_2080, 2080, false, 12};
constexpr Variant kVariants[] = {kChecked, kPlayer, kEarlier};

// GoogleTest builds a new fixture for each test, so call logs and scripted answers start fresh.
// Modules are locals of the test bodies and therefore die before the host and the file they use.
class Framework : public ::testing::TestWithParam<Variant> {
 protected:
  const host::PluginFile& file() { return *m_file; }
  std::shared_ptr<host::PluginFile> m_file = host::PluginFile::open(GetParam().path);
  ProbeHost h;
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which also binds the name field of any new variant.
std::string variantName(const ::testing::TestParamInfo<Variant>& info) { return info.param.name; }

TEST_P(Framework, EntryPointsAnswerOnlyIndexZeroAndKnownHalves) {
  ModuleProperties p;
  // A non-zero pattern, so that a refused index that still cleared the structure would show up in
  // the comparison below.
  std::memset(&p, 0xAB, sizeof p);
  const ModuleProperties before = p;
  EXPECT_EQ(file().getModuleProperties(1, &p), 0);
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  EXPECT_EQ(file().makeModule(0, 3, &host::raw::Host::callback, 0), nullptr);
  EXPECT_EQ(file().makeModule(1, 1, &host::raw::Host::callback, 0), nullptr);
}

TEST_P(Framework, RecordIsInsideTheObjectAtAFixedDistance) {
  DspHalf a(file(), &h, 5), b(file(), &h, 6);
  // Absolute addresses differ between the two objects, so only the offset from object to record
  // can be compared.
  EXPECT_EQ(reinterpret_cast<char*>(a.record()) - static_cast<char*>(a.record()->module),
            reinterpret_cast<char*>(b.record()) - static_cast<char*>(b.record()->module));
  EXPECT_EQ(a.record()->version, 1);
  EXPECT_EQ(a.record()->host_handle, 5);
  EXPECT_EQ(a.record()->reserved0, 0);
  for (int32_t w : a.record()->reserved1) EXPECT_EQ(w, 0);
  EXPECT_NE(a.record()->process, nullptr);
}

// Pins 4 to 6 must each hold, in a slot of their own, the address of the host buffer with the same
// number.
TEST_P(Framework, AutoDuplicatedPinsGetTheirOwnBuffersAskedOnce) {
  h.answers.pin_count = 7;
  DspHalf m(file(), &h);
  m.dispatch(DISP_OPEN);
  const auto r = pinsReport(m);
  ASSERT_EQ(r.count, 7);
  for (int32_t i : {4, 5, 6}) {
    EXPECT_EQ(r.pins[i].datatype, DT_FSAMPLE) << i;
    EXPECT_TRUE(r.pins[i].variable_is_own_slot) << i;
    EXPECT_EQ(r.pins[i].value_at_variable, reinterpret_cast<uintptr_t>(h.answers.buffers[i].data())) << i;
  }
  // Three requests in total, in pin order: pins 0 to 3 ask for no buffer, and no pin asks twice.
  const auto asked = h.calls().withOpcode(HOST_PIN_BUFFER);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].index, 4);
  EXPECT_EQ(asked[1].index, 5);
  EXPECT_EQ(asked[2].index, 6);
  EXPECT_FALSE(r.pins[0].variable_is_own_slot);  // bound to the module's variable
  EXPECT_TRUE(r.pins[2].variable_is_own_slot);   // choice without variable reads 0
  // Only the low 16 bits are compared; whatever lies above them at that address is left open.
  EXPECT_EQ(r.pins[2].value_at_variable & 0xFFFF, 0u);
  EXPECT_EQ(r.pins[3].variable, nullptr);        // text without variable
}

TEST_P(Framework, FewerHostPinsThanRecordsMakesOnlyThoseAndNoneWithoutAHost) {
  h.answers.pin_count = 2;
  DspHalf m(file(), &h);
  m.dispatch(DISP_OPEN);
  EXPECT_EQ(pinsReport(m).count, 2);
  // With no host there is nobody to ask for a pin count. The check is simply that the open
  // returns.
  DspHalf lonely(file(), nullptr);
  lonely.dispatch(DISP_OPEN);
  h.answers.pin_count = 0;
  DspHalf none(file(), &h);
  none.dispatch(DISP_OPEN);
  probe::Log log = probeLog(none);
  EXPECT_GE(log.count, 1);  // dispatch and custom still work without pins
}

TEST_P(Framework, UiOnlyRecordsTakeAPropertyIndexButNoPinNumber) {
  // b_index is where the sample pin lands in the later edition. With UI_ONLY the record before it
  // takes no pin number, so it is pin 1; with UI_DUAL that record counts and it is pin 2.
  for (auto [scenario, b_index] : {std::pair{probe::UI_ONLY, 1}, std::pair{probe::UI_DUAL, 2}}) {
    h.answers.pin_count = 3;
    DspHalf m(file(), &h);
    setScenario(m, scenario);
    m.dispatch(DISP_OPEN);
    const auto r = pinsReport(m);
    // The earlier edition makes every record a pin.
    const int32_t expected = GetParam().edition == 2080 ? 2 : b_index;
    EXPECT_EQ(r.pins[expected].datatype, DT_FSAMPLE) << "scenario " << scenario;
    // Where a record was passed over, the pin count must still reach the 3 the host gave.
    if (expected == 1) {
      EXPECT_EQ(r.count, 3);
    }
  }
}

// One pin per datatype. Those with storage point at their own slot, text and the unknown type
// leave the pointer null, and the sample pin is checked by what its slot holds: the address of
// host buffer 5.
TEST_P(Framework, OwnSlotsFollowTheDatatype) {
  h.answers.pin_count = 7;
  DspHalf m(file(), &h);
  setScenario(m, probe::OWN_SLOTS);
  m.dispatch(DISP_OPEN);
  const auto r = pinsReport(m);
  ASSERT_EQ(r.count, 7);
  EXPECT_TRUE(r.pins[0].variable_is_own_slot);  // choice
  EXPECT_TRUE(r.pins[1].variable_is_own_slot);  // bool
  EXPECT_TRUE(r.pins[2].variable_is_own_slot);  // float
  // A word gets a slot only from the later edition.
  EXPECT_EQ(r.pins[3].variable_is_own_slot, GetParam().edition != 2080);
  EXPECT_EQ(r.pins[4].variable, nullptr);       // text
  EXPECT_EQ(r.pins[5].value_at_variable, reinterpret_cast<uintptr_t>(h.answers.buffers[5].data()));
  EXPECT_EQ(r.pins[6].variable, nullptr);       // unknown datatype
}

TEST_P(Framework, RoutineSwitchIsAnnouncedOnceAndTakenFromTheRecord) {
  h.answers.pin_count = 5;
  DspHalf m(file(), &h);
  m.dispatch(DISP_OPEN);
  const SemProcess empty = m.record()->process;
  int32_t one = 1;
  custom(m, probe::SET_ROUTINE, &one);
  // Selecting the routine that is already running must not notify the host again, hence one call
  // after two requests.
  custom(m, probe::SET_ROUTINE, &one);
  EXPECT_EQ(h.calls().withOpcode(HOST_PROCESS_FUNCTION_CHANGED).size(), 1u);
  EXPECT_NE(m.record()->process, empty);
  std::vector<float> out(8, 0.0f);
  float* out_ptr = out.data();
  // "Out" is bound to the module's variable: the host writes the buffer address.
  SEPinProperties p{};
  ASSERT_EQ(m.dispatch(DISP_GET_PIN_PROPERTIES, 1, 0, &p), 1);
  std::memcpy(p.variable_ptr, &out_ptr, sizeof out_ptr);
  // Start 2, length 3: the routine writes its ones to indices 2, 3 and 4 and must leave the
  // samples on both sides at 0.
  m.process(2, 3);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 1, 1, 0, 0, 0}));
  int32_t two = 2;
  custom(m, probe::SET_ROUTINE, &two);
  // The call log is cumulative: one notice from the first switch and one from this one.
  EXPECT_EQ(h.calls().withOpcode(HOST_PROCESS_FUNCTION_CHANGED).size(), 2u);
}

TEST_P(Framework, PinChangeEventsBecomeStatusChanges) {
  h.answers.pin_count = 5;
  // The events below are stamped 40 to agree with this clock; the checked variant ends the process
  // when stamp and clock differ.
  h.answers.sample_clock = 40;
  DspHalf m(file(), &h);
  m.dispatch(DISP_OPEN);
  // For a pin change the third field is the new status and the fifth the pin number; a message
  // uses the third and fourth for its two values.
  m.event(SeEvent{40, EV_PIN_CHANGE, PS_CHANGED_ONCE, 0, 2, nullptr});
  m.event(SeEvent{40, EV_PIN_CHANGE, PS_STREAMING, 0, 0, nullptr});
  m.event(SeEvent{40, EV_MESSAGE, 7, 0x12345, 0, nullptr});
  m.event(SeEvent{40, 99, 0, 0, 0, nullptr});
  const auto log = probeLog(m);
  ASSERT_GE(log.count, 3);
  EXPECT_EQ(log.entries[0].kind, probe::STATUS);
  EXPECT_EQ(log.entries[0].a, 2);
  EXPECT_EQ(log.entries[0].b, PS_CHANGED_ONCE);  // seen during the call
  EXPECT_EQ(log.entries[1].b, PS_STREAMING);
  EXPECT_EQ(log.entries[2].kind, probe::MESSAGE);
  EXPECT_EQ(log.entries[2].a, 40);
  EXPECT_EQ(log.entries[2].b, 7);
  EXPECT_EQ(log.entries[2].c, 0x2345);  // value 2 as a 16-bit integer
  const auto r = pinsReport(m);
  EXPECT_EQ(r.pins[2].status, PS_QUIET);  // a one-off change is reported once
  EXPECT_EQ(r.pins[0].status, PS_STREAMING);
}

TEST_P(Framework, DispatcherOpcodes) {
  DspHalf m(file(), &h);
  EXPECT_EQ(m.dispatch(20), 0);
  EXPECT_EQ(m.dispatch(DISP_QUERY_4), 0);
  EXPECT_EQ(m.dispatch(DISP_GET_MODULE_PROPERTIES), 0);
  // Index 0 and -1 reach only the plain resync hook. Index 3 reaches the plain hook first and
  // then, in the later edition, the indexed one, which gives three plain entries and one indexed.
  m.dispatch(DISP_RESYNC, 0);
  m.dispatch(DISP_RESYNC, -1);
  m.dispatch(DISP_RESYNC, 3);
  m.dispatch(DISP_CUSTOM, 99, 5, nullptr);
  const auto log = probeLog(m);
  std::vector<std::pair<int32_t, int32_t>> seen;
  for (int32_t i = 0; i < log.count; ++i) seen.emplace_back(log.entries[i].kind, log.entries[i].a);
  std::vector<std::pair<int32_t, int32_t>> expected{{probe::RESYNC, 0}, {probe::RESYNC, 0}, {probe::RESYNC, 0}};
  if (GetParam().edition != 2080) expected.emplace_back(probe::RESYNC_INDEX, 3);
  expected.emplace_back(probe::CUSTOM, 99);
  expected.emplace_back(probe::CUSTOM, probe::GET_LOG);  // the query itself
  EXPECT_EQ(seen, expected);
  // The earlier edition hands only index and pointer to onCustom.
  EXPECT_EQ(log.entries[log.count - 2].b, GetParam().edition == 2080 ? 0 : 5);
  SEPinProperties missing;
  // Pin 9 does not exist: the answer must be 0 and the caller's structure must keep its pattern.
  std::memset(&missing, 0x5A, sizeof missing);
  const SEPinProperties before = missing;
  EXPECT_EQ(m.dispatch(DISP_GET_PIN_PROPERTIES, 9, 0, &missing), 0);
  EXPECT_EQ(std::memcmp(&missing, &before, sizeof missing), 0);
  EXPECT_EQ(m.dispatch(DISP_CLOSE), 1);
}

TEST_P(Framework, ProcessReferenceRecordIsSharedAndRewritten) {
  DspHalf a(file(), &h), b(file(), &h);
  const int32_t ra = a.dispatch(DISP_GET_PROCESS_REF);
  if (GetParam().edition == 2080) {
    EXPECT_EQ(ra, 0);
    return;
  }
  ASSERT_NE(ra, 0);
  // The address comes back as a signed 32-bit number. Going through uint32_t first keeps one above
  // 0x7FFFFFFF from being sign-extended on the way to uintptr_t.
  const auto* words = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(ra)));
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(static_cast<int32_t>(words[1]), GetParam().process_ref_bytes);
  EXPECT_EQ(words[3], 0u);
  auto inside = [](const DspHalf& d, uint32_t address) {
    const uintptr_t object = reinterpret_cast<uintptr_t>(d.record()->module);
    // 4096 is just a generous window for "within the object", not its size.
    return address > object && address < object + 4096;
  };
  EXPECT_TRUE(inside(a, words[2]));
  // The stored reference starts with the routine the record runs; the rest is 0.
  const auto* ref = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(words[2]));
  EXPECT_EQ(ref[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a.record()->process)));
  for (int32_t k = 1; k < GetParam().process_ref_bytes / 4; ++k) EXPECT_EQ(ref[k], 0u);
  // Both modules return the same record, and b's query has just replaced the reference in
  // words[2]. A caller must therefore finish with one module's record before asking another.
  EXPECT_EQ(b.dispatch(DISP_GET_PROCESS_REF), ra);
  EXPECT_TRUE(inside(b, words[2]));
}

TEST_P(Framework, PinValueAndStatusToTheHost) {
  h.answers.pin_count = 5;
  h.answers.sample_clock = 105;
  h.answers.buffer_clock = 100;
  // Each sample holds its own index, so the value read back tells the offset used: clock 105 less
  // buffer start 100 gives 5.0, and clock 100 gives 0.0.
  for (int k = 0; k < 64; ++k) h.answers.buffers[4][k] = static_cast<float>(k);
  DspHalf m(file(), &h);
  m.dispatch(DISP_OPEN);
  probe::ValueAtClock v{4, 0.0f};
  custom(m, probe::VALUE_AT_CLOCK, &v);
  EXPECT_EQ(v.value, 5.0f);
  h.answers.sample_clock = 100;
  custom(m, probe::VALUE_AT_CLOCK, &v);
  EXPECT_EQ(v.value, 0.0f);
  probe::Transmit t{1, 123, PS_CHANGED_ONCE};
  custom(m, probe::TRANSMIT, &t);
  const auto sent = h.calls().withOpcode(HOST_PIN_STATUS);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].index, 1);
  EXPECT_EQ(sent[0].value, PS_CHANGED_ONCE);
  EXPECT_EQ(sent[0].ptr, 123u);
  // The call carries the sender's record, by which a host can tell which module it came from.
  EXPECT_EQ(sent[0].record, m.record());
}

TEST_P(Framework, PatchStoreRuleAppliesOnlyToCheckedBuilds) {
  for (auto scenario : {probe::STORE_OUTPUT, probe::STORE_PRIVATE}) {
    DspHalf m(file(), &h);
    setScenario(m, scenario);
    SEPinProperties p{};
    EXPECT_EQ(m.dispatch(DISP_GET_PIN_PROPERTIES, 0, 0, &p), 1) << scenario;
  }
  // On the checked variant each of these three calls ends the process, so there they are covered
  // by the death tests below.
  if (!GetParam().checked) {
    DspHalf m(file(), &h);
    setScenario(m, probe::STORE_INPUT);
    SEPinProperties p{};
    EXPECT_EQ(m.dispatch(DISP_GET_PIN_PROPERTIES, 0, 0, &p), 1);
    EXPECT_EQ(m.dispatch(DISP_POST_EVENT), 0);
    EXPECT_EQ(m.dispatch(DISP_EVENTS_IDLE), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, Framework, ::testing::ValuesIn(kVariants), variantName);

TEST(EarlierEdition, ScheduleCallHandsTheHostAnEventThatCallsBack) {
  auto file = host::PluginFile::open(PLUGIN_PROBE_2080);
  ProbeHost h;
  h.answers.sample_clock = 321;
  DspHalf m(*file, &h);
  uint32_t stamp = 321;
  // The stamp equals the host's clock, so the event can be handed straight back without a clock
  // mismatch.
  custom(m, probe::SCHEDULE, &stamp);
  ASSERT_EQ(h.addedEvents().size(), 1u);
  const SeEvent e = h.addedEvents()[0];
  EXPECT_EQ(e.time_stamp, 321u);
  EXPECT_EQ(e.event_type, EV_SCHEDULED_CALL);
  EXPECT_EQ(e.int_parm1, 0);
  EXPECT_EQ(e.int_parm2, 0);
  EXPECT_EQ(e.next, nullptr);
  m.event(e);
  const auto log = probeLog(m);
  EXPECT_EQ(log.entries[log.count - 2].kind, probe::SCHEDULED);  // before the log query
}

// --- contract violations end the process with the report ---

TEST(ContractDeathTest, GetPinWithoutPins) {
  // EXPECT_EXIT runs its block in a child process, so the module is built inside it and the exit
  // leaves this process untouched. No pin count is set, so the open makes no pins and asking for
  // pin 0 trips the assertion.
  auto file = host::PluginFile::open(PLUGIN_PROBE_CHECKED);
  EXPECT_EXIT(
      {
        ProbeHost h;
        DspHalf m(*file, &h);
        m.dispatch(DISP_OPEN);
        int32_t index = 0;
        custom(m, probe::CALL_GET_PIN, &index);
      },
      ::testing::ExitedWithCode(3), "Assertion failed: m_pins != 0, file SEModule_base, line 150");
}

TEST(ContractDeathTest, EventAtAnotherClock) {
  // The clock stands at 10 and the event says 11. The expected text is a regular expression, in
  // which the two dots after SampleClock stand for its parentheses.
  auto file = host::PluginFile::open(PLUGIN_PROBE_CHECKED);
  EXPECT_EXIT(
      {
        ProbeHost h;
        h.answers.pin_count = 5;
        h.answers.sample_clock = 10;
        DspHalf m(*file, &h);
        m.dispatch(DISP_OPEN);
        SeEvent e;
        e.time_stamp = 11;
        e.event_type = EV_PIN_CHANGE;
        m.event(e);
      },
      ::testing::ExitedWithCode(3),
      "Assertion failed: e->time_stamp == SampleClock.., file SEModule_base, line 276");
}

TEST(ContractDeathTest, SecondInterfaceOpcodes) {
  // Neither opcode needs pins, so a null host will do. Each needs a block of its own because the
  // first assertion ends its process.
  auto file = host::PluginFile::open(PLUGIN_PROBE_CHECKED);
  EXPECT_EXIT(
      {
        DspHalf m(*file, nullptr);
        m.dispatch(DISP_POST_EVENT);
      },
      ::testing::ExitedWithCode(3), "Assertion failed: false, file SEModule_base, line 99");
  EXPECT_EXIT(
      {
        DspHalf m(*file, nullptr);
        m.dispatch(DISP_EVENTS_IDLE);
      },
      ::testing::ExitedWithCode(3), "Assertion failed: false, file SEModule_base, line 119");
}

TEST(ContractDeathTest, PatchStoreOnAPlainInput) {
  // The same scenario is answered with 1 by the unchecked variants. The pattern leaves the text
  // around SEPinProperties open and pins down only file and line.
  auto file = host::PluginFile::open(PLUGIN_PROBE_CHECKED);
  EXPECT_EXIT(
      {
        DspHalf m(*file, nullptr);
        setScenario(m, probe::STORE_INPUT);
        SEPinProperties p{};
        m.dispatch(DISP_GET_PIN_PROPERTIES, 0, 0, &p);
      },
      ::testing::ExitedWithCode(3),
      "Assertion failed: ...SEPinProperties.*, file SEModule_base, line 80");
}

TEST(ContractDeathTest, ValueAtClockOnAnotherDatatype) {
  // Pin 2 is the choice pin, not a sample pin, so the datatype check fires before a buffer is
  // read.
  auto file = host::PluginFile::open(PLUGIN_PROBE_CHECKED);
  EXPECT_EXIT(
      {
        ProbeHost h;
        h.answers.pin_count = 5;
        DspHalf m(*file, &h);
        m.dispatch(DISP_OPEN);
        probe::ValueAtClock v;
        v.pin = 2;
        custom(m, probe::VALUE_AT_CLOCK, &v);
      },
      ::testing::ExitedWithCode(3), "Assertion failed: m_datatype == DT_FSAMPLE, file SEPin, line 125");
}

}  // namespace
