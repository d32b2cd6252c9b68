// What the command-line tests share: patch files with the plug-ins' paths
// filled in, the command line run in-process, WAV reading. Their scratch
// folders are fixtures::TempFolder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli_test {

// The text with @DELAY@, @GUI@ and @TRUTHGATE@ replaced by the plug-in files' paths.
std::string withPlugins(std::string text);
void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);
bool exists(const std::string& path);
// Names of the files in a folder (none when it does not exist).
std::vector<std::string> filesIn(const std::string& folder);

// A case's name made fit for a test name: every other character becomes _.
std::string caseName(std::string name);

struct Run {
  int code;
  std::string out;
  std::string err;
};
Run runCli(std::vector<std::string> args);
// The plughost program itself, as a shell runs it; `code` is its exit code,
// or 128 plus the signal that ended it.
Run runProgram(const std::vector<std::string>& args);

struct Wav {
  int32_t rate = 0;
  int32_t channels = 0;
  int32_t format = 0;
  std::vector<std::vector<float>> samples;  // per channel
};
Wav readWav(const std::string& path);

}  // namespace cli_test
