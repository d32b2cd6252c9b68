// The GUI base through the plain GUI half of the probe file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scripted_host.h"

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
  ScriptedHost h;
  auto file = probeFile(GetParam().path);
  auto* gui = static_cast<SEGUI_MODULE*>(file->makeModule(0, 2, &ScriptedHost::callback, 42));
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->magic, 0x5345504Du);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&gui->magic), 4), "MPES");
  EXPECT_EQ(gui->version, 1);
  EXPECT_EQ(gui->host_handle, 42);
  EXPECT_NE(gui->object, nullptr);
  for (int32_t w : gui->reserved) EXPECT_EQ(w, 0);
  auto call = [&](int32_t opcode, int32_t index = 0) {
    return gui->dispatcher(gui, opcode, index, 0, nullptr, 0.0f);
  };
  for (int32_t opcode : {0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 100, -1}) EXPECT_EQ(call(opcode), 0) << opcode;
  const char message[] = "O";
  EXPECT_EQ(gui->dispatcher(gui, GUI_MESSAGE, 2, 0, const_cast<char*>(message), 0.0f), 0);
  EXPECT_TRUE(h.calls.empty());  // the plain half asks the host nothing
  EXPECT_EQ(call(GUI_CLOSE), 1);
}

INSTANTIATE_TEST_SUITE_P(Editions, GuiBase, ::testing::ValuesIn(kGuiCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A GUI host that shows what the value cell holds when a read reaches it,
// and fills it only when told.
struct CellHost {
  static inline bool fill = true;
  static inline float value = 0.0f;
  static inline std::vector<uint32_t> seen;   // the cell's bits at each read
  static inline std::vector<int32_t> written;  // HOST_GUI_SET_VALUE values
  static intptr_t SE_CALL callback(void*, int32_t opcode, int32_t, int32_t v, void* ptr, float) {
    if (opcode == HOST_GUI_GET_VALUE && ptr) {
      uint32_t bits;
      std::memcpy(&bits, ptr, sizeof bits);
      seen.push_back(bits);
      if (fill) std::memcpy(ptr, &value, sizeof value);
    }
    if (opcode == HOST_GUI_SET_VALUE) written.push_back(v);
    return 0;
  }
};

TEST(GuiPinRead, TheValueCellIsNotClearedBeforeTheHostFillsIt) {
  auto file = probeFile(PLUGIN_FLOAT_TO_BOOL);
  auto* gui = static_cast<SEGUI_MODULE*>(file->makeModule(0, 2, &CellHost::callback, 0));
  ASSERT_NE(gui, nullptr);
  auto call = [&](int32_t opcode, int32_t index = 0) {
    return gui->dispatcher(gui, opcode, index, 0, nullptr, 0.0f);
  };
  call(GUI_INITIALISE);
  ASSERT_FALSE(CellHost::seen.empty());
  EXPECT_EQ(CellHost::seen.front(), 0u);  // nothing read before
  CellHost::value = 3.5f;
  call(GUI_PIN_VALUE_CHANGED, 0);
  CellHost::fill = false;
  call(GUI_PIN_VALUE_CHANGED, 0);
  uint32_t bits;
  std::memcpy(&bits, &CellHost::value, sizeof bits);
  ASSERT_GE(CellHost::seen.size(), 2u);
  EXPECT_EQ(CellHost::seen.back(), bits);  // the value last read, not cleared
  ASSERT_GE(CellHost::written.size(), 2u);
  EXPECT_EQ(CellHost::written.back(), 1);
  EXPECT_EQ(call(GUI_CLOSE), 1);
}

}  // namespace
