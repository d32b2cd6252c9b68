#include "watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "findings.h"
#include "host/host_error.h"
#include "report_json.h"

namespace validate {
namespace {

int g_channel = -1;                           // child's end of the result pipe
std::map<std::string, std::string>* g_facts;  // when not isolated
std::string g_last_step;

void writeLine(char kind, const std::string& text) {
  if (g_channel < 0) return;
  std::string line(1, kind);
  line += ' ';
  for (char c : text) line += (c == '\n') ? ' ' : c;
  line += '\n';
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = write(g_channel, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// A result for a check that did not give one.
CheckResult died(const std::string& name, const std::string& kind, const std::string& message,
                 const std::string& step) {
  CheckResult r;
  r.name = name;
  r.status = Status::Failed;
  r.message = message;
  Finding f;
  f.kind = kind;
  f.message = message;
  f.context = step;
  r.findings.push_back(f);
  if (!step.empty()) r.notes.push_back("during: " + step);
  return r;
}

CheckResult guarded(const std::string& name, const std::function<CheckResult()>& check) {
  try {
    return check();
  } catch (const std::exception& e) {
    return died(name, "error", e.what(), g_last_step);
  }
}

std::string tail(const std::string& text, size_t lines) {
  size_t pos = text.size();
  while (pos > 0 && (text[pos - 1] == '\n')) --pos;
  size_t end = pos;
  for (size_t n = 0; n < lines && pos > 0; ++n) {
    pos = text.rfind('\n', pos - 1);
    if (pos == std::string::npos) {
      pos = 0;
      break;
    }
  }
  return text.substr(pos == 0 ? 0 : pos + 1, end - (pos == 0 ? 0 : pos + 1));
}

}  // namespace

void noteProgress(const std::string& step) {
  g_last_step = step;
  writeLine('P', step);
}

void noteFact(const std::string& key, const std::string& value) {
  if (g_facts) (*g_facts)[key] = value;
  writeLine('I', key + "\t" + value);
}

Isolated runIsolated(const std::string& name, const std::function<CheckResult()>& check,
                     bool isolate, double timeout_seconds) {
  Isolated out;
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  if (!isolate) {
    g_facts = &out.facts;
    g_last_step.clear();
    out.result = guarded(name, check);
    g_facts = nullptr;
    out.result.seconds = elapsed();
    return out;
  }

  int result_pipe[2], error_pipe[2];
  if (pipe(result_pipe) != 0 || pipe(error_pipe) != 0)
    throw host::HostError(std::string("cannot make a pipe: ") + std::strerror(errno));
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) throw host::HostError(std::string("cannot fork: ") + std::strerror(errno));
  if (pid == 0) {
    close(result_pipe[0]);
    close(error_pipe[0]);
    dup2(error_pipe[1], STDERR_FILENO);
    dup2(error_pipe[1], STDOUT_FILENO);  // a module printing is reported, not mixed in
    close(error_pipe[1]);
    g_channel = result_pipe[1];
    g_last_step.clear();
    const CheckResult r = guarded(name, check);
    writeLine('R', resultToJson(r).dump());
    close(g_channel);
    _exit(0);
  }
  close(result_pipe[1]);
  close(error_pipe[1]);

  std::string from_child, child_output, last_step;
  bool have_result = false, timed_out = false;
  pollfd fds[2] = {{result_pipe[0], POLLIN, 0}, {error_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    const double left = timeout_seconds - elapsed();
    if (left <= 0) {
      timed_out = true;
      break;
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
      std::string& into = (f.fd == result_pipe[0]) ? from_child : child_output;
      into.append(buf, static_cast<size_t>(n));
      if (&into == &child_output && child_output.size() > 64 * 1024)
        child_output.erase(0, child_output.size() - 32 * 1024);
    }
  }
  if (timed_out) kill(pid, SIGKILL);
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  size_t pos = 0;
  while (pos < from_child.size()) {
    size_t nl = from_child.find('\n', pos);
    if (nl == std::string::npos) break;
    const std::string line = from_child.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.size() < 2) continue;
    const std::string text = line.substr(2);
    if (line[0] == 'P') {
      last_step = text;
    } else if (line[0] == 'I') {
      const size_t tab = text.find('\t');
      if (tab != std::string::npos) out.facts[text.substr(0, tab)] = text.substr(tab + 1);
    } else if (line[0] == 'R') {
      try {
        out.result = resultFromJson(nlohmann::json::parse(text));
        have_result = true;
      } catch (const std::exception&) {
      }
    }
  }

  if (!have_result) {
    CheckResult r;
    if (timed_out) {
      r = died(name, "timeout",
               "did not finish within " + std::to_string(static_cast<int>(timeout_seconds)) + " s (hang?)",
               last_step);
    } else if (WIFSIGNALED(status)) {
      const int sig = WTERMSIG(status);
      r = died(name, "crash",
               std::string("crashed with signal ") + std::to_string(sig) + " (" + strsignal(sig) + ")", last_step);
    } else {
      r = died(name, "exit",
               "the check's process ended with exit code " +
                   std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " without a result",
               last_step);
    }
    const std::string said = tail(child_output, 6);
    if (!said.empty()) r.notes.push_back("the module's process said: " + said);
    out.result = r;
  } else if (!child_output.empty()) {
    out.result.notes.push_back("output during the check: " + tail(child_output, 3));
    if (out.result.status == Status::Passed) {
      out.result.status = Status::Warned;
      out.result.message = "printed to the console during the check";
      Finding f;
      f.status = Status::Warned;
      f.kind = "console";
      f.message = out.result.message;
      f.actual = Value::text_of(tail(child_output, 3));
      out.result.findings.push_back(f);
    }
  }
  fillDetails(out.result);
  out.result.seconds = elapsed();
  return out;
}

}  // namespace validate
