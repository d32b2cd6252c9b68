// The eight deliverables' files, as the Windows-only suites here load them
// (paths from the suites' PLUGINS).
#pragma once

namespace deliverables {

struct PluginCase {
  const char* name;
  const char* path;
};

constexpr PluginCase kPlugins[] = {
    {"ZT_One_Tick", PLUGIN_UNIT_DELAY},         {"ZT_Bendshaper", PLUGIN_CONTOUR_SHAPER},
    {"ZT_Tally_Stepper", PLUGIN_PULSE_COUNTER}, {"ZT_Song_Locator", PLUGIN_SONG_LOCATOR},
    {"QV_Spoolwright", PLUGIN_SAMPLE_PLAYER},   {"QV_Truthgate", PLUGIN_FLOAT_TO_BOOL},
    {"MW_Dice", PLUGIN_RANDOM_GENERATOR},       {"MW_Ticker", PLUGIN_CLOCK},
};

}  // namespace deliverables
