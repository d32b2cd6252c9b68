#include "cli_fixture.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "command_line.h"
#include "fixtures/temp_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace cli_test {

std::string withPlugins(std::string text) {
  auto replace = [&](const std::string& key, const std::string& value) {
    // The search goes on after the inserted value, so a path that contains the key itself cannot
    // loop forever.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  };
  replace("@DELAY@", PLUGIN_UNIT_DELAY);
  replace("@GUI@", PLUGIN_GUI_PROBE);
  replace("@TRUTHGATE@", PLUGIN_FLOAT_TO_BOOL);
  return text;
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  // With an error code a missing folder gives an empty range instead of an exception. The names
  // come in no fixed order.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  return names;
}

std::string caseName(std::string name) {
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

Run runCli(std::vector<std::string> args) {
  args.insert(args.begin(), "plughost");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = cli::runCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  return Run{code, out.str(), err.str()};
}

Run runProgram(const std::vector<std::string>& args) {
  fixtures::TempFolder folder;
  std::vector<std::string> words{PLUGHOST};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string out = folder.path("out"), err = folder.path("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, PLUGHOST, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + PLUGHOST);
  int status = 0;
  waitpid(pid, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return Run{code, readText(out), readText(err)};
}

Wav readWav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error(path + ": libsndfile cannot read it");
  Wav wav;
  wav.rate = info.samplerate;
  wav.channels = info.channels;
  wav.format = info.format;
  // One frame holds one sample per channel, interleaved: in a 3-channel file, frame 2 of channel 1
  // is at 2 * 3 + 1 = 7.
  std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  wav.samples.assign(static_cast<size_t>(info.channels), {});
  for (sf_count_t k = 0; k < got; ++k)
    for (int c = 0; c < info.channels; ++c)
      wav.samples[static_cast<size_t>(c)].push_back(frames[static_cast<size_t>(k * info.channels + c)]);
  return wav;
}

}  // namespace cli_test
