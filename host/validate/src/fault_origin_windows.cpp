/*
 * Installs an unhandled-exception filter that tells the parent when a crash lies in the
 * validator's own code. noteOrigin takes the instruction and stack pointers from the exception's
 * context, inValidator places them by asking which loaded module holds the address, and the filter
 * that was there before then gets its turn.
 */
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "fault_origin.h"

namespace validate {
namespace {

int g_channel = -1;
LPTOP_LEVEL_EXCEPTION_FILTER g_next = nullptr;

enum class Place { Validator, Module, Other };

// The validator is its executable; a module is a plug-in file (.sem, .sep);
// the rest (the C runtime, KERNEL32, ntdll) is neither.
Place placeOf(uintptr_t address) {
  HMODULE module = nullptr;
  // With FROM_ADDRESS the second argument is an address inside the module, not a name;
  // UNCHANGED_REFCOUNT means there is no reference to release.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(address), &module) || !module)
    return Place::Other;
  if (module == GetModuleHandleA(nullptr)) return Place::Validator;
  char name[MAX_PATH];
  const DWORD n = GetModuleFileNameA(module, name, sizeof name);
  if (n >= 4 && (_stricmp(name + n - 4, ".sem") == 0 || _stricmp(name + n - 4, ".sep") == 0)) return Place::Module;
  return Place::Other;
}

bool inValidator(uintptr_t pc, uintptr_t sp) {
  const Place at = placeOf(pc);
  if (at != Place::Other) return at == Place::Validator;
  const NT_TIB* tib = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
  const uintptr_t lo = reinterpret_cast<uintptr_t>(tib->StackLimit);
  const uintptr_t hi = reinterpret_cast<uintptr_t>(tib->StackBase);
  if (sp < lo || sp >= hi) return false;
  const uintptr_t* word = reinterpret_cast<const uintptr_t*>(sp & ~uintptr_t{3});
  // Words in neither the validator nor a plug-in are skipped; the nearest word in either decides,
  // and finding none gives false.
  for (int k = 0; k < 16384 && reinterpret_cast<uintptr_t>(word + 1) <= hi; ++k, ++word) {
    const Place p = placeOf(*word);
    if (p != Place::Other) return p == Place::Validator;
  }
  return false;
}

LONG WINAPI noteOrigin(EXCEPTION_POINTERS* info) {
  const CONTEXT* c = info->ContextRecord;
  if (g_channel >= 0 && inValidator(static_cast<uintptr_t>(c->Eip), static_cast<uintptr_t>(c->Esp)))
    _write(g_channel, kValidatorFaultLine, static_cast<unsigned>(std::strlen(kValidatorFaultLine)));
  // With no earlier filter the search goes on and the system handles the crash as usual.
  return g_next ? g_next(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void installFaultOrigin(int channel) {
  g_channel = channel;
  g_next = SetUnhandledExceptionFilter(noteOrigin);
}

}  // namespace validate
