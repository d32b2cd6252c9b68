/*
 * Loads a plug-in file whole and finds a collection's name and version in it, choosing the ELF or
 * the PE route by the first bytes. The ELF route goes through the section headers to the note
 * sections and their notes. The PE route goes from the headers to the resource section, down its
 * directories to the version data, and through that tree of blocks into a map of strings. File
 * contents are reached through Bytes, whose reads answer nothing beyond the end, and a structure
 * that cannot be followed ends in an empty result rather than an exception.
 */
#include "collection_version.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>

namespace cli {
namespace {

constexpr size_t kLargestFile = 64u << 20;  // plug-in files are far smaller
constexpr int kDeepestBlock = 4;            // VS_VERSIONINFO > StringFileInfo > table > string

// Little-endian reads that fail, rather than read past the end.
class Bytes {
 public:
  explicit Bytes(const std::string& bytes) : m_bytes(bytes) {}
  size_t size() const { return m_bytes.size(); }
  bool has(uint64_t offset, uint64_t length) const {
    // Subtracting instead of adding offset and length keeps a huge value from the file from
    // wrapping round and passing the test.
    return offset <= m_bytes.size() && length <= m_bytes.size() - offset;
  }
  std::optional<uint64_t> le(uint64_t offset, int width) const {
    if (!has(offset, width)) return std::nullopt;
    uint64_t value = 0;
    // Runs from the highest byte down, so the bytes 34 12 give 0x1234. The cast to uint8_t keeps a
    // char above 0x7F from being sign-extended over the bytes already read.
    for (int k = width - 1; k >= 0; --k) value = value << 8 | static_cast<uint8_t>(m_bytes[offset + k]);
    return value;
  }
  std::string text(uint64_t offset, uint64_t length) const {
    // A range outside the file gives an empty string, which simply fails the comparisons with
    // signatures.
    return has(offset, length) ? m_bytes.substr(offset, length) : std::string();
  }

 private:
  // A reference, not a copy: the string must outlive this object.
  const std::string& m_bytes;
};

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uint64_t alignUp4(uint64_t offset) { return (offset + 3) & ~uint64_t{3}; }

// ---- ELF: a note of owner "collection", type 1, in any note section.

constexpr uint32_t kShtNote = 7;
constexpr uint32_t kCollectionNote = 1;

// Walks the notes from offset on; the caller has checked that the range lies in the file. The
// first matching note with a non-empty text wins.
std::optional<std::string> noteIn(const Bytes& b, uint64_t offset, uint64_t size) {
  const uint64_t end = offset + size;
  while (offset + 12 <= end) {
    const auto name_size = b.le(offset, 4), desc_size = b.le(offset + 4, 4), type = b.le(offset + 8, 4);
    if (!name_size || !desc_size || !type) return std::nullopt;
    // Name and text are each padded to 4 bytes after the 12-byte header. With a name of 11 bytes
    // and a text of 17, the text starts at offset + 24 and the next note at offset + 44.
    const uint64_t name_at = offset + 12, desc_at = name_at + alignUp4(*name_size);
    const uint64_t next = desc_at + alignUp4(*desc_size);
    if (next > end || !b.has(name_at, next - name_at)) return std::nullopt;
    // The 11 bytes are the ten letters and the terminating zero, which a note's name size
    // includes.
    if (*type == kCollectionNote && b.text(name_at, *name_size) == std::string("collection", 11)) {
      std::string desc = b.text(desc_at, *desc_size);
      desc = desc.substr(0, desc.find('\0'));
      if (!desc.empty()) return desc;
    }
    // At least 12 bytes further on, since the header alone takes that much, so the loop ends even
    // on empty notes.
    offset = next;
  }
  return std::nullopt;
}

std::optional<std::string> fromElf(const Bytes& b) {
  const auto elf_class = b.le(4, 1), data = b.le(5, 1);
  if (!elf_class || !data || *data != 1) return std::nullopt;  // little-endian only
  const bool wide = *elf_class == 2;
  const auto table = b.le(wide ? 0x28 : 0x20, wide ? 8 : 4);
  const auto entry_size = b.le(wide ? 0x3A : 0x2E, 2), count = b.le(wide ? 0x3C : 0x30, 2);
  // The smallest entry that still holds the fields read below: the size field ends at 32 + 8 = 40
  // bytes in the 64-bit layout and at 20 + 4 = 24 in the 32-bit one.
  if (!table || !entry_size || !count || *entry_size < (wide ? 40u : 24u)) return std::nullopt;
  for (uint64_t k = 0; k < *count; ++k) {
    const uint64_t header = *table + k * *entry_size;
    const auto type = b.le(header + 4, 4);
    const auto offset = b.le(header + (wide ? 24 : 16), wide ? 8 : 4);
    const auto size = b.le(header + (wide ? 32 : 20), wide ? 8 : 4);
    if (!type || !offset || !size) return std::nullopt;
    // A note section that reaches outside the file is passed over and the search goes on, while an
    // unreadable section header above ends it.
    if (*type != kShtNote || !b.has(*offset, *size)) continue;
    if (auto found = noteIn(b, *offset, *size)) return found;
  }
  return std::nullopt;
}

// ---- PE: the version resource's ProductName and ProductVersion.

constexpr uint32_t kResourceVersion = 16;
constexpr uint32_t kSubdirectory = 0x80000000u;

// The file offset of a relative virtual address, through the section table.
struct Sections {
  uint64_t table = 0, count = 0;
  std::optional<uint64_t> fileOffset(const Bytes& b, uint64_t rva, uint64_t length) const {
    for (uint64_t k = 0; k < count; ++k) {
      const uint64_t s = table + k * 40;
      const auto address = b.le(s + 12, 4), raw_size = b.le(s + 16, 4), raw_at = b.le(s + 20, 4);
      if (!address || !raw_size || !raw_at) return std::nullopt;
      // The range must lie wholly in the section's raw data. The first two tests keep both
      // subtractions from wrapping. With address 0x3000 and raw data at 0x1200, the address 0x3010
      // becomes 0x1210.
      if (rva >= *address && rva - *address <= *raw_size && length <= *raw_size - (rva - *address))
        return *raw_at + (rva - *address);
    }
    return std::nullopt;
  }
};

// The first entry of a resource directory with this id (any id when none is
// asked for): the offset, within the resource section, it points at.
std::optional<uint32_t> directoryEntry(const Bytes& b, uint64_t section, uint64_t directory,
                                       std::optional<uint32_t> id) {
  const auto named = b.le(section + directory + 12, 2), ids = b.le(section + directory + 14, 2);
  if (!named || !ids) return std::nullopt;
  // Named entries come first in the table, so starting at their count skips them and looks at the
  // numbered ones alone.
  for (uint64_t k = *named; k < *named + *ids; ++k) {
    const uint64_t entry = section + directory + 16 + k * 8;
    const auto entry_id = b.le(entry, 4), target = b.le(entry + 4, 4);
    if (!entry_id || !target) return std::nullopt;
    if (!id || *entry_id == *id) return static_cast<uint32_t>(*target);
  }
  return std::nullopt;
}

std::string utf16Text(const Bytes& b, uint64_t offset, uint64_t end) {
  std::string out;
  for (; offset + 2 <= end; offset += 2) {
    const auto unit = b.le(offset, 2);
    if (!unit || *unit == 0) break;
    if (*unit < 0x80) {
      out += static_cast<char>(*unit);
    } else if (*unit < 0x800) {
      // Two-byte UTF-8: 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | *unit >> 6);
      out += static_cast<char>(0x80 | (*unit & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | *unit >> 12);
      out += static_cast<char>(0x80 | (*unit >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (*unit & 0x3F));
    }
  }
  return out;
}

// One block of the version information (length, value length, type, key,
// value, children) and, depth first, its children: the text values of the
// string tables land in strings by their keys.
void readBlock(const Bytes& b, uint64_t base, uint64_t at, uint64_t end, int depth,
               std::map<std::string, std::string>& strings) {
  const auto length = b.le(at, 2), value_length = b.le(at + 2, 2), type = b.le(at + 4, 2);
  // A block must hold its own three header fields and end within its parent, so nested reads stay
  // inside the enclosing block.
  if (!length || !value_length || !type || *length < 6 || at + *length > end) return;
  const uint64_t block_end = at + *length;
  uint64_t key_end = at + 6;
  while (key_end + 2 <= block_end && b.le(key_end, 2).value_or(0) != 0) key_end += 2;
  const std::string key = utf16Text(b, at + 6, key_end);
  // Padding counts from the start of the version data, not of the file: a key whose terminator
  // ends 38 bytes after base has its value at base + 40.
  const uint64_t value_at = base + alignUp4(key_end + 2 - base);
  // Text values give their length in 16-bit units, others in bytes.
  const uint64_t value_bytes = *type == 1 ? *value_length * 2 : *value_length;
  if (depth == kDeepestBlock) {
    // emplace keeps the first value when a key turns up again, as with several string tables.
    if (*type == 1 && value_at <= block_end) strings.emplace(key, utf16Text(b, value_at, block_end));
    return;
  }
  // Other children of the root hold no string tables, and their blocks must not be taken for
  // strings at the deepest level.
  if (depth == 2 && key != "StringFileInfo") return;
  for (uint64_t child = base + alignUp4(value_at + value_bytes - base); child + 6 <= block_end;) {
    const auto child_length = b.le(child, 2);
    // A zero length would leave child where it is and the loop would never end.
    if (!child_length || *child_length == 0) return;
    readBlock(b, base, child, block_end, depth + 1, strings);
    child = base + alignUp4(child + *child_length - base);
  }
}

std::optional<std::string> fromPe(const Bytes& b) {
  const auto pe = b.le(0x3C, 4);
  if (!pe || b.text(*pe, 4) != std::string("PE\0\0", 4)) return std::nullopt;
  const uint64_t coff = *pe + 4;
  const auto section_count = b.le(coff + 2, 2), optional_size = b.le(coff + 16, 2);
  const uint64_t optional = coff + 20;
  const auto magic = b.le(optional, 2);
  if (!section_count || !optional_size || !magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;
  const bool wide = *magic == 0x20B;
  const auto directories = b.le(optional + (wide ? 108 : 92), 4);
  // Data directory entries take 8 bytes each and the resource table is the third, hence 2 * 8 and
  // the test for at least 3 directories below.
  const uint64_t resource_entry = optional + (wide ? 112 : 96) + 2 * 8;
  if (!directories || *directories < 3 || resource_entry + 8 > optional + *optional_size) return std::nullopt;
  const auto resource_rva = b.le(resource_entry, 4), resource_size = b.le(resource_entry + 4, 4);
  if (!resource_rva || !resource_size || *resource_rva == 0) return std::nullopt;
  const Sections sections{optional + *optional_size, *section_count};
  const auto section = sections.fileOffset(b, *resource_rva, *resource_size);
  if (!section) return std::nullopt;

  // Type 16 (version), then its first name and its first language.
  std::optional<uint32_t> target = directoryEntry(b, *section, 0, kResourceVersion);
  for (int level = 0; level < 2 && target; ++level) {
    if (!(*target & kSubdirectory)) return std::nullopt;
    // Offsets in directory entries count from the start of the resource section, not from the
    // directory that holds them.
    target = directoryEntry(b, *section, *target & ~kSubdirectory, std::nullopt);
  }
  if (!target || (*target & kSubdirectory)) return std::nullopt;
  const auto data_rva = b.le(*section + *target, 4), data_size = b.le(*section + *target + 4, 4);
  if (!data_rva || !data_size) return std::nullopt;
  // The data entry holds a relative virtual address, unlike the directory offsets above, so it
  // goes through the section table again.
  const auto data = sections.fileOffset(b, *data_rva, *data_size);
  if (!data) return std::nullopt;

  std::map<std::string, std::string> strings;
  readBlock(b, *data, *data, *data + *data_size, 1, strings);
  const auto name = strings.find("ProductName"), version = strings.find("ProductVersion");
  if (name == strings.end() || version == strings.end() || version->second.empty()) return std::nullopt;
  return name->second + " " + version->second;
}

}  // namespace

std::optional<std::string> collectionVersionOfBytes(const std::string& bytes) {
  const Bytes b(bytes);
  // The literal is split because E is a hexadecimal digit and would otherwise become part of the
  // \x escape.
  if (b.text(0, 4) == "\x7f" "ELF") return fromElf(b);
  if (b.text(0, 2) == "MZ") return fromPe(b);
  return std::nullopt;
}

std::optional<std::string> collectionVersion(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  // tellg answers -1 on failure, which is refused here with empty files. The upper limit is tested
  // before the memory is allocated.
  if (size <= 0 || static_cast<uint64_t>(size) > kLargestFile) return std::nullopt;
  in.seekg(0);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return collectionVersionOfBytes(bytes);
}

}  // namespace cli
