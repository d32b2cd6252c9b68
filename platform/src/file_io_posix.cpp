// The file operations on POSIX systems. 64-bit offsets even on 32-bit Linux,
// so that positions beyond 2 GiB neither fail nor wrap.
#if !defined(_WIN32)

#if !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64
#endif

#include "platform/file_io.h"
#include "platform/file_call_counts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

namespace platform {

bool openForReading(const char* path, FileHandle* handle) {
  countFileCall(&FileCallCounts::opens);
  if (!path || !handle) return false;
  int fd;
  // Without O_NONBLOCK a FIFO's open waits for a writer, and a device's may
  // wait too; reads of a regular file never honour it.
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // Only a regular file: a FIFO or a device may block on every read, and a
  // directory opens here but not on Windows.
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    ::close(fd);
    return false;
  }
  *handle = fd;
  return true;
}

bool read(FileHandle handle, void* buffer, uint32_t count, uint32_t* got) {
  countFileCall(&FileCallCounts::reads);
  *got = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  // A signal or a pipe may cut a read short; only the end of the file or a
  // failure stops before count.
  while (*got < count) {
    const ssize_t n = ::read(handle, bytes + *got, count - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    *got += static_cast<uint32_t>(n);
  }
  return true;
}

// pread leaves the position where it was: nothing for a cursor to know.
bool readAt(FileHandle handle, int64_t offset, void* buffer, uint32_t count, uint32_t* got,
            ReadAtCursor*) {
  countFileCall(&FileCallCounts::reads);
  *got = 0;
  if (offset < 0) return false;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (*got < count) {
    const off_t at = static_cast<off_t>(offset + *got);
    const ssize_t n = ::pread(handle, bytes + *got, count - *got, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    *got += static_cast<uint32_t>(n);
  }
  return true;
}

int64_t seek(FileHandle handle, int64_t offset, SeekFrom from) {
  countFileCall(&FileCallCounts::seeks);
  const int whence = from == SeekFrom::CURRENT ? SEEK_CUR : SEEK_SET;
  const off_t position = ::lseek(handle, static_cast<off_t>(offset), whence);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

void close(FileHandle handle) {
  countFileCall(&FileCallCounts::closes);
  ::close(handle);
}

}  // namespace platform

#endif  // !_WIN32
