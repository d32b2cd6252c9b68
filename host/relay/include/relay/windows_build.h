// The Linux build of plughost and plugval cannot load a Windows plug-in
// file; the Windows build of the same tool can, under Wine. These routines
// tell which files need it and run that build with the same command line,
// so that one command takes the files of both targets.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace relay {

// One of the project's tools, as its Windows build is found.
struct Tool {
  const char* name;               // "plughost": what messages call it
  const char* build_path;         // its .exe inside the Windows build folder
  const char* override_variable;  // environment variable naming the .exe instead
};

extern const Tool kPlughost;
extern const Tool kPlugval;

// The Windows build cannot run here: Wine or the build itself is missing.
// The message says which and how to mend it.
struct Unavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whether this build hands the file to the Windows build: a 32-bit Windows
// plug-in file on Linux; never on Windows, which loads it itself.
bool needsWindowsBuild(const std::string& path);

// Runs the tool's Windows build under Wine with `arguments` (the command
// line without the program's name), sharing this process's standard output
// and error; `input`, when given, is its standard input. Returns the exit
// code it gave. Throws Unavailable before anything runs.
//
// A SIGINT or SIGTERM that comes meanwhile is passed on to the Windows
// build, which stops and removes its partial files as it does on a console
// event; once it has ended, `after_signal` runs (to remove what it left)
// and this process ends by the signal it got, as the Linux build does.
int runWindowsBuild(const Tool& tool, const std::vector<std::string>& arguments,
                    const std::optional<std::string>& input = std::nullopt,
                    const std::function<void()>& after_signal = {});

// Standard output and error end their lines in "\n" alone on Windows too,
// so that both builds print the same bytes (a text written to a file, a
// report a program reads); standard input is read as it is. Called first in
// main.
void sameLineEndsOnEveryBuild();

}  // namespace relay
