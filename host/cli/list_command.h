// list FOLDER|FILE...: what each plug-in file says of itself, ours or
// anyone's, of either interface: name, identifier, pins, GUI pins.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// 0 when every file could be described; 1 otherwise (the reasons on err).
int listCommand(const std::vector<std::string>& paths, bool about, std::ostream& out, std::ostream& err);

// The files named: folders give their .sem and .sep files, sorted.
std::vector<std::string> pluginFiles(const std::vector<std::string>& paths, std::ostream& err);

}  // namespace cli
