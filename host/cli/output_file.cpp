#include "output_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace cli {
namespace {

// The handler may only unlink what it finds here: no allocation, no lock.
constexpr int kSlots = 32;
constexpr size_t kPathBytes = 4096;
char g_partials[kSlots][kPathBytes];
volatile sig_atomic_t g_used[kSlots];
std::mutex g_slots_lock;

#ifdef _WIN32
// A console event runs its handler on a thread of its own while the job
// goes on writing, and Windows deletes no file that is open: the handler
// asks the job to stop, and the job removes its partial files as it
// unwinds. A job that has not ended within the grace is ended here, with
// what can be removed removed.
volatile LONG g_interruption = 0;
constexpr DWORD kGraceMilliseconds = 3000;  // the system ends a closing console's process after 5 s

BOOL WINAPI onConsoleEvent(DWORD event) {
  const LONG code = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 128 + SIGINT : 128 + SIGTERM;
  InterlockedCompareExchange(&g_interruption, code, 0);
  Sleep(kGraceMilliseconds);
  for (int i = 0; i < kSlots; ++i)
    if (g_used[i]) DeleteFileA(g_partials[i]);
  ExitProcess(static_cast<UINT>(code));
  return TRUE;
}

void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(onConsoleEvent, TRUE); });
}
#else
extern "C" void removePartialsAndDie(int signal_number) {
  for (int i = 0; i < kSlots; ++i)
    if (g_used[i]) unlink(g_partials[i]);
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int s : {SIGINT, SIGTERM}) {
      struct sigaction action{};
      action.sa_handler = removePartialsAndDie;
      sigemptyset(&action.sa_mask);
      sigaction(s, &action, nullptr);
    }
  });
}
#endif

int claimSlot(const std::string& path) {
  // An output without a slot (path too long or table full) still works; only the clean-up on a
  // signal passes it by.
  if (path.size() >= kPathBytes) return -1;
  std::lock_guard<std::mutex> hold(g_slots_lock);
  for (int i = 0; i < kSlots; ++i)
    if (!g_used[i]) {
      // The path goes in before the flag: a signal between the two finds the slot unused, not a
      // partial path.
      std::memcpy(g_partials[i], path.c_str(), path.size() + 1);
      g_used[i] = 1;
      return i;
    }
  return -1;
}

void releaseSlot(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> hold(g_slots_lock);
  g_used[slot] = 0;
}

bool processRunning(long pid) {
#ifdef _WIN32
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Access denied means that the process exists but may not be queried, so it counts as running.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
#else
  // Signal 0 only tests for the process; errors other than ESRCH, such as EPERM, count as running,
  // so in doubt the file stays.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

fs::path folderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// ".NAME.partial-PID-": the process id tells a stale file from one that a
// render running now writes.
std::string partialPrefix(const fs::path& target) { return "." + target.filename().string() + ".partial-"; }

}  // namespace

void removeStalePartials(const std::string& target) {
  const fs::path path(target);
  const std::string prefix = partialPrefix(path);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folderOf(path), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    // For out.wav, ".out.wav.partial-123-abc" leaves "123-abc" here, and the process id is 123.
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(rest.substr(0, dash).c_str(), &end, 10);
    // Zero and negative ids would address process groups in kill.
    if (!end || *end != '\0' || pid <= 0) continue;
    if (processRunning(pid)) continue;
    fs::remove(entry.path(), ec);
  }
}

std::vector<std::string> partialsOf(const std::string& target) {
  std::vector<std::string> found;
  if (target.empty() || target == "-") return found;
  const fs::path path(placeOf(target).path);
  const std::string prefix = partialPrefix(path);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folderOf(path), ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  return found;
}

OutputFile::OutputFile(std::string target) : m_target(std::move(target)), m_place(placeOf(m_target)) {
  installHandlers();
  std::string pattern;
  if (copiedOnCommit()) {
    pattern = (fs::temp_directory_path() / ("plughost-stdout-" + std::to_string(getpid()) + "-XXXXXX")).string();
  } else {
    const fs::path path(m_place.path);
    const fs::path folder = folderOf(path);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error(m_target + ": cannot create the folder (" + ec.message() + ")");
    removeStalePartials(m_place.path);
    pattern = (folder / (partialPrefix(path) + std::to_string(getpid()) + "-XXXXXX")).string();
  }
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error(m_target + ": cannot write here (" + std::strerror(errno) + ")");
#ifndef _WIN32
  // mkstemp makes the file private; an output gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
#endif
  close(fd);
  m_temp = name.data();
  m_slot = claimSlot(m_temp);
}

OutputFile::~OutputFile() {
  if (!m_committed || copiedOnCommit()) std::remove(m_temp.c_str());
  releaseSlot(m_slot);
}

namespace {

// A reader of the FIFO that stops early ends the copy with an error, not
// the process by SIGPIPE.
void copyThrough(const std::string& temp, const std::string& target) {
#ifndef _WIN32
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
#endif
  bool written = false;
  {
    std::ifstream in(temp, std::ios::binary);
    std::ofstream through(target, std::ios::binary | std::ios::app);
    if (through) {
      through << in.rdbuf();
      through.flush();
      written = static_cast<bool>(through);
    }
  }
#ifndef _WIN32
  sigaction(SIGPIPE, &old, nullptr);
#endif
  if (!written) throw std::runtime_error(target + ": writing through it failed");
}

}  // namespace

void OutputFile::commit(std::ostream& standard_output) {
  if (toStandardOutput()) {
#ifdef _WIN32
    // A text-mode stdout would turn every 0x0A byte of the file into 0x0D 0x0A.
    if (&standard_output == &std::cout) {
      std::cout.flush();
      _setmode(_fileno(stdout), _O_BINARY);
    }
#endif
    std::ifstream in(m_temp, std::ios::binary);
    standard_output << in.rdbuf();
    standard_output.flush();
    if (!standard_output) throw std::runtime_error("writing to standard output failed");
    m_committed = true;
    return;
  }
  if (m_place.kind == OutputPlace::Kind::Stream) {
    copyThrough(m_temp, m_place.path);
    m_committed = true;
    return;
  }
  std::error_code ec;
  fs::rename(m_temp, m_place.path, ec);
  if (ec) throw std::runtime_error(m_target + ": cannot move the finished file into place (" + ec.message() + ")");
  m_committed = true;
  releaseSlot(m_slot);
  m_slot = -1;
}

void checkWritableTarget(const std::string& path) { placeOf(path); }

void stopIfInterrupted() {
#ifdef _WIN32
  const LONG code = InterlockedCompareExchange(&g_interruption, 0, 0);
  if (code) throw Interrupted(code);
#endif
}

}  // namespace cli
