// Windows has no allocator to put in place for the whole process: the
// watched file's import table is rewritten instead, so that its calls of the
// C runtime's allocator and of KERNEL32's heap, lock and wait functions go
// through counting ones, which then call the real functions.
#include "alloc_watch.h"
#include "host/plugin_file.h"  // before windows.h, which defines "interface"

#include <windows.h>

#include <cstring>
#include <vector>

namespace validate::alloc_watch {
namespace {

// Calls are counted by wrappers that add to the shared counts() when counting() allows it and then
// forward through g_real. watch() walks a loaded module's import descriptors, looks each named
// import up with replacementFor() and lets pointAt() store the wrapper's address in the import
// slot. The first lookup builds the table in replacements() and with it fills g_real, so a wrapper
// has its real function before any slot leads to it. Slots are not put back after stop(); the
// wrappers then just forward.
void countAllocation() {
  if (counting()) ++counts().allocations;
}
// Releasing null frees nothing, so it is not counted.
void countFree(const void* p) {
  if (p && counting()) ++counts().frees;
}
// Counts attempts, not contention: a lock that is free and a wait that returns at once add one
// each.
void countLock() {
  if (counting()) ++counts().locks;
}

// The real functions, by GetProcAddress, before any import points here.
struct Real {
  // Filled by replacements(). An entry stays null when its library is not loaded or does not
  // export the name, and its wrapper is then never installed.
  void*(__cdecl* malloc)(size_t);
  void*(__cdecl* calloc)(size_t, size_t);
  void*(__cdecl* realloc)(void*, size_t);
  void(__cdecl* free)(void*);
  void*(__cdecl* aligned_malloc)(size_t, size_t);
  void*(__cdecl* aligned_realloc)(void*, size_t, size_t);
  void(__cdecl* aligned_free)(void*);
  void(__cdecl* crt_lock)(int);
  // From here on the functions are WINAPI, which on 32-bit Windows means that the callee removes
  // its arguments from the stack; a wrapper with the wrong convention would corrupt the caller's
  // stack.
  LPVOID(WINAPI* HeapAlloc)(HANDLE, DWORD, SIZE_T);
  LPVOID(WINAPI* HeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T);
  BOOL(WINAPI* HeapFree)(HANDLE, DWORD, LPVOID);
  HLOCAL(WINAPI* LocalAlloc)(UINT, SIZE_T);
  HLOCAL(WINAPI* LocalFree)(HLOCAL);
  HGLOBAL(WINAPI* GlobalAlloc)(UINT, SIZE_T);
  HGLOBAL(WINAPI* GlobalFree)(HGLOBAL);
  LPVOID(WINAPI* VirtualAlloc)(LPVOID, SIZE_T, DWORD, DWORD);
  BOOL(WINAPI* VirtualFree)(LPVOID, SIZE_T, DWORD);
  void(WINAPI* EnterCriticalSection)(LPCRITICAL_SECTION);
  BOOL(WINAPI* TryEnterCriticalSection)(LPCRITICAL_SECTION);
  void(WINAPI* AcquireSRWLockExclusive)(PSRWLOCK);
  void(WINAPI* AcquireSRWLockShared)(PSRWLOCK);
  DWORD(WINAPI* WaitForSingleObject)(HANDLE, DWORD);
  DWORD(WINAPI* WaitForSingleObjectEx)(HANDLE, DWORD, BOOL);
  DWORD(WINAPI* WaitForMultipleObjects)(DWORD, const HANDLE*, BOOL, DWORD);
} g_real;

// The comma operator counts first and then returns the real result, so a failed allocation counts
// too. The heap calls the runtime makes inside malloc go through its own imports and do not add to
// this count.
void* __cdecl countingMalloc(size_t n) { return countAllocation(), g_real.malloc(n); }
void* __cdecl countingCalloc(size_t n, size_t size) { return countAllocation(), g_real.calloc(n, size); }
// One allocation and no free, whether the block grows in place, moves or is released by a size of
// 0.
void* __cdecl countingRealloc(void* p, size_t n) { return countAllocation(), g_real.realloc(p, n); }
void __cdecl countingFree(void* p) { countFree(p), g_real.free(p); }
void* __cdecl countingAlignedMalloc(size_t n, size_t a) { return countAllocation(), g_real.aligned_malloc(n, a); }
void* __cdecl countingAlignedRealloc(void* p, size_t n, size_t a) {
  return countAllocation(), g_real.aligned_realloc(p, n, a);
}
void __cdecl countingAlignedFree(void* p) { countFree(p), g_real.aligned_free(p); }
void __cdecl countingCrtLock(int which) { countLock(), g_real.crt_lock(which); }
LPVOID WINAPI countingHeapAlloc(HANDLE h, DWORD f, SIZE_T n) { return countAllocation(), g_real.HeapAlloc(h, f, n); }
LPVOID WINAPI countingHeapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
  return countAllocation(), g_real.HeapReAlloc(h, f, p, n);
}
BOOL WINAPI countingHeapFree(HANDLE h, DWORD f, LPVOID p) { return countFree(p), g_real.HeapFree(h, f, p); }
HLOCAL WINAPI countingLocalAlloc(UINT f, SIZE_T n) { return countAllocation(), g_real.LocalAlloc(f, n); }
HLOCAL WINAPI countingLocalFree(HLOCAL p) { return countFree(p), g_real.LocalFree(p); }
HGLOBAL WINAPI countingGlobalAlloc(UINT f, SIZE_T n) { return countAllocation(), g_real.GlobalAlloc(f, n); }
HGLOBAL WINAPI countingGlobalFree(HGLOBAL p) { return countFree(p), g_real.GlobalFree(p); }
// Reserving and committing in two calls gives two allocations, as each call is counted whatever
// its type.
LPVOID WINAPI countingVirtualAlloc(LPVOID p, SIZE_T n, DWORD t, DWORD protect) {
  return countAllocation(), g_real.VirtualAlloc(p, n, t, protect);
}
// Decommitting pages counts as a free just as releasing the region does.
BOOL WINAPI countingVirtualFree(LPVOID p, SIZE_T n, DWORD t) { return countFree(p), g_real.VirtualFree(p, n, t); }
void WINAPI countingEnterCriticalSection(LPCRITICAL_SECTION c) { countLock(), g_real.EnterCriticalSection(c); }
// Counted even when the section is taken and the call returns FALSE.
BOOL WINAPI countingTryEnterCriticalSection(LPCRITICAL_SECTION c) {
  return countLock(), g_real.TryEnterCriticalSection(c);
}
void WINAPI countingAcquireSRWLockExclusive(PSRWLOCK l) { countLock(), g_real.AcquireSRWLockExclusive(l); }
void WINAPI countingAcquireSRWLockShared(PSRWLOCK l) { countLock(), g_real.AcquireSRWLockShared(l); }
DWORD WINAPI countingWaitForSingleObject(HANDLE h, DWORD ms) { return countLock(), g_real.WaitForSingleObject(h, ms); }
DWORD WINAPI countingWaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL alertable) {
  return countLock(), g_real.WaitForSingleObjectEx(h, ms, alertable);
}
DWORD WINAPI countingWaitForMultipleObjects(DWORD n, const HANDLE* h, BOOL all, DWORD ms) {
  return countLock(), g_real.WaitForMultipleObjects(n, h, all, ms);
}

// Ties an import, by library and function name, to its wrapper and to the g_real field that the
// wrapper forwards through.
struct Replacement {
  const char* library;
  const char* name;
  void* counting;
  void** real;
};

// F is deduced from both the wrapper and the field, so a wrapper whose signature differs from the
// real function's fails to compile before the casts can hide it.
template <typename F>
Replacement replace(const char* library, const char* name, F counting, F* real) {
  return {library, name, reinterpret_cast<void*>(counting), reinterpret_cast<void**>(real)};
}

// Built once, on the first call. The entries point into g_real, which is static, so they stay
// valid when the vector is returned.
const std::vector<Replacement>& replacements() {
  static const std::vector<Replacement> list = [] {
    // Matched against the library name in the import table, so imports from a C runtime of another
    // name are left alone.
    const char* crt = "msvcrt.dll";
    const char* kernel = "kernel32.dll";
    std::vector<Replacement> r = {
        replace(crt, "malloc", &countingMalloc, &g_real.malloc),
        replace(crt, "calloc", &countingCalloc, &g_real.calloc),
        replace(crt, "realloc", &countingRealloc, &g_real.realloc),
        replace(crt, "free", &countingFree, &g_real.free),
        replace(crt, "_aligned_malloc", &countingAlignedMalloc, &g_real.aligned_malloc),
        replace(crt, "_aligned_realloc", &countingAlignedRealloc, &g_real.aligned_realloc),
        replace(crt, "_aligned_free", &countingAlignedFree, &g_real.aligned_free),
        replace(crt, "_lock", &countingCrtLock, &g_real.crt_lock),
        replace(kernel, "HeapAlloc", &countingHeapAlloc, &g_real.HeapAlloc),
        replace(kernel, "HeapReAlloc", &countingHeapReAlloc, &g_real.HeapReAlloc),
        replace(kernel, "HeapFree", &countingHeapFree, &g_real.HeapFree),
        replace(kernel, "LocalAlloc", &countingLocalAlloc, &g_real.LocalAlloc),
        replace(kernel, "LocalFree", &countingLocalFree, &g_real.LocalFree),
        replace(kernel, "GlobalAlloc", &countingGlobalAlloc, &g_real.GlobalAlloc),
        replace(kernel, "GlobalFree", &countingGlobalFree, &g_real.GlobalFree),
        replace(kernel, "VirtualAlloc", &countingVirtualAlloc, &g_real.VirtualAlloc),
        replace(kernel, "VirtualFree", &countingVirtualFree, &g_real.VirtualFree),
        replace(kernel, "EnterCriticalSection", &countingEnterCriticalSection, &g_real.EnterCriticalSection),
        replace(kernel, "TryEnterCriticalSection", &countingTryEnterCriticalSection, &g_real.TryEnterCriticalSection),
        replace(kernel, "AcquireSRWLockExclusive", &countingAcquireSRWLockExclusive, &g_real.AcquireSRWLockExclusive),
        replace(kernel, "AcquireSRWLockShared", &countingAcquireSRWLockShared, &g_real.AcquireSRWLockShared),
        replace(kernel, "WaitForSingleObject", &countingWaitForSingleObject, &g_real.WaitForSingleObject),
        replace(kernel, "WaitForSingleObjectEx", &countingWaitForSingleObjectEx, &g_real.WaitForSingleObjectEx),
        replace(kernel, "WaitForMultipleObjects", &countingWaitForMultipleObjects, &g_real.WaitForMultipleObjects),
    };
    for (auto& each : r) {
      // GetModuleHandleA finds only libraries that are already loaded and takes no reference to
      // them.
      HMODULE library = GetModuleHandleA(each.library);
      *each.real = library ? reinterpret_cast<void*>(GetProcAddress(library, each.name)) : nullptr;
    }
    return r;
  }();
  return list;
}

// Library names are compared without case, since import tables may hold KERNEL32.dll as well as
// kernel32.dll; export names are case-sensitive. Null means that the import stays as it is.
const Replacement* replacementFor(const char* library, const char* name) {
  for (const auto& r : replacements())
    if (*r.real && _stricmp(library, r.library) == 0 && std::strcmp(name, r.name) == 0) return &r;
  return nullptr;
}

void pointAt(void* counting, DWORD* slot) {
  DWORD old = 0;
  // The slot may lie in a read-only page, where a plain write would fault. If the protection
  // cannot be changed, the import keeps its real target and goes uncounted.
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
  *slot = static_cast<DWORD>(reinterpret_cast<uintptr_t>(counting));
  // VirtualProtect fails without a place for the previous protection, so old is used again for
  // that.
  VirtualProtect(slot, sizeof *slot, old, &old);
}

std::vector<HMODULE> g_watched;

}  // namespace

bool available() { return true; }

// Does nothing for a file without a native handle, for a module seen before or for one that has no
// import table.
void watch(const host::PluginFile& file) {
  HMODULE module = static_cast<HMODULE>(file.nativeHandle());
  if (!module) return;
  for (HMODULE m : g_watched)
    if (m == module) return;
  g_watched.push_back(module);
  // A module handle is the image's load address, and the table offsets below are relative to it.
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return;
  // The descriptor array has no count; an entry whose Name is 0 ends it.
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
    if (!d->OriginalFirstThunk) continue;  // no names kept: nothing to tell the imports apart by
    const char* library = reinterpret_cast<const char*>(base + d->Name);
    // Two parallel arrays: this one keeps the names, while the loader has overwritten the one at
    // FirstThunk with addresses. They advance together, so the third name belongs to the third
    // slot.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal carries no name to look up.
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      // For HeapAlloc from KERNEL32.dll the slot then holds countingHeapAlloc, which reaches the
      // real function through g_real.HeapAlloc.
      if (const Replacement* r = replacementFor(library, reinterpret_cast<const char*>(by_name->Name)))
        pointAt(r->counting, reinterpret_cast<DWORD*>(&slots->u1.Function));
    }
  }
}

}  // namespace validate::alloc_watch
