// plughost list|render|plot: see command_line.h.
#include <iostream>

#include "command_line.h"
#include "relay/windows_build.h"

// Sets up the line ends before the command runs, then returns its exit code.
int main(int argc, char** argv) {
  relay::sameLineEndsOnEveryBuild();
  return cli::runCommandLine(argc, argv, std::cout, std::cerr);
}
