/*
 * Prints what plug-in files say of themselves, in the order they were named. listCommand expands
 * its arguments with pluginFiles, then either describes a file in this process through listHere
 * and printDescription, or hands a run of neighbouring files to the Windows build. A
 * host::HostError from one file is printed on err and the loop goes on, so one bad file does not
 * hide those after it.
 */
#include "list_command.h"

#include <algorithm>
#include <filesystem>

#include "collection_version.h"
#include "host/describe.h"
#include "host/host_error.h"
#include "host/patch.h"
#include "relay/windows_build.h"
#include "text_table.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

std::string quotedOrDash(bool has, const std::string& text) { return has ? "\"" + text + "\"" : "-"; }

// Named bits come first and are cleared from rest; what remains follows as one hex number, so a
// flag without a name still shows. No bit set gives "-".
std::string flagNames(int32_t flags) {
  struct Name {
    int32_t bit;
    const char* name;
  };
  static constexpr Name kNames[] = {{IO_AUTO_DUPLICATE, "auto-duplicate"}, {IO_FILE_PATH, "file-path"},
                                    {IO_PRIVATE, "private"},               {IO_UI_COMMUNICATION, "ui"},
                                    {IO_UI_DUAL, "ui-dual"},               {IO_PATCH_STORE, "patch-store"}};
  std::string out;
  int32_t rest = flags;
  for (const auto& n : kNames)
    if (flags & n.bit) {
      out += (out.empty() ? "" : ",") + std::string(n.name);
      rest &= ~n.bit;
    }
  if (rest) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(rest));
    out += (out.empty() ? "" : ",") + std::string(hex);
  }
  return out.empty() ? "-" : out;
}

// The GUI pins exist only once a GUI half has been made and initialised:
// one instance is made for the purpose.
void printGuiPins(const std::shared_ptr<host::PluginFile>& file, std::ostream& out, std::ostream& err) {
  // A host error is caught here and not in listHere, so the rest of the description is still
  // printed and the file does not count as failed.
  try {
    host::Patch patch;
    const host::Instance& instance = patch.add(file);
    if (!instance.hasGui()) return;
    out << "  GUI pins (patch files name them \"instance.gui:label\"):\n";
    if (instance.guiPinCount() == 0) {
      out << "    none\n";
      return;
    }
    TextTable table({"index", "label", "dir", "datatype"});
    for (int32_t i = 0; i < instance.guiPinCount(); ++i) {
      const host::GuiPinInfo pin = instance.guiPin(i);
      table.add({std::to_string(i), "\"" + pin.name + "\"", host::directionName(pin.direction),
                 host::datatypeName(pin.datatype)});
    }
    table.print(out, "    ");
  } catch (const host::HostError& e) {
    err << file->path() << ": cannot list the GUI pins: " << e.what() << "\n";
  }
}

void printDescription(const host::PluginDescription& d, const std::shared_ptr<host::PluginFile>& file, bool about,
                      std::ostream& out, std::ostream& err) {
  const bool first = d.interface == host::Interface::First;
  out << fs::path(d.path).filename().string() << "\n";
  TextTable head({"  file", d.path});
  head.add({"  interface", std::string(first ? "first (sem)" : "second (sep)") + (d.has_gui ? ", DSP and GUI halves" : "")});
  head.add({"  name", "\"" + d.name + "\""});
  head.add({"  identifier", "\"" + d.id + "\""});
  head.add({"  sdk_version", std::to_string(d.sdk_version)});
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(d.flags));
  head.add({"  flags", flags});
  if (const auto collection = collectionVersion(d.path)) head.add({"  collection", *collection});
  head.print(out);
  if (about && !d.about.empty()) {
    out << "  about:\n";
    size_t start = 0;
    // min turns npos into the text's length, so the last line needs no newline: "a\nb" prints 0 to
    // 1, then 2 to 3, and start = 4 ends the loop. A text that ends in a newline gives one empty
    // line more.
    while (start <= d.about.size()) {
      const size_t end = std::min(d.about.find('\n', start), d.about.size());
      out << "    " << d.about.substr(start, end - start) << "\n";
      start = end + 1;
    }
  }
  out << "  pins (in property order; \"ui\" pins without \"ui-dual\" belong to the GUI side):\n";
  if (d.pins.empty()) {
    out << "    none\n";
  } else {
    TextTable pins({"index", "label", "dir", "datatype", "default", "list", "flags"});
    for (const auto& pin : d.pins)
      pins.add({std::to_string(pin.index), "\"" + pin.label + "\"", host::directionName(pin.direction),
                host::datatypeName(pin.datatype), quotedOrDash(pin.has_default, pin.default_text),
                quotedOrDash(pin.has_list, pin.list_text), flagNames(pin.flags)});
    pins.print(out, "    ");
  }
  if (first && d.has_gui) printGuiPins(file, out, err);
  out << "\n";
}

}  // namespace

std::vector<std::string> pluginFiles(const std::vector<std::string>& paths, std::ostream& err) {
  std::vector<std::string> files;
  for (const auto& arg : paths) {
    std::error_code ec;
    // A path that is no folder, even one that does not exist, is kept as it stands and left for
    // the later steps to judge.
    if (!fs::is_directory(arg, ec)) {
      files.push_back(arg);
      continue;
    }
    std::vector<std::string> found;
    // With ec, a folder that cannot be opened gives no entries instead of throwing, and so is
    // reported below as holding none. Subfolders are not searched.
    for (const auto& entry : fs::directory_iterator(arg, ec)) {
      const auto ext = entry.path().extension().string();
      if ((ext == ".sem" || ext == ".sep") && !entry.is_directory()) found.push_back(entry.path().string());
    }
    if (found.empty()) err << arg << ": holds no .sem or .sep file\n";
    // Directory order is unspecified. Sorting each folder on its own makes the output repeatable
    // and keeps the order of the arguments.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

namespace {

// Windows plug-in files go to the Windows build, a run of them at a time, so
// that the descriptions keep the order of the files.
int listInWindowsBuild(const std::vector<std::string>& files, bool about, std::ostream& err) {
  std::vector<std::string> arguments{"list"};
  if (about) arguments.push_back("--about");
  // Ends the options, so that a file name starting with a dash is taken as a file.
  arguments.push_back("--");
  arguments.insert(arguments.end(), files.begin(), files.end());
  try {
    return relay::runWindowsBuild(relay::kPlughost, arguments);
  } catch (const relay::Unavailable& e) {
    for (const auto& file : files) err << file << ": a 32-bit Windows plug-in file, listed by the Windows build of plughost under Wine: " << e.what() << "\n";
    return 1;
  }
}

int listHere(const std::string& path, bool about, std::ostream& out, std::ostream& err) {
  try {
    const auto file = host::PluginFile::open(path);
    printDescription(host::describe(*file), file, about, out, err);
    return 0;
  } catch (const host::HostError& e) {
    err << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int listCommand(const std::vector<std::string>& paths, bool about, std::ostream& out, std::ostream& err) {
  int failures = 0;
  const std::vector<std::string> files = pluginFiles(paths, err);
  // The loop header has no step, as each branch moves k on itself. Files of the kinds here,
  // Windows, Windows, here take three passes, the middle one consuming both Windows files.
  for (size_t k = 0; k < files.size();) {
    if (!relay::needsWindowsBuild(files[k])) {
      failures += listHere(files[k++], about, out, err);
      continue;
    }
    std::vector<std::string> run;
    while (k < files.size() && relay::needsWindowsBuild(files[k])) run.push_back(files[k++]);
    // The Windows build is not given out, so text still buffered here could appear after its
    // output.
    out.flush();
    err.flush();
    // A whole run counts as one failure, whatever its exit code.
    failures += listInWindowsBuild(run, about, err) != 0;
  }
  // The count is cut to 0 or 1, since 256 failures would read as success where exit codes keep
  // only 8 bits.
  return failures ? 1 : 0;
}

}  // namespace cli
