// What the system loader would map of a library file, checked against the
// file before the loader sees it: a header, segment or section that ends
// past the end of the file makes the loader map pages that do not exist,
// and the first touch of one ends the process (a bus error on Linux), so a
// truncated or damaged file must be refused here with its reason. It reads
// the file's bytes only: nothing is loaded.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace host {

// The bytes of a file, read where asked; a range past the end reads short.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path);
  bool opened() const { return m_opened; }
  uint64_t size() const { return m_size; }
  // Reads `count` bytes at `offset`; false when they are not all in the file.
  bool read(uint64_t offset, void* into, uint64_t count) const;

 private:
  mutable std::ifstream m_in;
  bool m_opened = false;
  uint64_t m_size = 0;
};

// An empty text when the 32-bit little-endian ELF shared object's headers,
// segments and sections lie within the file (or the file is no ELF file at
// all, which the loader refuses by itself); otherwise what is wrong.
std::string elfImageProblem(const FileBytes& file);

// The same for a 32-bit Windows library: the DOS and PE headers, the
// section table, the sections' raw data and the symbol table within the
// file.
std::string peImageProblem(const FileBytes& file);

}  // namespace host
