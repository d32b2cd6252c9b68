// Runs the Windows build of a tool under Wine (no shell between: every
// argument reaches it as it was given).
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "host/plugin_file.h"
#include "relay/windows_build.h"

extern char** environ;

namespace fs = std::filesystem;

namespace relay {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// WINE names the program when set; otherwise "wine" on the PATH.
std::string findWine() {
  const std::string named = variable("WINE");
  if (!named.empty()) {
    if (named.find('/') != std::string::npos) {
      if (isExecutableFile(named)) return named;
      throw Unavailable("Wine is missing: WINE names " + named + ", which is not a program");
    }
  }
  const std::string program = named.empty() ? "wine" : named;
  const std::string path = variable("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find(':', start), path.size());
    const std::string folder = end > start ? path.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + program;
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  throw Unavailable("Wine is missing: no \"" + program +
                    "\" on the PATH (install Wine with 32-bit support, e.g. the Debian packages wine and wine32)");
}

std::string ownFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

// The tool's variable when set; else the .exe beside this program (an
// installed pair); else the project's Windows build folder.
std::string findBuild(const Tool& tool) {
  const std::string named = variable(tool.override_variable);
  if (!named.empty()) {
    if (fs::is_regular_file(named)) return named;
    throw Unavailable("the Windows build of " + std::string(tool.name) + " is missing: " + tool.override_variable +
                      " names " + named + ", which is no file");
  }
  const std::string exe = fs::path(tool.build_path).filename().string();
  std::vector<std::string> tried;
  const std::string folder = ownFolder();
  if (!folder.empty()) tried.push_back(folder + "/" + exe);
  tried.push_back(std::string(WINDOWS_BUILD_DIR) + "/" + tool.build_path);
  for (const auto& candidate : tried)
    if (fs::is_regular_file(candidate)) return candidate;
  std::string looked;
  for (const auto& candidate : tried) looked += (looked.empty() ? "" : ", ") + candidate;
  throw Unavailable("the Windows build of " + std::string(tool.name) + " is missing (looked for " + looked +
                    "): build it with \"cmake --preset win32 && cmake --build --preset win32\", or name its .exe in " +
                    tool.override_variable);
}

// A program run from the project's tree uses the project's prefix; an
// installed one, whose build tree may be gone or another user's, a prefix in
// the user's own cache folder.
std::string defaultWinePrefix() {
  const std::string tree = SOURCE_TREE_DIR "/";
  if (ownFolder().rfind(tree, 0) == 0) return WINE_PREFIX_DIR;
  const std::string cache = variable("XDG_CACHE_HOME");
  if (!cache.empty()) return cache + "/se-kit/wine-prefix";
  const std::string home = variable("HOME");
  return home.empty() ? std::string(WINE_PREFIX_DIR) : home + "/.cache/se-kit/wine-prefix";
}

// Wine's own defaults would print its debug channels into the tool's output,
// offer to install components in a dialog, or set up a prefix in the home
// folder; whatever the user set is kept.
void setWineDefaults() {
  setenv("WINEDEBUG", "-all", 0);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
  setenv("WINEPREFIX", defaultWinePrefix().c_str(), 0);
}

void writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the tool stopped reading; its exit code tells the rest
    done += static_cast<size_t>(n);
  }
}

// The program running under Wine and the signal this process got while it
// ran. Wine ends a process at SIGTERM without a word to it, and turns
// SIGINT into the console's Ctrl-C event, at which the Windows build stops
// and removes its partial files: every signal is passed on as SIGINT.
volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_signal = 0;

extern "C" void passOn(int signal_number) {
  g_signal = signal_number;
  if (g_child > 0) kill(static_cast<pid_t>(g_child), SIGINT);
}

class SignalsPassedOn {
 public:
  SignalsPassedOn() {
    struct sigaction action {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    for (size_t k = 0; k < 2; ++k) sigaction(kSignals[k], &action, &m_old[k]);
  }
  ~SignalsPassedOn() {
    g_child = 0;
    for (size_t k = 0; k < 2; ++k) sigaction(kSignals[k], &m_old[k], nullptr);
  }

 private:
  static constexpr int kSignals[2] = {SIGINT, SIGTERM};
  struct sigaction m_old[2];
};

// Runs words[0] with the rest as its arguments, `input` on its standard
// input; `quiet` sends its output nowhere. Returns waitpid's status.
int runAndWait(std::vector<std::string> words, const std::optional<std::string>& input, bool quiet) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) {
    if (pipe(pipe_fds) != 0) throw Unavailable(std::string("cannot make a pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  }
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Held back until the child is known, so that none is lost; the child
  // starts with them let through and at their defaults.
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigprocmask(SIG_BLOCK, &held, &before);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &before);
  posix_spawnattr_setsigdefault(&attributes, &held);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  SignalsPassedOn passing;
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) g_child = child;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (input) {
    close(pipe_fds[0]);
    if (spawned == 0) {
      struct sigaction ignore {}, old {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGPIPE, &ignore, &old);
      writeAll(pipe_fds[1], *input);
      sigaction(SIGPIPE, &old, nullptr);
    }
    close(pipe_fds[1]);
  }
  if (spawned != 0) throw Unavailable("cannot start " + words[0] + ": " + std::strerror(spawned));
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) throw Unavailable(std::string("lost the process under Wine: ") + std::strerror(errno));
  return status;
}

// A new prefix is set up by the first program Wine runs in it, which then
// reports so on standard error: set it up beforehand, quietly.
void prepareQuietly(const std::string& wine) {
  const fs::path prefix = variable("WINEPREFIX");
  std::error_code ec;
  if (prefix.empty() || fs::exists(prefix / "system.reg", ec)) return;
  fs::create_directories(prefix, ec);
  runAndWait({wine, "wineboot", "-i"}, std::nullopt, true);
}

}  // namespace

void sameLineEndsOnEveryBuild() {}

bool needsWindowsBuild(const std::string& path) { return host::isWindowsPluginFile(path); }

int runWindowsBuild(const Tool& tool, const std::vector<std::string>& arguments, const std::optional<std::string>& input,
                    const std::function<void()>& after_signal) {
  const std::string wine = findWine();
  const std::string build = findBuild(tool);
  setWineDefaults();
  g_signal = 0;
  prepareQuietly(wine);
  std::vector<std::string> words{wine, build};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const int status = g_signal ? 0 : runAndWait(words, input, false);
  if (const int got = g_signal) {
    if (after_signal) after_signal();
    std::signal(got, SIG_DFL);
    raise(got);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::cerr << tool.name << ": the Windows build under Wine stopped by signal " << WTERMSIG(status) << "\n";
  return 128 + WTERMSIG(status);
}

}  // namespace relay
