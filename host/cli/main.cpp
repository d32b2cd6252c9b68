// plughost list|render|plot: see command_line.h.
#include <iostream>

#include "command_line.h"

int main(int argc, char** argv) { return plughost::runCommandLine(argc, argv, std::cout, std::cerr); }
