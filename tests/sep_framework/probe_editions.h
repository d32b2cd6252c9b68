// The probe plug-in of each framework edition, for suites that run against both.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace sep_test {

struct ProbeEdition {
  const char* name;
  const char* path;
  bool dice;  // the random generator's edition
};

constexpr ProbeEdition kProbeEditions[] = {
    {"clock", PLUGIN_SEP_PROBE_CLOCK, false},
    {"dice", PLUGIN_SEP_PROBE_DICE, true},
};

inline std::ostream& operator<<(std::ostream& out, const ProbeEdition& e) {
  return out << e.name << " edition";
}

inline std::string editionName(const testing::TestParamInfo<ProbeEdition>& info) {
  return info.param.name;
}

}  // namespace sep_test
