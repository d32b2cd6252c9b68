/*
 * Tells the parent when a crash lies in the validator's own code. installFaultOrigin records the
 * executable ranges of the objects loaded at that moment, the calling thread's stack bounds and
 * the report channel, then registers onFault for the fatal signals. onFault places the faulting
 * instruction and, if that settles nothing, the words on the stack; it writes the report line when
 * they point to the validator, then lets the signal end the process.
 */
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "fault_origin.h"

namespace validate {
namespace {

// The code the child holds before the check loads the file: the
// validator's executable and the system's libraries.
struct Range {
  uintptr_t lo, hi;
  bool validator;
};
constexpr int kMaxRanges = 256;
Range g_ranges[kMaxRanges];
int g_range_count = 0;
int g_channel = -1;
uintptr_t g_stack_lo = 0, g_stack_hi = 0;

// Returning 0 keeps dl_iterate_phdr walking; data carries the first flag from one call to the
// next.
int noteObject(dl_phdr_info* info, size_t, void* data) {
  bool& first = *static_cast<bool*>(data);
  const bool validator = first;  // the first object is the executable
  first = false;
  for (int k = 0; k < info->dlpi_phnum && g_range_count < kMaxRanges; ++k) {
    const ElfW(Phdr)& p = info->dlpi_phdr[k];
    if (p.p_type != PT_LOAD || !(p.p_flags & PF_X)) continue;
    const uintptr_t lo = info->dlpi_addr + p.p_vaddr;
    g_ranges[g_range_count++] = Range{lo, lo + p.p_memsz, validator};
  }
  return 0;
}

enum class Place { Validator, System, Module, Nowhere };

// The recorded ranges are tried first; an address outside them that dladdr can still resolve
// counts as Module.
Place placeOf(uintptr_t address) {
  for (int k = 0; k < g_range_count; ++k)
    if (address >= g_ranges[k].lo && address < g_ranges[k].hi)
      return g_ranges[k].validator ? Place::Validator : Place::System;
  Dl_info info;
  return dladdr(reinterpret_cast<void*>(address), &info) ? Place::Module : Place::Nowhere;
}

bool inValidator(uintptr_t pc, uintptr_t sp) {
  const Place at = placeOf(pc);
  if (at == Place::Validator || at == Place::Module) return at == Place::Validator;
  // In a shared library, or nowhere: the nearest return address decides.
  if (sp < g_stack_lo || sp >= g_stack_hi) return false;
  const uintptr_t* word = reinterpret_cast<const uintptr_t*>(sp & ~uintptr_t{3});
  // Each word is tried as a return address, and System and Nowhere words are passed over. The scan
  // ends at the top of the stack or after 16384 words, which is 64 KiB with four-byte words.
  for (int k = 0; k < 16384 && reinterpret_cast<uintptr_t>(word + 1) <= g_stack_hi; ++k, ++word) {
    const Place p = placeOf(*word);
    if (p == Place::Validator) return true;
    if (p == Place::Module) return false;
  }
  return false;
}

void onFault(int sig, siginfo_t*, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__i386__)
  const uintptr_t pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
  const uintptr_t sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
#else
  const uintptr_t pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  const uintptr_t sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#endif
  if (g_channel >= 0 && inValidator(pc, sp)) {
    const ssize_t written = write(g_channel, kValidatorFaultLine, std::strlen(kValidatorFaultLine));
    (void)written;
  }
  // The signal is blocked while its handler runs, so the raised one is delivered on return, now
  // with the default action, and the process still dies of it.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void installFaultOrigin(int channel) {
  g_channel = channel;
  g_range_count = 0;
  bool first = true;
  dl_iterate_phdr(noteObject, &first);
  pthread_attr_t attr;
  // If the bounds cannot be read they stay 0, and inValidator then decides by the program counter
  // alone.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0) {
      g_stack_lo = reinterpret_cast<uintptr_t>(base);
      g_stack_hi = g_stack_lo + size;
    }
    pthread_attr_destroy(&attr);
  }
  // After a stack overflow the normal stack has no room for a handler, so SA_ONSTACK runs it on
  // this block instead.
  static char alternate[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alternate;
  ss.ss_size = sizeof alternate;
  sigaltstack(&ss, nullptr);
  struct sigaction action {};
  action.sa_sigaction = onFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
}

}  // namespace validate
