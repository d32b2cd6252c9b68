// Windows only: each plug-in file loaded and unloaded many times leaves the
// process as it found it (no heap in use and no thread-local-storage slot
// more), and imports nothing but KERNEL32 and the C runtime.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "deliverable_files.h"

namespace {

using deliverables::kPlugins;
using deliverables::PluginCase;

constexpr int kCycles = 300;
constexpr int kWarmUp = 5;
// Room for the loader's own book-keeping, which may vary a little between
// Wine versions; it is below what a single leaking cycle has been seen to keep.
constexpr SIZE_T kHeapTolerance = 4 * 1024;

// Bytes in use in every heap of the process (the C runtime's included).
SIZE_T heapInUse() {
  std::vector<HANDLE> heaps(64);
  DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (count > heaps.size()) {
    heaps.resize(count);
    count = GetProcessHeaps(count, heaps.data());
  }
  SIZE_T total = 0;
  for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return total;
}

// The lowest free thread-local-storage slot.
DWORD lowestFreeTlsSlot() {
  const DWORD slot = TlsAlloc();
  if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
  return slot;
}

void loadAndUnload(const char* path) {
  HMODULE library = LoadLibraryA(path);
  ASSERT_NE(library, nullptr) << path << ": error " << GetLastError();
  FreeLibrary(library);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The names of the libraries the loaded file imports, from its import table.
std::set<std::string> importedLibraries(HMODULE library) {
  const auto* base = reinterpret_cast<const unsigned char*>(library);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::set<std::string> names;
  if (dir.VirtualAddress == 0) return names;
  for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       d->Name != 0; ++d)
    names.insert(lower(reinterpret_cast<const char*>(base + d->Name)));
  return names;
}

class LoadCycles : public ::testing::TestWithParam<PluginCase> {};

TEST_P(LoadCycles, LeaveNoHeapAndNoThreadLocalSlotBehind) {
  const char* path = GetParam().path;
  for (int i = 0; i < kWarmUp; ++i) ASSERT_NO_FATAL_FAILURE(loadAndUnload(path));
  const SIZE_T heap_before = heapInUse();
  const DWORD slot_before = lowestFreeTlsSlot();
  for (int i = 0; i < kCycles; ++i) ASSERT_NO_FATAL_FAILURE(loadAndUnload(path));
  const SIZE_T heap_after = heapInUse();
  const DWORD slot_after = lowestFreeTlsSlot();
  EXPECT_EQ(slot_after, slot_before) << kCycles << " cycles";
  EXPECT_LE(heap_after, heap_before + kHeapTolerance)
      << "grew by " << (heap_after - heap_before) << " bytes in " << kCycles << " cycles";
}

TEST_P(LoadCycles, ImportOnlyKernel32AndTheCRuntime) {
  HMODULE library = LoadLibraryA(GetParam().path);
  ASSERT_NE(library, nullptr);
  const auto names = importedLibraries(library);
  FreeLibrary(library);
  EXPECT_EQ(names, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
}

INSTANTIATE_TEST_SUITE_P(Deliverables, LoadCycles, ::testing::ValuesIn(kPlugins),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
