// The GUI base through the plain GUI half of the probe file.
#include <gtest/gtest.h>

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

}  // namespace
