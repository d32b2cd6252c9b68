// The Windows build loads Windows plug-in files itself: nothing is handed on.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "relay/windows_build.h"

namespace relay {

bool needsWindowsBuild(const std::string&) { return false; }

int runWindowsBuild(const Tool& tool, const std::vector<std::string>&, const std::optional<std::string>&,
                    const std::function<void()>&) {
  throw Unavailable(std::string(tool.name) + " is the Windows build already");
}

void sameLineEndsOnEveryBuild() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace relay
