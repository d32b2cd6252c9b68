/*
 * Runs one check in a newly created process and gathers how it went. runChild builds the command
 * line, starts the process, lets two threads empty its pipes while the calling thread waits for
 * its end, and then reads a ChildOutcome from the exit code. In the child, openChildChannel turns
 * the handle number from the command line back into a descriptor and arranges for a crash to end
 * the process with the exception's code. The console handler and the waiting loop share one flag,
 * which interruption() reads.
 */
#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef interface  // a COM macro; the report has a field of that name

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/host_error.h"
#include "fault_origin.h"
#include "watchdog.h"
#include "watchdog_child.h"

// Windows has no fork: the check's child is the validator started again
// with the arguments that name the check, its report lines coming back
// through an inherited pipe and its console output through another.
namespace validate {
namespace {

// One argument as the C runtime's command-line parser reads it back.
std::string quotedArgument(const std::string& arg) {
  // Backslashes alone need no quoting, as they are literal unless a quote follows. An empty
  // argument does need it, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote, so one backslash and
    // a quote become three and the quote. Before other characters they stay as they are.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // These would stand before the closing quote and escape it, so they are doubled too.
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

struct Pipe {
  HANDLE read = nullptr, write = nullptr;
};

Pipe inheritedWriteEnd() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Pipe p;
  if (!CreatePipe(&p.read, &p.write, &inherit, 0))
    throw host::HostError("cannot make a pipe (error " + std::to_string(GetLastError()) + ")");
  // Both ends were created inheritable; the read end stays with the parent, so that the child
  // holds no copy of it.
  SetHandleInformation(p.read, HANDLE_FLAG_INHERIT, 0);
  return p;
}

void drain(HANDLE from, std::string* into) {
  char buf[4096];
  DWORD n = 0;
  // ReadFile fails once the last write handle is closed, which is how the reader thread ends.
  while (ReadFile(from, buf, sizeof buf, &n, nullptr) && n > 0) {
    into->append(buf, n);
    if (into->size() > 64 * 1024) into->erase(0, into->size() - 32 * 1024);
  }
}

// A crash in the child ends it at once with the exception's code, with no
// debugger or error box started for it.
LONG WINAPI endWithExceptionCode(EXCEPTION_POINTERS* info) {
  // The exit code carries the exception to the parent, where runChild reads it and crashText words
  // it.
  TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

std::string crashText(DWORD code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  const char* what = code == EXCEPTION_ACCESS_VIOLATION          ? " (access violation)"
                     : code == EXCEPTION_ILLEGAL_INSTRUCTION     ? " (illegal instruction)"
                     : code == EXCEPTION_INT_DIVIDE_BY_ZERO      ? " (integer division by zero)"
                     : code == EXCEPTION_STACK_OVERFLOW          ? " (stack overflow)"
                     : code == EXCEPTION_BREAKPOINT              ? " (breakpoint)"
                                                                 : "";
  return std::string("crashed with exception ") + hex + what;
}

}  // namespace

ChildOutcome runChild(const std::string&, const std::function<CheckResult()>&,
                      const std::vector<std::string>& child_arguments, double timeout_seconds) {
  ChildOutcome out;
  Pipe results = inheritedWriteEnd(), console = inheritedWriteEnd();
  std::string command;
  for (const auto& a : child_arguments) command += (command.empty() ? "" : " ") + quotedArgument(a);
  // An inherited handle has the same value in the child, so its number is all the child needs.
  command += std::string(" ") + kChildChannelOption + " " +
             std::to_string(reinterpret_cast<uintptr_t>(results.write));

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = console.write;
  startup.hStdError = console.write;
  PROCESS_INFORMATION process{};
  std::fflush(stdout);
  std::fflush(stderr);
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process);
  // The parent's copies must go now: while one is open the pipes never report their end, and the
  // joins below would wait forever.
  CloseHandle(results.write);
  CloseHandle(console.write);
  if (!started) {
    CloseHandle(results.read);
    CloseHandle(console.read);
    throw host::HostError("cannot start the check's process (error " + std::to_string(GetLastError()) + ")");
  }
  CloseHandle(process.hThread);
  // The pipes are emptied while the child runs, as a full one would block its writes until the
  // time limit.
  std::thread result_reader(drain, results.read, &out.from_child);
  std::thread console_reader(drain, console.read, &out.child_output);

  // In slices, so that an interruption ends the child at once.
  const auto waiting_since = std::chrono::steady_clock::now();
  DWORD waited = WAIT_TIMEOUT;
  while (waited == WAIT_TIMEOUT) {
    const double left =
        timeout_seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - waiting_since).count();
    if (left <= 0) break;
    // A slice is at most 101 ms; the added 1 keeps a remainder under a millisecond from becoming a
    // wait of 0.
    waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(std::min(left, 0.1) * 1000) + 1);
    if (waited == WAIT_TIMEOUT && interruption()) {
      out.interrupted = true;
      break;
    }
  }
  if (waited != WAIT_OBJECT_0) {
    out.timed_out = !out.interrupted;
    TerminateProcess(process.hProcess, 1);
    // Termination is only requested above; this waits until the process is gone and its exit code
    // is final.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  // The readers fill strings in out and use the read handles, so both must finish before the
  // handles close and out is returned.
  result_reader.join();
  console_reader.join();
  CloseHandle(results.read);
  CloseHandle(console.read);
  out.exit_code = static_cast<int>(code);
  // Codes from 0xC0000000 up are the system's error statuses, eg 0xC0000005 for an access
  // violation; a plain exit code such as 3 is left in exit_code. A child ended here is not
  // reported as a crash.
  if (!out.timed_out && !out.interrupted && code >= 0xC0000000u) out.crash = crashText(code);
  return out;
}

namespace {
volatile LONG g_interruption = 0;
// Windows calls this on a thread of its own, hence the interlocked write. Returning TRUE for
// Ctrl-C keeps the default handler from ending the validator before its report.
BOOL WINAPI onConsoleEvent(DWORD event) {
  InterlockedExchange(&g_interruption, event == CTRL_C_EVENT ? 2 : 15);  // as SIGINT, else as SIGTERM
  return TRUE;
}
}  // namespace

void stopOnInterrupt() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

int interruption() { return static_cast<int>(g_interruption); }

int openChildChannel(intptr_t handle) {
  // An error box would hold the child open until its time limit, so a crash would look like a
  // hang.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(endWithExceptionCode);
  // The descriptor takes over the handle, and binary mode keeps line ends as written.
  const int channel = _open_osfhandle(handle, _O_WRONLY | _O_BINARY);
  installFaultOrigin(channel);
  return channel;
}

}  // namespace validate
