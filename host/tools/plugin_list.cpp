// plugin_list FOLDER|FILE...: the modules a folder holds, with their pins.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/describe.h"
#include "host/host_error.h"

namespace {

// Replaces each folder by the .sem and .sep files directly in it, without descending further. They
// are sorted because directory iteration has no fixed order. Any other argument is kept as given,
// even if no such file exists, so that opening it reports the error.
std::vector<std::string> pluginFiles(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  for (const auto& arg : args) {
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::string> found;
      for (const auto& entry : std::filesystem::directory_iterator(arg, ec)) {
        const auto ext = entry.path().extension().string();
        if (ext == ".sem" || ext == ".sep") found.push_back(entry.path().string());
      }
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(arg);
    }
  }
  return files;
}

// The dash sets a missing text apart from an empty one, which prints as a pair of quotes.
std::string quotedOrDash(bool has, const std::string& text) {
  return has ? "\"" + text + "\"" : "-";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace host;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fprintf(stderr, "usage: plugin_list FOLDER|FILE...\n");
    return 2;
  }
  int failures = 0;
  for (const auto& path : pluginFiles(args)) {
    // Caught per file, so that one which cannot be opened or described goes to stderr and is
    // counted while the rest are still listed.
    try {
      const auto file = PluginFile::open(path);
      const PluginDescription d = describe(*file);
      std::printf("%s\n", std::filesystem::path(path).filename().string().c_str());
      if (d.interface == Interface::First)
        std::printf("  interface: first (sem)   name: \"%s\"   id: \"%s\"   sdk_version: %d   flags: 0x%x%s\n",
                    d.name.c_str(), d.id.c_str(), d.sdk_version, static_cast<unsigned>(d.flags),
                    d.has_gui ? "   GUI half" : "");
      else
        std::printf("  interface: second (sep)   name: \"%s\"   id: \"%s\"\n", d.name.c_str(),
                    d.id.c_str());
      std::printf("  %5s  %-22s %-4s %-8s %-10s %s\n", "index", "label", "dir", "datatype", "default",
                  "list");
      for (const auto& pin : d.pins) {
        std::printf("  %5d  %-22s %-4s %-8s %-10s %s\n", pin.index, ("\"" + pin.label + "\"").c_str(),
                    directionName(pin.direction), datatypeName(pin.datatype),
                    quotedOrDash(pin.has_default, pin.default_text).c_str(),
                    quotedOrDash(pin.has_list, pin.list_text).c_str());
      }
      std::printf("\n");
    } catch (const HostError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      ++failures;
    }
  }
  // 1 if at least one file failed, otherwise 0, also for a folder that holds no plug-in files; 2
  // is kept for a call without arguments.
  return failures ? 1 : 0;
}
