// Reading an existing file: the operations the sample player's WAVE reader
// stands on, with one contract on every target.
//
// All of them may be called from the audio thread; none allocates.
#pragma once

#include <cstdint>

namespace platform {

#if defined(_WIN32)
using FileHandle = void*;  // a kernel HANDLE
#else
using FileHandle = int;  // a file descriptor
#endif

enum class SeekFrom : int32_t {
  BEGINNING = 0,  // offset is the new position
  CURRENT = 1,    // offset is added to the current position
};

// Opens an existing regular file for reading while others may go on reading
// and writing it. False (and *handle untouched) when it does not open.
bool openForReading(const char* path, FileHandle* handle);

// Reads up to count bytes at the current position and moves past them.
// False only when the read itself fails; a read at or past the end of the
// file succeeds with *got == 0. *got is always written.
bool read(FileHandle handle, void* buffer, uint32_t count, uint32_t* got);

// What a caller reading at offsets knows of where readAt left the handle,
// so that a read right after the previous one needs no move on a target
// whose readAt moves (Windows). Starts unknown; a caller that also moves the
// handle with read() or seek() sets it unknown again before its next readAt.
struct ReadAtCursor {
  int64_t next = -1;  // the handle's position after the last readAt; -1 unknown
};

// Reads up to count bytes starting at the given offset from the beginning,
// without a seek of the caller's (POSIX: one pread; Windows: a move from the
// beginning, left out when the cursor says the handle stands there already,
// and a read). False when the read fails (a negative offset included); an
// offset at or past the end succeeds with *got == 0. *got is always written.
// The position afterwards differs between targets (POSIX leaves it, Windows
// moves it past the bytes read): a caller that reads at offsets keeps its
// own position, and seeks from the beginning before it uses read() or a
// move from the current position again. The cursor may be null.
bool readAt(FileHandle handle, int64_t offset, void* buffer, uint32_t count, uint32_t* got,
            ReadAtCursor* cursor = nullptr);

// Moves the position and returns the new one, or -1 when the move fails
// (a target before the beginning, a bad handle); the position is then
// unchanged. A position past the end is allowed. seek(h, 0, CURRENT) asks
// where the position is.
int64_t seek(FileHandle handle, int64_t offset, SeekFrom from);

void close(FileHandle handle);

}  // namespace platform
