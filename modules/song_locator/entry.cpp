// The file's exports.
#include "se_sdk2/plugin_entry.h"
#include "song_locator.h"

namespace {
// The scales quoted here come from song_locator.cpp, where 0.1 in a buffer is 1 V: 120 BPM is
// stored as 12.0, and the first bar, index 0, as 0 x 0.1 + 0.1, so 1 V. A scale changed there must
// be changed in this text too.
constexpr const char* kAbout =
    "ZT_Song_Locator - outputs: Play Status, Tempo/BPM, BAR, BEAT, Beat: Fraction, Time(s)\n"
    "Version 2.0 by ZT\n"
    "Reports the host's playback position, with support for different time signatures.\n"
    "Bar Start Offset: shifts the bar count to match the host's own bar offset, so that BAR "
    "and BEAT agree with the host's display.\n"
    "Play Status: 10 V while the host plays, 0 V when stopped.\n"
    "Tempo/BPM: 1 V per BPM.\n"
    "BAR, BEAT: 1 V per number, counted from 1.\n"
    "Beat: Fraction: slides from 0 to 1 V across each beat.\n"
    "Time(s): the active time in seconds, 1 V per second.\n"
    "Beat Output Mode: Track numbers the beats through the song, Bar within each bar.\n"
    "Connect only the outputs you need: fewer connected outputs cost less processing.\n"
    "Free for use in any patch, commercial or not; no warranty.";
}

SE_EXPORT SE_ENTRY int32_t SE_CALL getModuleProperties(int32_t index,
                                                       ModuleProperties* properties) {
  // All three strings have static storage, so pointers to them stay valid after the call returns.
  return describeModule(index, properties, {"ZT_Song_Locator", "SONG_LOC_DATA_ZT2003a", kAbout});
}

SE_EXPORT SE_ENTRY void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,
                                            int32_t host_handle) {
  // Instances of this class are not independent: they share the rate factors that each
  // Module::open rewrites.
  return makeHalves<song_locator::Module>(index, type, host, host_handle);
}
