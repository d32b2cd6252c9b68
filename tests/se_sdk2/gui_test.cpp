// The GUI base through the plain GUI half of the probe file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/raw/first_interface_halves.h"

namespace {

struct GuiCase {
  const char* name;
  const char* path;
  bool answers_10_to_12;
};

constexpr GuiCase kGuiCases[] = {
    {"later", PLUGIN_PROBE_CHECKED, true},
    {"earlier", PLUGIN_PROBE_2080, false},
};

class GuiBase : public ::testing::TestWithParam<GuiCase> {};

TEST_P(GuiBase, RecordAndDispatcher) {
  host::raw::Host h;
  auto file = host::PluginFile::open(GetParam().path);
  host::raw::GuiHalf half(*file, &h, 42);
  const SEGUI_MODULE* gui = half.record();
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->magic, 0x5345504Du);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&gui->magic), 4), "MPES");
  EXPECT_EQ(gui->version, 1);
  EXPECT_EQ(gui->host_handle, 42);
  EXPECT_NE(gui->object, nullptr);
  for (int32_t w : gui->reserved) EXPECT_EQ(w, 0);
  auto call = [&](int32_t opcode, int32_t index = 0) { return half.dispatch(opcode, index); };
  for (int32_t opcode : {0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 100, -1}) EXPECT_EQ(call(opcode), 0) << opcode;
  const char message[] = "O";
  EXPECT_EQ(half.dispatch(GUI_MESSAGE, 2, 0, const_cast<char*>(message)), 0);
  EXPECT_TRUE(h.calls().all().empty());  // the plain half asks the host nothing
  EXPECT_EQ(call(GUI_CLOSE), 1);
}

INSTANTIATE_TEST_SUITE_P(Editions, GuiBase, ::testing::ValuesIn(kGuiCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A GUI host that shows what the value cell holds when a read reaches it,
// and fills it only when told.
TEST(GuiPinRead, TheValueCellIsNotClearedBeforeTheHostFillsIt) {
  bool fill = true;
  float value = 0.0f;
  std::vector<uint32_t> seen;   // the cell's bits at each read
  std::vector<int32_t> written;  // HOST_GUI_SET_VALUE values
  host::raw::Host h;
  h.answers.answerGui(HOST_GUI_GET_VALUE, [&](host::CallRecord& c) -> intptr_t {
    void* ptr = reinterpret_cast<void*>(c.ptr);
    if (!ptr) return 0;
    uint32_t bits;
    std::memcpy(&bits, ptr, sizeof bits);
    seen.push_back(bits);
    if (fill) std::memcpy(ptr, &value, sizeof value);
    return 0;
  });
  h.answers.answerGui(HOST_GUI_SET_VALUE, [&](host::CallRecord& c) -> intptr_t {
    written.push_back(c.value);
    return 0;
  });
  auto file = host::PluginFile::open(PLUGIN_FLOAT_TO_BOOL);
  host::raw::GuiHalf half(*file, &h);
  ASSERT_NE(half.record(), nullptr);
  auto call = [&](int32_t opcode, int32_t index = 0) { return half.dispatch(opcode, index); };
  call(GUI_INITIALISE);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0u);  // nothing read before
  value = 3.5f;
  call(GUI_PIN_VALUE_CHANGED, 0);
  fill = false;
  call(GUI_PIN_VALUE_CHANGED, 0);
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.back(), bits);  // the value last read, not cleared
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(written.back(), 1);
  EXPECT_EQ(call(GUI_CLOSE), 1);
}

}  // namespace
