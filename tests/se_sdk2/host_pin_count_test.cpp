// Every deliverable opened by a host that counts more pins than the module
// describes, then sent status events for one of the pins it never described:
// such a pin is inert, and the module runs on.
#include <gtest/gtest.h>

#include <string>

#include "host/patch.h"

namespace {

struct ExtraPinCase {
  const char* name;
  const char* path;
  int32_t host_pin_count;
  int32_t pin;
};

constexpr ExtraPinCase kCases[] = {
    {"ZT_One_Tick", PLUGIN_UNIT_DELAY, 5, 4},
    {"ZT_One_Tick_first_extra", PLUGIN_UNIT_DELAY, 4, 3},
    {"ZT_Bendshaper", PLUGIN_CONTOUR_SHAPER, 6, 5},
    {"ZT_Tally_Stepper", PLUGIN_PULSE_COUNTER, 12, 9},
    {"ZT_Song_Locator", PLUGIN_SONG_LOCATOR, 10, 9},
    {"QV_Spoolwright", PLUGIN_SAMPLE_PLAYER, 20, 17},
    {"QV_Truthgate", PLUGIN_FLOAT_TO_BOOL, 1, 0},
    {"QV_Truthgate_many", PLUGIN_FLOAT_TO_BOOL, 4, 3},
    {"MW_Dice", PLUGIN_RANDOM_GENERATOR, 8, 7},
    {"MW_Ticker", PLUGIN_CLOCK, 9, 8},
};

class HostPinCount : public ::testing::TestWithParam<ExtraPinCase> {};

TEST_P(HostPinCount, EventsForPinsTheModuleNeverDescribedAreInert) {
  const ExtraPinCase& c = GetParam();
  host::Patch patch(44100.0f, 16);
  host::HostAnswers answers;
  answers.pin_count = c.host_pin_count;
  host::Instance& instance = patch.add(c.path, "", answers);
  ASSERT_LT(static_cast<int32_t>(instance.pins().size()), c.host_pin_count);
  patch.open();
  patch.run(16);
  for (int32_t status : {PS_CHANGED_ONCE, PS_STREAMING, PS_QUIET, PS_CHANGED_ONCE}) {
    instance.sendEventNow(EV_PIN_CHANGE, status, 0, c.pin);
    patch.run(16);
  }
  EXPECT_TRUE(instance.isAlive());
  EXPECT_EQ(patch.clock(), 80u);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, HostPinCount, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
