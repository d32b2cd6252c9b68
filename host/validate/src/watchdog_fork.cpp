#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "host/host_error.h"
#include "fault_origin.h"
#include "watchdog.h"
#include "watchdog_child.h"

// Linux: the check runs in a forked child, which shares the parent's state.
namespace validate {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void runCheckInChild(const int result_pipe[2], const int error_pipe[2], const std::string& name,
                                  const std::function<CheckResult()>& check) {
  // The child ends at a signal as any program does; the validator's
  // process ends it itself at one sent to it alone.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  close(result_pipe[0]);
  close(error_pipe[0]);
  dup2(error_pipe[1], STDERR_FILENO);
  dup2(error_pipe[1], STDOUT_FILENO);  // a module printing is reported, not mixed in
  close(error_pipe[1]);
  installFaultOrigin(result_pipe[1]);
  reportFromChild(result_pipe[1], name, check);
  _exit(0);
}

// Reads the child's report (fds[0]) and output (fds[1]) until both close,
// the time is up or the run is interrupted; a closed pipe's fd becomes -1.
void readFromChild(pollfd (&fds)[2], Clock::time_point started, double timeout_seconds, ChildOutcome& out) {
  int open_fds = 2;
  while (open_fds > 0) {
    if (interruption()) {
      out.interrupted = true;
      return;
    }
    const double left = timeout_seconds - std::chrono::duration<double>(Clock::now() - started).count();
    if (left <= 0) {
      out.timed_out = true;
      return;
    }
    const int ready = poll(fds, 2, static_cast<int>(std::min(left, 1.0) * 1000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    for (auto& f : fds) {
      if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(f.fd, buf, sizeof buf);
      if (n <= 0) {
        close(f.fd);
        f.fd = -1;
        --open_fds;
        continue;
      }
      std::string& into = (&f == &fds[0]) ? out.from_child : out.child_output;
      into.append(buf, static_cast<size_t>(n));
      if (&into == &out.child_output && out.child_output.size() > 64 * 1024)
        out.child_output.erase(0, out.child_output.size() - 32 * 1024);
    }
  }
}

void waitForEnd(pid_t pid, ChildOutcome& out) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    out.crash = std::string("crashed with signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")";
  }
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ChildOutcome runChild(const std::string& name, const std::function<CheckResult()>& check,
                      const std::vector<std::string>&, double timeout_seconds) {
  const auto started = Clock::now();
  int result_pipe[2], error_pipe[2];
  if (pipe(result_pipe) != 0 || pipe(error_pipe) != 0)
    throw host::HostError(std::string("cannot make a pipe: ") + std::strerror(errno));
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) throw host::HostError(std::string("cannot fork: ") + std::strerror(errno));
  if (pid == 0) runCheckInChild(result_pipe, error_pipe, name, check);
  close(result_pipe[1]);
  close(error_pipe[1]);

  ChildOutcome out;
  pollfd fds[2] = {{result_pipe[0], POLLIN, 0}, {error_pipe[0], POLLIN, 0}};
  readFromChild(fds, started, timeout_seconds, out);
  if (out.timed_out || out.interrupted) kill(pid, SIGKILL);
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  waitForEnd(pid, out);
  return out;
}

int openChildChannel(intptr_t given) { return static_cast<int>(given); }

namespace {
volatile sig_atomic_t g_interruption = 0;
void onInterrupt(int sig) { g_interruption = sig; }
}  // namespace

void stopOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the wait for the child sees it at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int interruption() { return g_interruption; }

}  // namespace validate
