// The float-to-bool converter: its GUI half does the work, its DSP half
// only wakes it once through the host and sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef interface  // a name of the host's
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "host/patch.h"
#include "host/sem_instance.h"

namespace {

using host::Half;
using host::HostAnswers;
using host::Patch;
using host::SemInstance;

// Indexes of the GUI half's two pins. The DSP half declares none, so these numbers mean something
// only to the guiPin calls, the GUI value setters and the index of logged GUI host calls.
constexpr int32_t kFloatIn = 0, kBoolOut = 1;

// A patch holding one converter. Logging is switched on before add(), because the module is
// initialised and evaluates once while it is being added; switched on later, the log would lack
// those calls. The patch keeps the instance and m merely points at it.
struct Converter {
  explicit Converter(HostAnswers answers = {}) : patch(44100.0f, 32) {
    patch.logCalls();
    m = static_cast<SemInstance*>(&patch.add(PLUGIN_FLOAT_TO_BOOL, "", answers));
  }
  // One evaluation reads Float In once, so the GUI half's value reads count the evaluations.
  // Adding the module already leaves a count of 1, which is why tests compare with an earlier
  // count or clear the log first.
  size_t evaluations() const { return m->calls().count(HOST_GUI_GET_VALUE, Half::Gui); }
  Patch patch;
  SemInstance* m;
};

TEST(FloatToBool, DescribesItself) {
  Converter f;
  EXPECT_EQ(f.m->moduleName(), "QV_Truthgate");
  EXPECT_EQ(f.m->moduleId(), "vonquel QV_Truthgate ");
  EXPECT_EQ(f.m->sdkVersion(), 2080);
  EXPECT_EQ(f.m->dsp()->magic, 0x7401FE83u);
  ASSERT_NE(f.m->gui(), nullptr);
  EXPECT_EQ(f.m->gui()->magic, SEGUI_MAGIC);
  // Both pins belong to the GUI half, so the DSP half's list is empty and asking it for pin 0
  // answers 0.
  EXPECT_TRUE(f.m->pins().empty());
  SEPinProperties p{};
  EXPECT_EQ(f.m->dispatch(DISP_GET_PIN_PROPERTIES, 0, 0, &p), 0);

  // The 5 is a marker: a query that cleared or filled the reserved field would change it, while a
  // field left at zero could not show a write of zero.
  ModuleProperties properties{};
  properties.reserved = 5;
  ASSERT_EQ(f.m->file().getModuleProperties(0, &properties), 1);
  EXPECT_EQ(properties.flags, 256);
  EXPECT_EQ(properties.reserved, 5);
  EXPECT_NE(std::string(properties.about).find("1.0"), std::string::npos);
  // Index 1 is past the file's one module: the query answers 0 and leaves id null.
  ModuleProperties other{};
  EXPECT_EQ(f.m->file().getModuleProperties(1, &other), 0);
  EXPECT_EQ(other.id, nullptr);
}

TEST(FloatToBool, IdentifierIsRebuiltAtEveryQuery) {
  Converter f;
  ModuleProperties first{};
  ASSERT_EQ(f.m->file().getModuleProperties(0, &first), 1);
  // Spoil the library's buffer: the next query formats it anew.
  char* id = const_cast<char*>(first.id);
  // The terminator stays, so the spoiled buffer is still a string of the same length, and a query
  // that did not write it anew would return a row of x.
  std::memset(id, 'x', std::strlen(id));
  ModuleProperties second{};
  ASSERT_EQ(f.m->file().getModuleProperties(0, &second), 1);
  EXPECT_STREQ(second.id, "vonquel QV_Truthgate ");
  // Both queries hand out the same buffer, so first.id shows the restored text as well.
  EXPECT_EQ(second.id, first.id);
}

// A host may ask for the description on two threads at once: each reads the
// identifier while the other's query runs, and must read it whole.
TEST(FloatToBool, IdentifierReadsWholeWhileAnotherThreadQueries) {
  Converter f;
  constexpr int kQueries = 100000;
  std::atomic<int> ready{0};
  std::atomic<int> reads{0};
  std::atomic<int> wrong{0};
  std::string seen;
  // Each thread reports itself and spins until both have, so that the two loops overlap instead of
  // one finishing before the other starts.
  auto query = [&] {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    for (int q = 0; q < kQueries; ++q) {
      ModuleProperties properties{};
      // A failed query counts as wrong and is not read, so the total of reads then falls short of
      // 200000.
      if (f.m->file().getModuleProperties(0, &properties) != 1 || !properties.id) {
        wrong.fetch_add(1);
        continue;
      }
      // The text is copied once, so what is compared is also what gets reported, even if the
      // buffer changes in between.
      const std::string id = properties.id;
      reads.fetch_add(1);
      // fetch_add returns the old count, so just the thread that raises it from 0 writes seen.
      // That needs no lock, and the main thread reads seen after both joins.
      if (id != "vonquel QV_Truthgate " && wrong.fetch_add(1) == 0) seen = id;
    }
  };
  std::thread one(query);
  std::thread two(query);
  one.join();
  two.join();
  EXPECT_EQ(reads.load(), 2 * kQueries);
  EXPECT_EQ(wrong.load(), 0) << wrong.load() << " of " << 2 * kQueries << " queries, first \""
                             << seen << "\"";
}

// Makes the pages holding [at, at + size) read-only, or writable again.
bool protectPages(const void* at, size_t size, bool read_only) {
#if defined(_WIN32)
  // VirtualProtect fails without a place to store the former protection, though the value is not
  // used here.
  DWORD before = 0;
  return VirtualProtect(const_cast<void*>(at), size, read_only ? PAGE_READONLY : PAGE_READWRITE,
                        &before) != 0;
#else
  // mprotect wants a start on a page boundary, so the address is rounded down and the length grows
  // by the same amount. With pages of 4096, 22 bytes at 0x5010 become 38 bytes from 0x5000. The
  // end needs no rounding, since a page touched in part is covered whole.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(at) + size;
  return mprotect(reinterpret_cast<void*>(first), end - first,
                  read_only ? PROT_READ : PROT_READ | PROT_WRITE) == 0;
#endif
}

// Once the library's buffer holds the identifier a query only reads it, so
// no query can be caught half-way through writing it: with the buffer's
// pages read-only, where a write would end the program, queries still answer.
TEST(FloatToBool, AQueryWritesNothingWhenTheBufferHoldsTheIdentifier) {
  Converter f;
  ModuleProperties first{};
  ASSERT_EQ(f.m->file().getModuleProperties(0, &first), 1);
  // The first query has filled the buffer by now; the span takes in the terminator, which a reader
  // needs too.
  const size_t span = std::strlen(first.id) + 1;
  ASSERT_TRUE(protectPages(first.id, span, true));
  int answered = 0;
  // Answers are counted, not asserted, while the pages are read-only: a failed ASSERT would leave
  // the test before they are writable again.
  for (int q = 0; q < 100; ++q) {
    ModuleProperties properties{};
    if (f.m->file().getModuleProperties(0, &properties) == 1 &&
        std::string(properties.id) == "vonquel QV_Truthgate ")
      ++answered;
  }
  ASSERT_TRUE(protectPages(first.id, span, false));
  EXPECT_EQ(answered, 100);
}

// The second argument picks the half: 1 makes the DSP half, 2 the GUI half. Other kinds, and any
// half of module 1, give null.
TEST(FloatToBool, MakeModuleBuildsOnlyItsTwoHalves) {
  Converter f;  // keeps the file loaded
  const auto& file = f.m->file();
  EXPECT_EQ(file.makeModule(0, 0, nullptr, 0), nullptr);
  EXPECT_EQ(file.makeModule(0, 3, nullptr, 0), nullptr);
  EXPECT_EQ(file.makeModule(1, 1, nullptr, 0), nullptr);
  EXPECT_EQ(file.makeModule(1, 2, nullptr, 0), nullptr);
  // These halves are made outside the patch, so the test closes each through its own dispatcher.
  // The handles 7 and 9 differ to show that each half keeps the one it was given.
  auto* dsp = static_cast<SEM_MODULE*>(file.makeModule(0, 1, nullptr, 7));
  ASSERT_NE(dsp, nullptr);
  EXPECT_EQ(dsp->magic, 0x7401FE83u);
  EXPECT_EQ(dsp->host_handle, 7);
  EXPECT_EQ(dsp->dispatcher(dsp, DISP_CLOSE, 0, 0, nullptr, 0.0f), 1);
  auto* gui = static_cast<SEGUI_MODULE*>(file.makeModule(0, 2, nullptr, 9));
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->magic, SEGUI_MAGIC);
  EXPECT_EQ(gui->host_handle, 9);
  EXPECT_EQ(gui->dispatcher(gui, GUI_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

TEST(FloatToBool, DeclaresItsGuiPinsAtInitialiseAndEvaluates) {
  Converter f;
  ASSERT_EQ(f.m->guiPinCount(), 2);
  EXPECT_EQ(f.m->guiPinName(kFloatIn), "Float In");
  EXPECT_EQ(f.m->guiPinDatatype(kFloatIn), DT_FLOAT);
  EXPECT_EQ(f.m->guiPinName(kBoolOut), "Bool Out");
  EXPECT_EQ(f.m->guiPinDatatype(kBoolOut), DT_BOOL);
  // A logged pin declaration carries the direction in its value field.
  const auto added = f.m->calls().withOpcode(HOST_GUI_ADD_PIN, Half::Gui);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].value, DR_IN);
  EXPECT_EQ(added[1].value, DR_OUT);
  EXPECT_EQ(f.evaluations(), 1u);
  // Float In starts at 0, so the evaluation at initialisation writes 0. The answer travels in the
  // integer field and f stays 0.
  const auto writes = f.m->calls().withOpcode(HOST_GUI_SET_VALUE, Half::Gui);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].index, kBoolOut);
  EXPECT_EQ(writes[0].value, 0);
  EXPECT_EQ(writes[0].f, 0.0f);
}

// GUI_INITIALISE's flag is true only for index 1: then no pins are
// declared, but the evaluation still runs.
class FloatToBoolInitialise : public ::testing::TestWithParam<int32_t> {};

TEST_P(FloatToBoolInitialise, DeclaresPinsUnlessTheFlagIsTrue) {
  const int32_t index = GetParam();
  HostAnswers answers;
  // The index has to be in the answers before the Converter is built, since initialisation happens
  // inside its constructor.
  answers.gui_initialise_index = index;
  Converter f(answers);
  EXPECT_EQ(f.m->guiPinCount(), index == 1 ? 0 : 2) << "index " << index;
  EXPECT_EQ(f.evaluations(), 1u) << "index " << index;
  const auto reads = f.m->calls().withOpcode(HOST_GUI_GET_VALUE, Half::Gui);
  EXPECT_EQ(reads[0].index, kFloatIn) << "index " << index;
  const auto writes = f.m->calls().withOpcode(HOST_GUI_SET_VALUE, Half::Gui);
  ASSERT_EQ(writes.size(), 1u) << "index " << index;
  EXPECT_EQ(writes[0].index, kBoolOut) << "index " << index;
}

// 2 and -1 tell a comparison with 1 from a test for nonzero; 0 and 1 alone would pass under
// either.
INSTANTIATE_TEST_SUITE_P(Indexes, FloatToBoolInitialise, ::testing::Values(0, 1, 2, -1));

struct TruthCase {
  float in;
  int32_t out;
};

class FloatToBoolTruth : public ::testing::TestWithParam<TruthCase> {};

TEST_P(FloatToBoolTruth, BoolOutIsFloatInNotZero) {
  const TruthCase& c = GetParam();
  Converter f;
  f.m->setGuiValueInt(kBoolOut, 1 - c.out);  // start from the other answer
  // Setting the pin notifies the GUI half, which reads Float In and writes Bool Out at once; no
  // open or run is needed.
  f.m->setGuiValueFloat(kFloatIn, c.in);
  EXPECT_EQ(f.m->guiValueInt(kBoolOut), c.out) << "Float In " << c.in;
  const auto last = f.m->calls().withOpcode(HOST_GUI_SET_VALUE, Half::Gui).back();
  EXPECT_EQ(last.index, kBoolOut) << "Float In " << c.in;
  EXPECT_EQ(last.value, c.out) << "Float In " << c.in;
  EXPECT_EQ(last.f, 0.0f) << "Float In " << c.in;
}

// Negative zero equals zero and gives 0. NaN is unequal to zero and gives 1, as do the smallest
// subnormals, which a threshold or a flush to zero would turn into 0.
constexpr TruthCase kTruthCases[] = {
    {0.0f, 0},
    {-0.0f, 0},
    {0.5f, 1},
    {-3.0f, 1},
    {1e-40f, 1},  // subnormal
    {std::numeric_limits<float>::denorm_min(), 1},
    {std::numeric_limits<float>::quiet_NaN(), 1},
    {std::numeric_limits<float>::infinity(), 1},
    {-std::numeric_limits<float>::infinity(), 1},
    {1e38f, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, FloatToBoolTruth, ::testing::ValuesIn(kTruthCases));

// Float In at 0.25 makes the answer 1, so a 0 forced onto Bool Out is overwritten by the
// evaluation it sets off.
TEST(FloatToBool, ValueChangeOfBoolOutItselfReevaluates) {
  Converter f;
  f.m->setGuiValueFloat(kFloatIn, 0.25f);
  const size_t before = f.evaluations();
  f.m->setGuiValueInt(kBoolOut, 0);
  EXPECT_EQ(f.evaluations(), before + 1);
  EXPECT_EQ(f.m->guiValueInt(kBoolOut), 1);
  // An unchanged answer is written again all the same.
  const size_t writes = f.m->calls().count(HOST_GUI_SET_VALUE, Half::Gui);
  f.m->guiDispatch(GUI_PIN_VALUE_CHANGED, kBoolOut);
  EXPECT_EQ(f.m->calls().count(HOST_GUI_SET_VALUE, Half::Gui), writes + 1);
}

TEST(FloatToBool, OpenSendsTheDspMessageThroughTheHost) {
  Converter f;
  f.m->setGuiValueFloat(kFloatIn, 2.0f);
  // Drops the evaluations from adding the module and from setting Float In, so the counts below
  // belong to open() alone. Pin values are not part of the log and remain.
  f.m->calls().clear();
  f.patch.open();
  const auto sent = f.m->calls().withOpcode(HOST_SEND_TO_GUI);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].index, 2);
  EXPECT_EQ(sent[0].value, 0);
  // The length 2 takes in the terminator; std::string("O") would hold one byte and compare
  // unequal.
  EXPECT_EQ(sent[0].text, std::string("O", 2));
  // The GUI half evaluates once, after the message.
  const auto& all = f.m->calls().all();
  // Both positions start past the end. A missing message then fails the comparison, and a missing
  // read fails the evaluation count.
  size_t message = all.size(), read = all.size();
  for (size_t k = 0; k < all.size(); ++k) {
    if (all[k].opcode == HOST_SEND_TO_GUI && all[k].half == Half::Dsp) message = k;
    if (all[k].opcode == HOST_GUI_GET_VALUE && all[k].half == Half::Gui) read = k;
  }
  EXPECT_EQ(f.evaluations(), 1u);
  EXPECT_LT(message, read);
  EXPECT_EQ(f.m->guiValueInt(kBoolOut), 1);
  EXPECT_EQ(f.m->calls().count(HOST_PROCESS_FUNCTION_CHANGED), 1u);
}

// The size stands apart from the text, so a case can include the terminator, leave it out or hold
// a zero byte in front.
struct MessageCase {
  const char* bytes;
  int32_t size;
  bool evaluates;
};

class FloatToBoolMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(FloatToBoolMessage, OnlyMessagesStartingWithOEvaluate) {
  const MessageCase& c = GetParam();
  Converter f;
  const size_t before = f.evaluations();
  // The explicit length keeps embedded zeros: "\0O" arrives as two bytes, where a plain conversion
  // would stop at the first.
  std::string bytes(c.bytes, static_cast<size_t>(c.size));
  EXPECT_EQ(f.m->guiDispatch(GUI_MESSAGE, c.size, 0, bytes.data()), 0);
  EXPECT_EQ(f.evaluations(), before + (c.evaluates ? 1 : 0))
      << "message \"" << bytes << "\" of " << c.size << " bytes";
}

// The first byte alone decides, and case matters: "Okay" evaluates without its terminator, "o"
// does not, nor does an O behind a zero byte.
constexpr MessageCase kMessageCases[] = {
    {"O", 2, true},     {"O", 1, true},     {"Okay", 4, true}, {"OX", 3, true},
    {"X", 2, false},    {"o", 2, false},    {"", 1, false},    {"\0O", 2, false},
    {"O", 0, false},  // no bytes at all
};
INSTANTIATE_TEST_SUITE_P(Cases, FloatToBoolMessage, ::testing::ValuesIn(kMessageCases));

// The size claims two bytes but the pointer is null, so the pointer has to be tested before the
// first byte is read.
TEST(FloatToBool, MessageWithoutBytesIsIgnored) {
  Converter f;
  const size_t before = f.evaluations();
  EXPECT_EQ(f.m->guiDispatch(GUI_MESSAGE, 2, 0, nullptr), 0);
  EXPECT_EQ(f.evaluations(), before);
}

TEST(FloatToBool, DspHalfSleepsOnEveryCall) {
  Converter f;
  f.patch.open();
  f.patch.run(32);
  EXPECT_EQ(f.m->calls().count(HOST_SLEEP), 1u);
  EXPECT_TRUE(f.m->sleeping());
  f.patch.run(96);
  EXPECT_EQ(f.m->calls().count(HOST_SLEEP), 1u) << "the host stopped calling";
  // callProcess reaches the module although it sleeps. Each of the three calls asks for sleep
  // again: 1 + 3 = 4.
  for (int i = 0; i < 3; ++i) f.m->callProcess(0, 1 + i);
  EXPECT_EQ(f.m->calls().count(HOST_SLEEP), 4u);
  // Nothing but sleep: no other host call from the process routine.
  const auto& all = f.m->calls().all();
  EXPECT_EQ(all.back().opcode, HOST_SLEEP);
}

TEST(FloatToBool, EarlierEditionAnswers) {
  Converter f;
  f.patch.open();
  EXPECT_EQ(f.m->dispatch(DISP_GET_PROCESS_REF), 0);
  EXPECT_EQ(f.m->dispatch(DISP_POST_EVENT), 0);
  EXPECT_EQ(f.m->dispatch(DISP_EVENTS_IDLE), 0);
  EXPECT_EQ(f.m->dispatch(DISP_RESYNC, 3), 0);
  EXPECT_EQ(f.m->dispatch(DISP_CUSTOM, 1, 2), 0);
  // The GUI half of this edition answers only opcodes 0 to 9.
  const size_t calls = f.m->calls().all().size();
  // The unchanged log length shows that these opcodes cause no host call at all, not even an
  // evaluation.
  for (int32_t opcode : {10, 11, 12, 13, 99, -1})
    EXPECT_EQ(f.m->guiDispatch(opcode, 1, 1), 0) << "GUI opcode " << opcode;
  EXPECT_EQ(f.m->calls().all().size(), calls);
}

}  // namespace
