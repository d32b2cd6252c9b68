// Loading files: what the host says of files that are not plug-ins.
#include <gtest/gtest.h>

#include <iostream>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fixtures/temp_folder.h"
#include "host/host_error.h"
#include "host/plugin_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the host's message, or an empty string when the file loads; a loaded file is let go
// again at once. Exceptions other than HostError pass through and fail the test.
std::string errorOf(const std::string& path) {
  try {
    host::PluginFile::open(path);
  } catch (const host::HostError& e) {
    return e.what();
  }
  return "";
}

TEST(Loader, ReportsMissingFoldersAndNonPlugins) {
  const auto dir = std::filesystem::temp_directory_path() / "loader_test_files";
  std::filesystem::create_directories(dir);
  const auto junk = (dir / "junk.sem").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // loader opens the file.
  std::ofstream(junk) << "not a library";
  EXPECT_NE(errorOf((dir / "absent.sem").string()).find("no such file"), std::string::npos);
  EXPECT_NE(errorOf(dir.string()).find("folder"), std::string::npos);
  EXPECT_NE(errorOf(junk).find("not a plug-in file"), std::string::npos);
  std::filesystem::remove_all(dir);
}

#if !defined(_WIN32)
// The headers a 32-bit Windows library starts with, and nothing else.
std::string windowsHeaders(uint16_t machine) {
  // The word at 0x3C gives the place of the PE signature, here 0x40, and the machine number
  // follows the signature at 0x44, low byte first: 0x14C is stored as 4C 01.
  std::string bytes(0x80, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = 0x40;
  bytes[0x40] = 'P';
  bytes[0x41] = 'E';
  bytes[0x44] = static_cast<char>(machine & 0xFF);
  bytes[0x45] = static_cast<char>(machine >> 8);
  return bytes;
}

// The two files differ just in their machine number: 0x14C is 32-bit x86, 0x8664 is x64, which
// must not be reported as a 32-bit plug-in.
TEST(Loader, SaysWhenAFileIsForWindows) {
  const auto dir = std::filesystem::temp_directory_path() / "loader_test_windows";
  std::filesystem::create_directories(dir);
  const auto i386 = (dir / "ZT_One_Tick.sem").string();
  const auto x64 = (dir / "wide.sem").string();
  std::ofstream(i386, std::ios::binary) << windowsHeaders(0x14C);
  std::ofstream(x64, std::ios::binary) << windowsHeaders(0x8664);
  EXPECT_NE(errorOf(i386).find("a 32-bit Windows plug-in file: "), std::string::npos) << errorOf(i386);
  EXPECT_EQ(errorOf(i386).find("ELF"), std::string::npos);
  EXPECT_EQ(errorOf(x64).find("a 32-bit Windows plug-in file: "), std::string::npos);
  EXPECT_NE(errorOf(x64).find("a Windows file"), std::string::npos) << errorOf(x64);
  std::filesystem::remove_all(dir);
}
#endif

// A name without a folder is the file in the current folder: it loads from
// there, and a name the system's library path knows is not looked up there.
TEST(Loader, ABareNameMeansTheCurrentFolder) {
  // Made absolute before the current folder changes, or a relative path would be resolved from the
  // wrong place.
  const auto plugin = std::filesystem::absolute(PLUGIN_UNIT_DELAY);
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(plugin.parent_path());
  std::string loaded_error = errorOf(plugin.filename().string());
  // The system loader finds this bare name on its library path, so a refusal shows that the host
  // looked in the current folder instead.
  const std::string system_error = errorOf("libc.so.6");
  // The former folder is put back before the checks, since relative paths in later tests depend on
  // it.
  std::filesystem::current_path(before);
  EXPECT_EQ(loaded_error, "");
  EXPECT_NE(system_error.find("no such file"), std::string::npos) << system_error;
}

TEST(Loader, TellsTheInterfaceFromTheExports) {
  EXPECT_EQ(host::PluginFile::open(PLUGIN_UNIT_DELAY)->interface(), host::Interface::First);
  EXPECT_EQ(host::PluginFile::open(PLUGIN_RANDOM_GENERATOR)->interface(), host::Interface::Second);
}

// Reads the bytes unchanged, white space included. A file that cannot be opened gives an empty
// vector.
Bytes fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads up to four bytes, low byte first, starting from the highest: 4C 01 gives 0x01, then 0x14C.
// at() throws when the field lies past the end.
uint32_t le(const Bytes& b, size_t at, int width) {
  uint32_t v = 0;
  for (int k = width - 1; k >= 0; --k) v = v << 8 | b.at(at + static_cast<size_t>(k));
  return v;
}

// The reverse of le(): stores the low width bytes of v and drops the rest, so 0xFFF0 in two bytes
// becomes F0 FF.
void setLe(Bytes& b, size_t at, int width, uint32_t v) {
  for (int k = 0; k < width; ++k) b.at(at + static_cast<size_t>(k)) = static_cast<uint8_t>(v >> (8 * k));
}

// The loader must refuse the file with its name and a reason; a load that
// maps pages past the end of the file ends this process instead.
void expectRefused(const std::string& path, const std::string& what, const std::string& reason) {
  // rfind from position 0 matches at the very start or not at all, so the message has to begin
  // with the path. An empty error means the file loaded, and both checks fail.
  const std::string error = errorOf(path);
  EXPECT_NE(error.rfind(path + ": ", 0), std::string::npos) << what << ": " << (error.empty() ? "loaded" : error);
  EXPECT_NE(error.find(reason), std::string::npos) << what << ": " << error;
}

const char* const kRealPlugins[] = {PLUGIN_UNIT_DELAY, PLUGIN_CLOCK, PLUGIN_FLOAT_TO_BOOL};

// Every header boundary near the start, and cuts all through the rest.
std::vector<size_t> cutLengths(size_t size) {
  // The fixed lengths lie around the header sizes, such as 52 for a 32-bit ELF header, 64 for a
  // DOS header and 84 for an ELF header with one program header. The 127 even cuts and the few
  // near the end follow. Lengths may repeat, and the caller skips those not shorter than the file.
  std::vector<size_t> lengths{0, 1, 2, 3, 4, 16, 51, 52, 53, 60, 63, 64, 65, 84, 85, 127, 128, 200, 300, 511, 512, 1024};
  for (size_t k = 1; k < 128; ++k) lengths.push_back(size * k / 128);
  for (size_t back : {4096, 512, 100, 18, 4, 1})
    if (size > back) lengths.push_back(size - back);
  return lengths;
}

TEST(Loader, RefusesEveryTruncationOfARealPlugin) {
  fixtures::TempFolder folder;
  size_t tried = 0;
  for (const char* plugin : kRealPlugins) {
    const Bytes whole = fileBytes(plugin);
    ASSERT_GT(whole.size(), 4096u) << plugin;
    const std::string name = std::filesystem::path(plugin).filename().string();
    for (size_t length : cutLengths(whole.size())) {
      if (length >= whole.size()) continue;
      const std::string cut = folder.write(std::to_string(length) + "_" + name, Bytes(whole.begin(), whole.begin() + length));
      // Past the first headers the message says why.
      expectRefused(cut, name + " cut to " + std::to_string(length) + " bytes",
                    length >= 64 ? "the file is truncated or damaged" : "not a plug-in file");
      ++tried;
    }
    // The whole file, copied, loads as the original does.
    const std::string copy = folder.write("whole_" + name, whole);
    // Shows that the refusals above come from the cut and not from copying the file.
    EXPECT_EQ(errorOf(copy), "") << name;
  }
  // With files over 4096 bytes no length is skipped: 22 fixed, 127 even and 6 near the end make
  // 155 a file, 465 for the three.
  EXPECT_GT(tried, 400u);
  std::cout << "refused " << tried << " truncated copies of " << std::size(kRealPlugins) << " plug-in files\n";
}

// A header field set so that the loader would map or read past the end.
struct Damage {
  // The name goes into the failure message. apply is a plain function pointer, so its lambdas
  // capture nothing and work out offsets from the bytes they receive.
  const char* name;
  void (*apply)(Bytes&);
};

#if defined(_WIN32)
// PE: the DOS header points at "PE\0\0", then the COFF header (20 bytes),
// the optional header, the section table (40 bytes a section).
size_t peAt(const Bytes& b) { return le(b, 0x3C, 4); }
// 24 is the signature's 4 bytes plus the COFF header's 20; the optional header's length is read at
// 20. With the PE header at 128 and an optional header of 224, section 1 is at 128 + 24 + 224 + 40
// = 416.
size_t sectionAt(const Bytes& b, size_t k) { return peAt(b) + 24 + le(b, peAt(b) + 20, 2) + 40 * k; }
size_t lastSection(const Bytes& b) { return le(b, peAt(b) + 6, 2) - 1; }

// Values follow from the file's own size. A PE header 8 bytes before the end has no room for its
// 24, and section data as long as the file cannot fit behind the headers.
const Damage kDamages[] = {
    {"PE header past the end", [](Bytes& b) { setLe(b, 0x3C, 4, static_cast<uint32_t>(b.size()) - 8); }},
    {"65535 sections", [](Bytes& b) { setLe(b, peAt(b) + 6, 2, 0xFFFF); }},
    {"optional header too long", [](Bytes& b) { setLe(b, peAt(b) + 20, 2, 0xFFF0); }},
    {"first section's data past the end", [](Bytes& b) { setLe(b, sectionAt(b, 0) + 20, 4, static_cast<uint32_t>(b.size())); }},
    {"last section's data longer than the file",
     [](Bytes& b) { setLe(b, sectionAt(b, lastSection(b)) + 16, 4, static_cast<uint32_t>(b.size())); }},
    {"symbol table past the end", [](Bytes& b) { setLe(b, peAt(b) + 12, 4, static_cast<uint32_t>(b.size())); }},
};
#else
// ELF, 32-bit: program headers at e_phoff (32 bytes each), section headers at e_shoff (40 bytes each).
size_t segmentAt(const Bytes& b, size_t k) { return le(b, 28, 4) + 32 * k; }
// Type 1 marks a loaded segment; the count of program headers is at 44.
size_t lastLoad(const Bytes& b) {
  size_t last = 0;
  for (size_t k = 0; k < le(b, 44, 2); ++k)
    if (le(b, segmentAt(b, k), 4) == 1) last = k;
  return last;
}
// Type 2 marks the dynamic segment. Without one this throws, so the damage never lands on another
// header.
size_t dynamicSegment(const Bytes& b) {
  for (size_t k = 0; k < le(b, 44, 2); ++k)
    if (le(b, segmentAt(b, k), 4) == 2) return k;
  throw std::runtime_error("no dynamic segment");
}

// In a program header, 4 is the file offset and 16 the length in the file. A table 16 bytes before
// the end holds half a program header; section headers 40 bytes before it leave room for one
// entry.
const Damage kDamages[] = {
    {"program headers past the end", [](Bytes& b) { setLe(b, 28, 4, static_cast<uint32_t>(b.size()) - 16); }},
    {"65535 program headers", [](Bytes& b) { setLe(b, 44, 2, 0xFFFF); }},
    {"last loaded segment longer than the file",
     [](Bytes& b) { setLe(b, segmentAt(b, lastLoad(b)) + 16, 4, static_cast<uint32_t>(b.size())); }},
    {"last loaded segment starts past the end",
     [](Bytes& b) { setLe(b, segmentAt(b, lastLoad(b)) + 4, 4, static_cast<uint32_t>(b.size()) + 0x1000); }},
    {"dynamic segment outside the loaded ones",
     [](Bytes& b) { setLe(b, segmentAt(b, dynamicSegment(b)) + 4, 4, static_cast<uint32_t>(b.size()) - 8); }},
    {"section headers past the end", [](Bytes& b) { setLe(b, 32, 4, static_cast<uint32_t>(b.size()) - 40); }},
    {"a section's data past the end", [](Bytes& b) { setLe(b, le(b, 32, 4) + 40 * 2 + 16, 4, static_cast<uint32_t>(b.size())); }},
};
#endif

TEST(Loader, RefusesDamagedHeadersOfARealPlugin) {
  fixtures::TempFolder folder;
  size_t tried = 0;
  for (const char* plugin : kRealPlugins) {
    const std::string name = std::filesystem::path(plugin).filename().string();
    for (const Damage& d : kDamages) {
      // Read afresh for each damage, so that a copy carries one fault and the refusal can be put
      // down to it.
      Bytes bytes = fileBytes(plugin);
      d.apply(bytes);
      const std::string damaged = folder.write(std::to_string(tried) + "_" + name, bytes);
      expectRefused(damaged, name + " with " + d.name, "damaged");
      ++tried;
    }
  }
  std::cout << "refused " << tried << " damaged copies\n";
}

}  // namespace
