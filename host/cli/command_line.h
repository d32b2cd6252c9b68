// The plughost command line: list, render and plot.
#pragma once

#include <ostream>

namespace cli {

// Exit codes: 0 done, 1 the job failed (bad patch, unreadable file, failed
// render or plot), 2 the command line itself is wrong.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace cli
