// The platform file operations over one file held in memory, for the reader's
// fuzz target: no temporary file and no system call per input. The file
// keeps the contract of platform/file_io.h, and every call is recorded so
// that the target can tell what the reader asked for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace memory_file {

// Makes data[0..size) the one file that opens, under the given name; the
// bytes must outlive every handle. Forgets the record of earlier calls.
void install(const char* name, const uint8_t* data, size_t size);

// Makes the given read call fail (counted from 1 since install, reads at an
// offset included); 0: none fails.
void failRead(uint32_t call);

struct Record {
  uint32_t opens = 0;
  uint32_t closes = 0;
  uint32_t reads = 0;             // calls, failed ones and reads at an offset included
  uint32_t reads_at = 0;          // reads at an offset among them
  int64_t last_read_offset = -1;  // file offset where the last read began
  uint32_t last_read_count = 0;   // bytes it asked for
};
const Record& record();

}  // namespace memory_file
