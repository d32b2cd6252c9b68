// Linked into a suite: on Windows, an exception nobody handles ends the
// program at once with a failing exit code. Left to the system, it starts
// a debugger, and under Wine the program may then exit with code 0, so a
// suite that crashed would count as passed.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI endOnUnhandled(EXCEPTION_POINTERS* exception) {
  std::fprintf(stderr, "unhandled exception 0x%08lX at %p ended the program\n",
               static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
               exception->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

const auto g_previous = SetUnhandledExceptionFilter(endOnUnhandled);

}  // namespace
#endif
