// The GUI base through the plain GUI half of the probe file.
#include <gtest/gtest.h>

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

}  // namespace
