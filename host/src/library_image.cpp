// The check of a library file's image before the system loader maps it
// (library_image.h). It reads the file's bytes only: nothing is loaded.
#include "library_image.h"

namespace host {
namespace {

// Bytes are assembled one by one, so neither the host's byte order nor the alignment of p matters.
// In le32 the top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24
// would overflow an int.
uint32_t le16(const unsigned char* p) { return p[0] | p[1] << 8; }
uint32_t le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// "the program header table (bytes 52 to 340) ends past the end of the file (200 bytes)"
std::string pastTheEnd(const std::string& what, uint64_t offset, uint64_t size, uint64_t file_size) {
  return what + " (bytes " + std::to_string(offset) + " to " + std::to_string(offset + size) +
         ") ends past the end of the file (" + bytes(file_size) + "): the file is truncated or damaged";
}

// Subtracts instead of adding offset and size, so huge values from a damaged file cannot wrap
// round and pass. In a file of 200 bytes, offset 190 with size 20 fails because 20 is more than
// the 10 left; size 0 at offset 200 fits.
bool within(uint64_t offset, uint64_t size, uint64_t file_size) {
  return offset <= file_size && size <= file_size - offset;
}

// ELF, 32-bit: the fields the loader and the section table use.
constexpr uint64_t kElfHeaderBytes = 52;
constexpr uint32_t kProgramHeaderBytes = 32;
constexpr uint32_t kSectionHeaderBytes = 40;
constexpr uint32_t kElfShared = 3;  // ET_DYN
constexpr uint32_t kMachine386 = 3;
constexpr uint32_t kSegmentLoad = 1;
constexpr uint32_t kSegmentDynamic = 2;
// Such a section (SHT_NOBITS, as .bss) occupies no bytes in the file, so its offset and size are
// not held against the file's size.
constexpr uint32_t kSectionNoBits = 8;

struct Segment {
  uint32_t type, offset, file_size, memory_size;
};

// The caller must have checked that the whole table lies in the file, which is why the result of
// read is not tested here. The first pass checks each segment alone and collects it; the later
// ones need the full list. Returns the first problem found, or an empty string.
std::string elfSegmentsProblem(const FileBytes& file, uint32_t table, uint32_t count) {
  std::vector<Segment> segments;
  for (uint32_t k = 0; k < count; ++k) {
    unsigned char h[kProgramHeaderBytes];
    file.read(table + uint64_t{k} * kProgramHeaderBytes, h, sizeof h);
    const Segment s{le32(h), le32(h + 4), le32(h + 16), le32(h + 20)};
    const std::string name = "program segment " + std::to_string(k);
    if (s.file_size > 0 && !within(s.offset, s.file_size, file.size()))
      return pastTheEnd(name, s.offset, s.file_size, file.size());
    // The reverse is normal: memory beyond the file's bytes is filled with zeros, as for
    // uninitialised data.
    if (s.type == kSegmentLoad && s.file_size > s.memory_size)
      return name + " holds more bytes in the file (" + std::to_string(s.file_size) + ") than in memory (" +
             std::to_string(s.memory_size) + "): the file is damaged";
    segments.push_back(s);
  }
  bool loads = false;
  for (const auto& s : segments) loads |= s.type == kSegmentLoad;
  if (!loads) return "no program segment is loaded: the file is damaged";
  // The loader reads the dynamic table through the mapped segments.
  for (const auto& d : segments) {
    if (d.type != kSegmentDynamic) continue;
    bool mapped = false;
    // The dynamic segment must fit whole into the file bytes of a single loaded segment. With one
    // loaded from 0x1000 for 0x500 bytes, a dynamic segment at 0x1400 of 0x100 bytes just fits,
    // and one of 0x108 does not. The comparisons come before the subtractions they protect from
    // wrapping below zero.
    for (const auto& s : segments)
      mapped |= s.type == kSegmentLoad && d.offset >= s.offset && d.offset - s.offset <= s.file_size &&
                d.file_size <= s.file_size - (d.offset - s.offset);
    if (!mapped) return "the dynamic segment lies outside the loaded segments: the file is damaged";
  }
  return "";
}

std::string elfSectionsProblem(const FileBytes& file, uint32_t table, uint32_t count, uint32_t entry_size) {
  if (table == 0) return "";  // no section table: the loader needs none
  if (entry_size != kSectionHeaderBytes)
    return "its section headers are " + bytes(entry_size) + " each, not 40: the file is damaged";
  unsigned char h[kSectionHeaderBytes];
  if (count == 0) {  // more than 0xFF00 sections: the count is in section 0
    if (!file.read(table, h, sizeof h)) return pastTheEnd("the section header table", table, sizeof h, file.size());
    // This is section 0's size field. If it is zero too, the table counts as empty and passes.
    count = le32(h + 20);
  }
  // Computed in 64 bits because count may now be any 32-bit number: 0x10000000 sections need
  // 0x280000000 bytes, which 32 bits would cut to 0x80000000. The check below also covers the
  // reads in the loop.
  const uint64_t table_bytes = uint64_t{count} * kSectionHeaderBytes;
  if (!within(table, table_bytes, file.size()))
    return pastTheEnd("the section header table", table, table_bytes, file.size());
  for (uint32_t k = 0; k < count; ++k) {
    file.read(table + uint64_t{k} * kSectionHeaderBytes, h, sizeof h);
    const uint32_t type = le32(h + 4), offset = le32(h + 16), size = le32(h + 20);
    if (type != kSectionNoBits && size > 0 && !within(offset, size, file.size()))
      return pastTheEnd("section " + std::to_string(k), offset, size, file.size());
  }
  return "";
}

// PE: the COFF header after "PE\0\0", the optional header, the sections.
constexpr uint64_t kDosHeaderBytes = 64;
constexpr uint32_t kCoffHeaderBytes = 20;
constexpr uint32_t kSectionEntryBytes = 40;
constexpr uint32_t kSymbolBytes = 18;
constexpr uint32_t kMachineI386 = 0x14C;
constexpr uint32_t kPe32Magic = 0x10B;
// peImageProblem relies on this minimum when it reads the magic and the word at offset 60 of the
// optional header.
constexpr uint32_t kPe32OptionalMinimum = 96;  // up to the data directories
constexpr uint32_t kMostSections = 96;         // the loader's own limit

std::string peSectionsProblem(const FileBytes& file, uint64_t table, uint32_t count) {
  const uint64_t table_bytes = uint64_t{count} * kSectionEntryBytes;
  if (!within(table, table_bytes, file.size()))
    return pastTheEnd("the section table", table, table_bytes, file.size());
  for (uint32_t k = 0; k < count; ++k) {
    unsigned char s[kSectionEntryBytes];
    file.read(table + uint64_t{k} * kSectionEntryBytes, s, sizeof s);
    const uint32_t raw_size = le32(s + 16), raw_offset = le32(s + 20);
    std::string name;
    // A name that fills all eight bytes has no terminating zero, so the loop is bounded by the
    // field as well as by the zero.
    for (int c = 0; c < 8 && s[c]; ++c) name += static_cast<char>(s[c]);
    // A section without bytes in the file may carry any offset.
    if (raw_size > 0 && !within(raw_offset, raw_size, file.size()))
      return pastTheEnd("section " + std::to_string(k) + " (" + name + ")", raw_offset, raw_size, file.size());
  }
  return "";
}

}  // namespace

// Opened at the end so that the first tellg gives the size. On failure the function returns before
// it sets m_opened and m_size.
FileBytes::FileBytes(const std::string& path) : m_in(path, std::ios::binary | std::ios::ate) {
  if (!m_in) return;
  const auto end = m_in.tellg();
  if (end < 0) return;
  m_opened = true;
  m_size = static_cast<uint64_t>(end);
}

bool FileBytes::read(uint64_t offset, void* into, uint64_t count) const {
  if (!within(offset, count, m_size)) return false;
  // An earlier failed read leaves the stream in an error state in which seekg would fail too. With
  // this and the seek, each read is independent of those before it.
  m_in.clear();
  m_in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(m_in.read(static_cast<char*>(into), static_cast<std::streamsize>(count)));
}

// Returns an empty string when no problem is found, and also when the file is not ELF at all or is
// shorter than four bytes, so an empty answer does not prove an ELF library. Class and byte order
// are checked before the other fields, because the offsets and the little-endian reads below hold
// only for 32-bit little-endian files.
std::string elfImageProblem(const FileBytes& file) {
  unsigned char h[kElfHeaderBytes];
  unsigned char magic[4];
  // The magic is read on its own so that an ELF file cut off inside its 52-byte header is reported
  // as truncated rather than taken for another kind of file.
  if (!file.read(0, magic, 4) || magic[0] != 0x7F || magic[1] != 'E' || magic[2] != 'L' || magic[3] != 'F') return "";
  if (!file.read(0, h, sizeof h)) return pastTheEnd("the ELF header", 0, sizeof h, file.size());
  if (h[4] != 1) return "a 64-bit (or unknown class) ELF file, not a 32-bit library";
  if (h[5] != 1) return "a big-endian ELF file, not a 32-bit x86 library";
  if (le16(h + 18) != kMachine386)
    return "an ELF file for another processor (machine " + std::to_string(le16(h + 18)) + "), not for x86";
  if (le16(h + 16) != kElfShared)
    return "an ELF file of type " + std::to_string(le16(h + 16)) + ", not a shared library";
  const uint32_t program_table = le32(h + 28), section_table = le32(h + 32);
  const uint32_t program_entry = le16(h + 42), program_count = le16(h + 44);
  const uint32_t section_entry = le16(h + 46), section_count = le16(h + 48);
  if (program_entry != kProgramHeaderBytes)
    return "its program headers are " + bytes(program_entry) + " each, not 32: the file is damaged";
  if (program_count == 0) return "it has no program headers: the file is damaged";
  const uint64_t program_bytes = uint64_t{program_count} * kProgramHeaderBytes;
  // elfSegmentsProblem depends on this check for its unchecked reads.
  if (!within(program_table, program_bytes, file.size()))
    return pastTheEnd("the program header table", program_table, program_bytes, file.size());
  std::string problem = elfSegmentsProblem(file, program_table, program_count);
  if (problem.empty()) problem = elfSectionsProblem(file, section_table, section_count, section_entry);
  return problem;
}

// Follows the chain of headers, each found from the one before: the DOS header's word at 0x3C
// leads to the PE header, then come the optional header and the section table. Unlike the ELF
// check, a file without the expected magic is itself a problem here.
std::string peImageProblem(const FileBytes& file) {
  unsigned char dos[kDosHeaderBytes];
  if (!file.read(0, dos, 2) || dos[0] != 'M' || dos[1] != 'Z') return "it does not start with the \"MZ\" header of a Windows library";
  if (!file.read(0, dos, sizeof dos)) return pastTheEnd("the DOS header", 0, sizeof dos, file.size());
  // Held in 64 bits so that adding header sizes cannot wrap. With the PE header at 128, its 24
  // bytes put the optional header at 152, and an optional header of 224 bytes puts the section
  // table at 376.
  const uint64_t pe = le32(dos + 0x3C);
  unsigned char coff[4 + kCoffHeaderBytes];
  if (!file.read(pe, coff, sizeof coff)) return pastTheEnd("the PE header", pe, sizeof coff, file.size());
  if (coff[0] != 'P' || coff[1] != 'E' || coff[2] || coff[3]) return "no PE header where the DOS header points: the file is damaged";
  // Skips the four signature bytes, so the offsets below count from the start of the COFF header.
  const unsigned char* c = coff + 4;
  if (le16(c) != kMachineI386) return "a Windows file for another processor, not a 32-bit x86 library";
  const uint32_t sections = le16(c + 2), optional_bytes = le16(c + 16);
  const uint32_t symbols = le32(c + 8), symbol_count = le32(c + 12);
  if (sections == 0 || sections > kMostSections)
    return "its PE header counts " + std::to_string(sections) + " sections (1 to 96 load): the file is damaged";
  if (optional_bytes < kPe32OptionalMinimum)
    return "its optional header is " + bytes(optional_bytes) + ", too short for a library: the file is damaged";
  const uint64_t optional_at = pe + sizeof coff;
  // The size is a 16-bit field, so a damaged file can ask for 65535 bytes at most.
  std::vector<unsigned char> optional(optional_bytes);
  if (!file.read(optional_at, optional.data(), optional_bytes))
    return pastTheEnd("the optional header", optional_at, optional_bytes, file.size());
  if (le16(optional.data()) != kPe32Magic) return "its optional header is not one of a 32-bit library: the file is damaged";
  const uint32_t headers_bytes = le32(optional.data() + 60);
  if (headers_bytes > file.size()) return pastTheEnd("the headers", 0, headers_bytes, file.size());
  std::string problem = peSectionsProblem(file, optional_at + optional_bytes, sections);
  // A symbol table offset of zero means there is none, and the check ends with the sections'
  // result.
  if (!problem.empty() || symbols == 0) return problem;
  // The symbol table and the string table after it, whose first word is its size.
  const uint64_t symbol_bytes = uint64_t{symbol_count} * kSymbolBytes;
  unsigned char strings[4];
  // The extra 4 is the string table's size word. With symbols at 1000 and 10 of them, the table
  // takes 180 bytes and the word is read at 1180.
  if (!within(symbols, symbol_bytes + 4, file.size()) || !file.read(symbols + symbol_bytes, strings, 4))
    return pastTheEnd("the symbol table", symbols, symbol_bytes + 4, file.size());
  // The string table's size counts its own four-byte word, so the range starts at that word and
  // not after it.
  if (!within(symbols + symbol_bytes, le32(strings), file.size()))
    return pastTheEnd("the symbol names", symbols + symbol_bytes, le32(strings), file.size());
  return "";
}

}  // namespace host
