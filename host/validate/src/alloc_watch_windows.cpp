// Windows has no allocator to put in place for the whole process: the
// watched file's import table is rewritten instead, so that its calls of the
// C runtime's allocator, file and console functions and of KERNEL32's heap,
// lock, wait, file, sleep and thread functions go through counting ones,
// which then call the real functions.
#include "alloc_watch.h"
#include "host/plugin_file.h"  // before windows.h, which defines "interface"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace validate::alloc_watch {
namespace {

// Counts a watched module's calls to the C runtime and KERNEL32 by standing between its import
// table and the real functions. watch() walks the imports of a loaded 32-bit module,
// replacementFor() looks each name up and pointAt() overwrites the slot. From then on a call lands
// in a counting function, which adds to the shared counts() while counting() holds and then calls
// the real function through a stored pointer. replacements() fills those pointers on its first
// use, which must come before a slot is redirected. Slots stay redirected after stop(); the
// functions then merely pass calls on.
void countAllocation() {
  if (counting()) ++counts().allocations;
}
// Freeing a null pointer releases nothing, so it is not counted.
void countFree(const void* p) {
  if (p && counting()) ++counts().frees;
}
// Also used for the waits on handles that g_real holds, so the lock count covers more than
// critical sections.
void countLock() {
  if (counting()) ++counts().locks;
}
// The qualified name reaches the function of the enclosing namespace; a plain
// countSystemCall(name) would find this one and recurse without end.
void countSystemCall(const char* name) { alloc_watch::countSystemCall(name); }

// The real functions, by GetProcAddress, before any import points here.
struct Real {
  // Each type carries its calling convention, which matters on 32-bit x86: a __cdecl caller clears
  // the stack and a WINAPI callee does so itself, so a mix-up would leave the stack pointer wrong.
  // A pointer stays null when its library or function is not found.
  void*(__cdecl* malloc)(size_t);
  void*(__cdecl* calloc)(size_t, size_t);
  void*(__cdecl* realloc)(void*, size_t);
  void(__cdecl* free)(void*);
  void*(__cdecl* aligned_malloc)(size_t, size_t);
  void*(__cdecl* aligned_realloc)(void*, size_t, size_t);
  void(__cdecl* aligned_free)(void*);
  // The C runtime's _lock, which takes the number of one of the runtime's internal locks.
  void(__cdecl* crt_lock)(int);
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

// The comma operator counts first and then returns the real result. As nothing runs after the real
// call, the last-error value it leaves reaches the module unchanged; the functions below keep to
// the same pattern.
void* __cdecl countingMalloc(size_t n) { return countAllocation(), g_real.malloc(n); }
void* __cdecl countingCalloc(size_t n, size_t size) { return countAllocation(), g_real.calloc(n, size); }
// Counts as one allocation whatever the arguments are, even when the call only shrinks or releases
// the block; no free is added.
void* __cdecl countingRealloc(void* p, size_t n) { return countAllocation(), g_real.realloc(p, n); }
void __cdecl countingFree(void* p) { countFree(p), g_real.free(p); }
void* __cdecl countingAlignedMalloc(size_t n, size_t a) { return countAllocation(), g_real.aligned_malloc(n, a); }
void* __cdecl countingAlignedRealloc(void* p, size_t n, size_t a) {
  return countAllocation(), g_real.aligned_realloc(p, n, a);
}
void __cdecl countingAlignedFree(void* p) { countFree(p), g_real.aligned_free(p); }
void __cdecl countingCrtLock(int which) { countLock(), g_real.crt_lock(which); }
// Counts only calls the module makes itself. A malloc that ends in HeapAlloc inside the C runtime
// uses the runtime's own imports, which are not rewritten, and so adds one and not two.
LPVOID WINAPI countingHeapAlloc(HANDLE h, DWORD f, SIZE_T n) { return countAllocation(), g_real.HeapAlloc(h, f, n); }
LPVOID WINAPI countingHeapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
  return countAllocation(), g_real.HeapReAlloc(h, f, p, n);
}
BOOL WINAPI countingHeapFree(HANDLE h, DWORD f, LPVOID p) { return countFree(p), g_real.HeapFree(h, f, p); }
HLOCAL WINAPI countingLocalAlloc(UINT f, SIZE_T n) { return countAllocation(), g_real.LocalAlloc(f, n); }
HLOCAL WINAPI countingLocalFree(HLOCAL p) { return countFree(p), g_real.LocalFree(p); }
HGLOBAL WINAPI countingGlobalAlloc(UINT f, SIZE_T n) { return countAllocation(), g_real.GlobalAlloc(f, n); }
HGLOBAL WINAPI countingGlobalFree(HGLOBAL p) { return countFree(p), g_real.GlobalFree(p); }
// Counted per call: reserving a range and committing it in a second call gives two.
LPVOID WINAPI countingVirtualAlloc(LPVOID p, SIZE_T n, DWORD t, DWORD protect) {
  return countAllocation(), g_real.VirtualAlloc(p, n, t, protect);
}
BOOL WINAPI countingVirtualFree(LPVOID p, SIZE_T n, DWORD t) { return countFree(p), g_real.VirtualFree(p, n, t); }
void WINAPI countingEnterCriticalSection(LPCRITICAL_SECTION c) { countLock(), g_real.EnterCriticalSection(c); }
// The attempt is counted, whether or not the lock is obtained.
BOOL WINAPI countingTryEnterCriticalSection(LPCRITICAL_SECTION c) {
  return countLock(), g_real.TryEnterCriticalSection(c);
}
void WINAPI countingAcquireSRWLockExclusive(PSRWLOCK l) { countLock(), g_real.AcquireSRWLockExclusive(l); }
void WINAPI countingAcquireSRWLockShared(PSRWLOCK l) { countLock(), g_real.AcquireSRWLockShared(l); }
// A wait counts as a lock even with a timeout of 0. WaitForMultipleObjectsEx and
// SignalObjectAndWait are in the table below instead and count as system calls, by name.
DWORD WINAPI countingWaitForSingleObject(HANDLE h, DWORD ms) { return countLock(), g_real.WaitForSingleObject(h, ms); }
DWORD WINAPI countingWaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL alertable) {
  return countLock(), g_real.WaitForSingleObjectEx(h, ms, alertable);
}
DWORD WINAPI countingWaitForMultipleObjects(DWORD n, const HANDLE* h, BOOL all, DWORD ms) {
  return countLock(), g_real.WaitForMultipleObjects(n, h, all, ms);
}

// The system calls a process routine must not make: each counted by name,
// then passed on.
#define SYSTEM_CALL(CONV, RET, NAME, PARAMS, ARGS) \
  RET(CONV* real_##NAME) PARAMS = nullptr;          \
  RET CONV counting_##NAME PARAMS {                 \
    countSystemCall(#NAME);                         \
    return real_##NAME ARGS;                        \
  }
// Each row makes a pointer real_NAME and a function counting_NAME. PARAMS and ARGS are passed with
// their parentheses, so their commas do not split the macro's arguments, and "return" also suits
// the void functions, since the returned call is void too. A row takes effect only with its
// counterpart in replacements().
SYSTEM_CALL(WINAPI, HANDLE, CreateFileA, (LPCSTR p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD c, DWORD f, HANDLE t),
            (p, a, s, sa, c, f, t))
SYSTEM_CALL(WINAPI, HANDLE, CreateFileW, (LPCWSTR p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD c, DWORD f, HANDLE t),
            (p, a, s, sa, c, f, t))
SYSTEM_CALL(WINAPI, BOOL, ReadFile, (HANDLE h, LPVOID b, DWORD n, LPDWORD got, LPOVERLAPPED o), (h, b, n, got, o))
SYSTEM_CALL(WINAPI, BOOL, WriteFile, (HANDLE h, LPCVOID b, DWORD n, LPDWORD put, LPOVERLAPPED o), (h, b, n, put, o))
SYSTEM_CALL(WINAPI, DWORD, SetFilePointer, (HANDLE h, LONG lo, PLONG hi, DWORD from), (h, lo, hi, from))
SYSTEM_CALL(WINAPI, BOOL, SetFilePointerEx, (HANDLE h, LARGE_INTEGER at, PLARGE_INTEGER to, DWORD from), (h, at, to, from))
SYSTEM_CALL(WINAPI, BOOL, CloseHandle, (HANDLE h), (h))
SYSTEM_CALL(WINAPI, DWORD, GetFileSize, (HANDLE h, LPDWORD hi), (h, hi))
SYSTEM_CALL(WINAPI, BOOL, GetFileSizeEx, (HANDLE h, PLARGE_INTEGER n), (h, n))
SYSTEM_CALL(WINAPI, BOOL, FlushFileBuffers, (HANDLE h), (h))
SYSTEM_CALL(WINAPI, BOOL, WriteConsoleA, (HANDLE h, const VOID* b, DWORD n, LPDWORD put, LPVOID r), (h, b, n, put, r))
SYSTEM_CALL(WINAPI, void, OutputDebugStringA, (LPCSTR s), (s))
SYSTEM_CALL(WINAPI, void, Sleep, (DWORD ms), (ms))
SYSTEM_CALL(WINAPI, DWORD, SleepEx, (DWORD ms, BOOL alertable), (ms, alertable))
SYSTEM_CALL(WINAPI, BOOL, SwitchToThread, (), ())
SYSTEM_CALL(WINAPI, DWORD, WaitForMultipleObjectsEx, (DWORD n, const HANDLE* h, BOOL all, DWORD ms, BOOL alertable),
            (n, h, all, ms, alertable))
SYSTEM_CALL(WINAPI, DWORD, SignalObjectAndWait, (HANDLE s, HANDLE w, DWORD ms, BOOL alertable), (s, w, ms, alertable))
SYSTEM_CALL(WINAPI, HANDLE, CreateThread,
            (LPSECURITY_ATTRIBUTES sa, SIZE_T stack, LPTHREAD_START_ROUTINE f, LPVOID arg, DWORD flags, LPDWORD id),
            (sa, stack, f, arg, flags, id))
SYSTEM_CALL(WINAPI, BOOL, TerminateThread, (HANDLE h, DWORD code), (h, code))
SYSTEM_CALL(WINAPI, DWORD, SuspendThread, (HANDLE h), (h))
SYSTEM_CALL(WINAPI, DWORD, ResumeThread, (HANDLE h), (h))
SYSTEM_CALL(__cdecl, FILE*, fopen, (const char* p, const char* m), (p, m))
SYSTEM_CALL(__cdecl, size_t, fread, (void* b, size_t s, size_t n, FILE* f), (b, s, n, f))
SYSTEM_CALL(__cdecl, size_t, fwrite, (const void* b, size_t s, size_t n, FILE* f), (b, s, n, f))
SYSTEM_CALL(__cdecl, int, fclose, (FILE* f), (f))
SYSTEM_CALL(__cdecl, int, fflush, (FILE* f), (f))
SYSTEM_CALL(__cdecl, int, fputs, (const char* s, FILE* f), (s, f))
SYSTEM_CALL(__cdecl, int, puts, (const char* s), (s))
SYSTEM_CALL(__cdecl, int, _write, (int fd, const void* b, unsigned n), (fd, b, n))
SYSTEM_CALL(__cdecl, int, _read, (int fd, void* b, unsigned n), (fd, b, n))
SYSTEM_CALL(__cdecl, int, _close, (int fd), (fd))
SYSTEM_CALL(__cdecl, long, _lseek, (int fd, long at, int from), (fd, at, from))
SYSTEM_CALL(__cdecl, int, vprintf, (const char* format, va_list a), (format, a))
SYSTEM_CALL(__cdecl, int, vfprintf, (FILE* f, const char* format, va_list a), (f, format, a))
SYSTEM_CALL(__cdecl, uintptr_t, _beginthreadex,
            (void* sa, unsigned stack, unsigned(__stdcall* f)(void*), void* arg, unsigned flags, unsigned* id),
            (sa, stack, f, arg, flags, id))
#undef SYSTEM_CALL

int __cdecl counting_printf(const char* format, ...) {
  // Variable arguments cannot be handed on to another variadic function, so they are gathered in a
  // va_list and go through the counting vprintf. One call therefore counts once, and
  // last_system_call reads "vprintf"; counting_fprintf does the same through vfprintf.
  va_list a;
  va_start(a, format);
  const int n = counting_vprintf(format, a);
  va_end(a);
  return n;
}
int __cdecl counting_fprintf(FILE* f, const char* format, ...) {
  va_list a;
  va_start(a, format);
  const int n = counting_vfprintf(f, format, a);
  va_end(a);
  return n;
}

// One import to redirect: the library and function name to match, the function to put in the slot,
// and the place where the real address is kept.
struct Replacement {
  const char* library;
  const char* name;
  void* counting;
  // Points at the pointer variable the counting function calls through, not at the function
  // itself, so filling it in replacements() is seen by that counting function.
  void** real;
};

// F is deduced from both the counting function and the real pointer, so a counting function with
// other parameters or another calling convention does not compile. After the casts to void*
// nothing would catch such a mismatch.
template <typename F>
Replacement replace(const char* library, const char* name, F counting, F* real) {
  return {library, name, reinterpret_cast<void*>(counting), reinterpret_cast<void**>(real)};
}

const std::vector<Replacement>& replacements() {
  // Built once, on the first lookup, and shared by every module watched later. The real addresses
  // come from the libraries' export tables, not from the import slots being rewritten.
  static const std::vector<Replacement> list = [] {
    // Matched against the library names in the module's import table, so only imports that name
    // one of these two libraries are redirected.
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
// The same macro name with a second meaning: it now enters a generated pair into the list. #NAME
// becomes the text looked up in the library, so the spelling must be that of the export, leading
// underscore included, as in _write. A new function needs a row in both places.
#define SYSTEM_CALL(LIBRARY, NAME) r.push_back(replace(LIBRARY, #NAME, &counting_##NAME, &real_##NAME))
    SYSTEM_CALL(kernel, CreateFileA);
    SYSTEM_CALL(kernel, CreateFileW);
    SYSTEM_CALL(kernel, ReadFile);
    SYSTEM_CALL(kernel, WriteFile);
    SYSTEM_CALL(kernel, SetFilePointer);
    SYSTEM_CALL(kernel, SetFilePointerEx);
    SYSTEM_CALL(kernel, CloseHandle);
    SYSTEM_CALL(kernel, GetFileSize);
    SYSTEM_CALL(kernel, GetFileSizeEx);
    SYSTEM_CALL(kernel, FlushFileBuffers);
    SYSTEM_CALL(kernel, WriteConsoleA);
    SYSTEM_CALL(kernel, OutputDebugStringA);
    SYSTEM_CALL(kernel, Sleep);
    SYSTEM_CALL(kernel, SleepEx);
    SYSTEM_CALL(kernel, SwitchToThread);
    SYSTEM_CALL(kernel, WaitForMultipleObjectsEx);
    SYSTEM_CALL(kernel, SignalObjectAndWait);
    SYSTEM_CALL(kernel, CreateThread);
    SYSTEM_CALL(kernel, TerminateThread);
    SYSTEM_CALL(kernel, SuspendThread);
    SYSTEM_CALL(kernel, ResumeThread);
    SYSTEM_CALL(crt, fopen);
    SYSTEM_CALL(crt, fread);
    SYSTEM_CALL(crt, fwrite);
    SYSTEM_CALL(crt, fclose);
    SYSTEM_CALL(crt, fflush);
    SYSTEM_CALL(crt, fputs);
    SYSTEM_CALL(crt, puts);
    SYSTEM_CALL(crt, _write);
    SYSTEM_CALL(crt, _read);
    SYSTEM_CALL(crt, _close);
    SYSTEM_CALL(crt, _lseek);
    SYSTEM_CALL(crt, vprintf);
    SYSTEM_CALL(crt, vfprintf);
    SYSTEM_CALL(crt, _beginthreadex);
#undef SYSTEM_CALL
    // printf and fprintf pass on to the real vprintf and vfprintf; theirs
    // are only looked up, so that a C runtime without them is left alone.
    static void* real_printf = nullptr;
    static void* real_fprintf = nullptr;
    // Entered without replace(), whose shared type F does not fit here: the stored address is a
    // plain void* that only shows whether the function exists.
    r.push_back({crt, "printf", reinterpret_cast<void*>(&counting_printf), &real_printf});
    r.push_back({crt, "fprintf", reinterpret_cast<void*>(&counting_fprintf), &real_fprintf});
    // GetModuleHandleA finds only libraries already loaded and loads none. With the library or the
    // function absent the pointer becomes null, which switches that row off in replacementFor().
    for (auto& each : r) {
      HMODULE library = GetModuleHandleA(each.library);
      *each.real = library ? reinterpret_cast<void*>(GetProcAddress(library, each.name)) : nullptr;
    }
    return r;
  }();
  return list;
}

const Replacement* replacementFor(const char* library, const char* name) {
  // A row without a real function is passed over, so the module's import keeps its own target and
  // no counting function is left to call a null pointer. Library names are compared without regard
  // to case, since import tables may spell KERNEL32.dll in capitals; function names must match
  // exactly.
  for (const auto& r : replacements())
    if (*r.real && _stricmp(library, r.library) == 0 && std::strcmp(name, r.name) == 0) return &r;
  return nullptr;
}

void pointAt(void* counting, DWORD* slot) {
  DWORD old = 0;
  // The loader may leave the import slots on a read-only page, where a plain write would fault. If
  // the page cannot be opened for writing, the slot keeps the real function and its calls go
  // uncounted.
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
  *slot = static_cast<DWORD>(reinterpret_cast<uintptr_t>(counting));
  // Puts the earlier protection back. The last argument is needed although its value is not used
  // again: VirtualProtect fails without a place to store the previous protection.
  VirtualProtect(slot, sizeof *slot, old, &old);
}

// Handles of the modules already walked; a further watch() of the same handle returns before
// touching its imports.
std::vector<HMODULE> g_watched;

}  // namespace

bool available() { return true; }

void watch(const host::PluginFile& file) {
  // Without a native handle there is no image to walk, and the call does nothing.
  HMODULE module = static_cast<HMODULE>(file.nativeHandle());
  if (!module) return;
  for (HMODULE m : g_watched)
    if (m == module) return;
  g_watched.push_back(module);
  // A module handle is the address the image is loaded at, so its headers can be read straight
  // from memory. Offsets in the headers are relative to that address, and adding base is enough to
  // follow each of them.
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // An address of zero means the image has no import table.
  if (!imports.VirtualAddress) return;
  // One descriptor per imported library; the array has no stored length and ends at an entry whose
  // Name is zero.
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
    if (!d->OriginalFirstThunk) continue;  // no names kept: nothing to tell the imports apart by
    const char* library = reinterpret_cast<const char*>(base + d->Name);
    // Two parallel arrays: names still says what was imported, while the loader has overwritten
    // slots with the addresses the module calls. They must advance together, as the third name
    // belongs to the third slot; a zero entry ends the list.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal carries a number instead of a name, so it cannot be matched and stays
      // as it is. The loop header still moves both pointers on.
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      // The lookup comes before the write, so the first one has built the list and stored the real
      // addresses by the time a slot leads to a counting function.
      if (const Replacement* r = replacementFor(library, reinterpret_cast<const char*>(by_name->Name)))
        pointAt(r->counting, reinterpret_cast<DWORD*>(&slots->u1.Function));
    }
  }
}

}  // namespace validate::alloc_watch
