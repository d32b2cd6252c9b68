#include "memory_file_io.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/file_io.h"

namespace {

constexpr int kHandles = 8;
constexpr int kFirstHandle = 100;  // never 0, so that a zeroed handle is caught

struct Open {
  bool in_use = false;
  int64_t position = 0;
  // After a read at an offset the position is not defined (it differs
  // between targets): until a seek from the beginning, a read or a move
  // from the current position is a fault of the reader.
  bool position_unknown = false;
};

const char* g_name = nullptr;
const uint8_t* g_data = nullptr;
int64_t g_size = 0;
uint32_t g_fail_read = 0;
Open g_open[kHandles];
memory_file::Record g_record;

// A handle the reader does not hold is a fault of the reader, not a failed call.
Open& opened(platform::FileHandle handle) {
  const int slot = handle - kFirstHandle;
  if (slot < 0 || slot >= kHandles || !g_open[slot].in_use) std::abort();
  return g_open[slot];
}

// Copies what the file holds of [offset, offset + count); false for the
// read chosen to fail.
bool copyOut(int64_t offset, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  ++g_record.reads;
  g_record.last_read_offset = offset;
  g_record.last_read_count = count;
  if (g_record.reads == g_fail_read || offset < 0) return false;
  if (offset >= g_size) return true;
  const int64_t left = g_size - offset;
  *got = left < count ? static_cast<uint32_t>(left) : count;
  std::memcpy(buffer, g_data + offset, *got);
  return true;
}

}  // namespace

namespace memory_file {

void install(const char* name, const uint8_t* data, size_t size) {
  g_name = name;
  g_data = data;
  g_size = static_cast<int64_t>(size);
  g_fail_read = 0;
  g_record = Record{};
}

void failRead(uint32_t call) { g_fail_read = call; }

const Record& record() { return g_record; }

}  // namespace memory_file

namespace platform {

bool openForReading(const char* path, FileHandle* handle) {
  if (!path || !handle || !g_name || std::strcmp(path, g_name) != 0) return false;
  for (int slot = 0; slot < kHandles; ++slot) {
    if (g_open[slot].in_use) continue;
    g_open[slot] = Open{true, 0, false};
    ++g_record.opens;
    *handle = kFirstHandle + slot;
    return true;
  }
  return false;
}

bool read(FileHandle handle, void* buffer, uint32_t count, uint32_t* got) {
  Open& file = opened(handle);
  if (file.position_unknown) std::abort();
  if (!copyOut(file.position, buffer, count, got)) return false;
  file.position += *got;
  return true;
}

bool readAt(FileHandle handle, int64_t offset, void* buffer, uint32_t count, uint32_t* got,
            ReadAtCursor*) {
  Open& file = opened(handle);
  ++g_record.reads_at;
  file.position_unknown = true;
  return copyOut(offset, buffer, count, got);
}

int64_t seek(FileHandle handle, int64_t offset, SeekFrom from) {
  Open& file = opened(handle);
  if (from == SeekFrom::CURRENT && file.position_unknown) std::abort();
  const int64_t base = from == SeekFrom::CURRENT ? file.position : 0;
  // As lseek does: a target before the beginning fails and moves nothing.
  if ((offset < 0 && base + offset < 0) || offset > INT64_MAX - base) return -1;
  file.position = base + offset;
  file.position_unknown = false;
  return file.position;
}

void close(FileHandle handle) {
  opened(handle).in_use = false;
  ++g_record.closes;
}

}  // namespace platform
