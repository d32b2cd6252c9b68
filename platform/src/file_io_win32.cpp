// The file operations on the Windows kernel.
#if defined(_WIN32)

#include "platform/file_io.h"
#include "platform/file_call_counts.h"

#include <windows.h>

namespace platform {
namespace {

// The new position, or -1 when the move fails.
int64_t moveTo(HANDLE file, int64_t offset, DWORD method) {
  LONG high = static_cast<LONG>(offset >> 32);
  const LONG low = static_cast<LONG>(static_cast<uint32_t>(offset));
  // With the high word passed, 0xFFFFFFFF is also a valid low word of the
  // result; only the error code tells a failure apart.
  SetLastError(NO_ERROR);
  const DWORD result = SetFilePointer(file, low, &high, method);
  if (result == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | result);
}

}  // namespace

bool openForReading(const char* path, FileHandle* handle) {
  countFileCall(&FileCallCounts::opens);
  if (!path || !handle) return false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Only a disk file: a named pipe or a device (CON, COM1, ...) may block on
  // every read.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return false;
  }
  *handle = file;
  return true;
}

bool read(FileHandle handle, void* buffer, uint32_t count, uint32_t* got) {
  countFileCall(&FileCallCounts::reads);
  DWORD n = 0;
  const BOOL ok = ReadFile(static_cast<HANDLE>(handle), buffer, count, &n, nullptr);
  *got = ok ? static_cast<uint32_t>(n) : 0;
  return ok != FALSE;
}

// A move from the beginning and a read; the move is left out when the
// cursor says the previous read ended at the offset. ReadFile with an
// OVERLAPPED offset would be one call, but under Wine every such read also
// goes through the wineserver (for its completion and event), several times
// slower than both calls here.
bool readAt(FileHandle handle, int64_t offset, void* buffer, uint32_t count, uint32_t* got,
            ReadAtCursor* cursor) {
  countFileCall(&FileCallCounts::reads);
  *got = 0;
  const bool standing_there = cursor && offset >= 0 && cursor->next == offset;
  if (cursor) cursor->next = -1;
  if (offset < 0) return false;
  if (!standing_there && moveTo(static_cast<HANDLE>(handle), offset, FILE_BEGIN) < 0) return false;
  DWORD n = 0;
  const BOOL ok = ReadFile(static_cast<HANDLE>(handle), buffer, count, &n, nullptr);
  *got = ok ? static_cast<uint32_t>(n) : 0;
  if (ok && cursor) cursor->next = offset + n;
  return ok != FALSE;
}

int64_t seek(FileHandle handle, int64_t offset, SeekFrom from) {
  countFileCall(&FileCallCounts::seeks);
  return moveTo(static_cast<HANDLE>(handle), offset,
                from == SeekFrom::CURRENT ? FILE_CURRENT : FILE_BEGIN);
}

void close(FileHandle handle) {
  countFileCall(&FileCallCounts::closes);
  CloseHandle(static_cast<HANDLE>(handle));
}

}  // namespace platform

#endif  // _WIN32
