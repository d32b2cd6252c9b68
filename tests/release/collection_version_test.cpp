// Which collection a plug-in file belongs to: every shipped file of this
// build says so (a version resource on Windows, read here through the
// Windows API too; an ELF note on Linux), a file outside the collection says
// nothing, and damaged copies of the shipped files are read without a step
// outside their bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "collection_version.h"
#include "list_command.h"
#include "host/describe.h"
#include "host/plugin_file.h"
#include "nlohmann/json.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct ShippedFile {
  const char* file;
  const char* path;
};

const ShippedFile kShipped[] = {
    {"ZT_One_Tick.sem", PLUGIN_UNIT_DELAY},          {"ZT_Bendshaper.sem", PLUGIN_CONTOUR_SHAPER},
    {"ZT_Tally_Stepper.sem", PLUGIN_PULSE_COUNTER},  {"ZT_Song_Locator.sem", PLUGIN_SONG_LOCATOR},
    {"QV_Truthgate.sem", PLUGIN_FLOAT_TO_BOOL},      {"QV_Spoolwright.sem", PLUGIN_SAMPLE_PLAYER},
    {"MW-Dice.sep", PLUGIN_RANDOM_GENERATOR},        {"MW_Ticker.sep", PLUGIN_CLOCK},
};

std::string bytesOf(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The collection's own record: its name, version and files.
const nlohmann::json& collection() {
  static const nlohmann::json record = nlohmann::json::parse(bytesOf(COLLECTION_JSON));
  return record;
}
std::string collectionName() { return collection().at("name").get<std::string>(); }
std::string collectionVersion() { return collection().at("version").get<std::string>(); }
const std::string kCollection = collectionName() + " " + collectionVersion();

TEST(CollectionRecord, ListsTheEightShippedFiles) {
  EXPECT_EQ(collection().at("files").size(), std::size(kShipped));
  for (const auto& f : kShipped) EXPECT_TRUE(collection().at("files").contains(f.file)) << f.file;
}

// The module's own version: the first number such as 2.0 or 1.1.2 in the
// first two lines of its about text.
std::string aboutVersion(const char* path) {
  const std::string about = host::describe(*host::PluginFile::open(path)).about;
  size_t end = about.find('\n');
  if (end != std::string::npos) end = about.find('\n', end + 1);
  std::smatch match;
  const std::string head = about.substr(0, end);
  return std::regex_search(head, match, std::regex(R"(([0-9]+(\.[0-9]+)+))")) ? match[1].str() : "";
}

class Shipped : public testing::TestWithParam<ShippedFile> {};

TEST_P(Shipped, NamesItsCollection) {
  EXPECT_EQ(cli::collectionVersion(GetParam().path).value_or("nothing"), kCollection) << GetParam().file;
}

TEST_P(Shipped, ItsAboutTextNamesTheModulesVersion) {
  EXPECT_NE(aboutVersion(GetParam().path), "") << GetParam().file;
}

#ifdef _WIN32
std::string versionString(const std::vector<char>& info, const std::string& key) {
  char* value = nullptr;
  UINT length = 0;
  const std::string query = "\\StringFileInfo\\040904B0\\" + key;
  if (!VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
    return "(none)";
  return std::string(value, length ? length - 1 : 0);
}

TEST_P(Shipped, VersionResourceThroughTheWindowsApi) {
  const ShippedFile& f = GetParam();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(f.path, &handle);
  ASSERT_GT(size, 0u) << f.file << ": no version resource, error " << GetLastError();
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(f.path, 0, size, info.data())) << f.file;

  const std::string module_version = aboutVersion(f.path);
  EXPECT_EQ(versionString(info, "FileVersion"), module_version) << f.file;
  EXPECT_EQ(versionString(info, "ProductVersion"), collectionVersion()) << f.file;
  EXPECT_EQ(versionString(info, "ProductName"), collectionName()) << f.file;
  EXPECT_EQ(versionString(info, "FileDescription"), collection().at("files").at(f.file).get<std::string>())
      << f.file;
  EXPECT_EQ(versionString(info, "OriginalFilename"), f.file) << f.file;
  const std::string file_name = f.file;
  EXPECT_EQ(versionString(info, "InternalName"), file_name.substr(0, file_name.rfind('.'))) << f.file;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length)) << f.file;
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const std::string words = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                            std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                            std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                            std::to_string(LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(words.substr(0, module_version.size()), module_version) << f.file << ": " << words;
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL)) << f.file;
}
#endif

// Every truncation, and every byte of the headers and around the version
// text set to 0, 0xFF and its complement, and every byte of the file
// complemented: each copy reads as the collection or as nothing, and the
// sanitizer build watches that no read leaves the bytes.
TEST_P(Shipped, DamagedCopiesAreReadWithinTheirBytes) {
  std::string bytes = bytesOf(GetParam().path);
  ASSERT_GT(bytes.size(), 4096u) << GetParam().file;
  long copies = 0, still_named = 0;
  auto read = [&](const std::string& copy) {
    const auto found = cli::collectionVersionOfBytes(copy);
    ++copies;
    still_named += found == kCollection;
  };
  const size_t step = bytes.size() / 1500 + 1;
  for (size_t length = 0; length < bytes.size(); length += length < 4096 ? 1 : step) read(bytes.substr(0, length));

  const std::string wide_product("P\0r\0o\0d\0u\0c\0t\0N\0a\0m\0e", 21);
  size_t text_at = bytes.find(wide_product);
  if (text_at == std::string::npos) text_at = bytes.find(std::string("collection", 11));
  ASSERT_NE(text_at, std::string::npos) << GetParam().file;
  auto damageAround = [&](size_t from, size_t to) {
    for (size_t k = from; k < std::min(to, bytes.size()); ++k) {
      const char kept = bytes[k];
      for (const char value : {'\0', '\xff', static_cast<char>(~kept)}) {
        bytes[k] = value;
        read(bytes);
      }
      bytes[k] = kept;
    }
  };
  damageAround(0, 1024);
  damageAround(text_at > 1024 ? text_at - 1024 : 0, text_at + 1024);
  for (size_t k = 0; k < bytes.size(); ++k) {
    bytes[k] = static_cast<char>(~bytes[k]);
    read(bytes);
    bytes[k] = static_cast<char>(~bytes[k]);
  }
  EXPECT_EQ(cli::collectionVersionOfBytes(bytes), kCollection) << "restored copy";
  // Most damage outside the few bytes that matter leaves the version readable.
  EXPECT_GT(still_named, copies / 2) << GetParam().file << ": " << still_named << " of " << copies;
  std::printf("%s: %ld damaged copies read, %ld still naming the collection\n", GetParam().file, copies,
              still_named);
}

INSTANTIATE_TEST_SUITE_P(Files, Shipped, testing::ValuesIn(kShipped), [](const auto& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// plughost list: a row of its own for a file that names its collection,
// none for one that does not.
TEST(CollectionVersion, PlughostListShowsIt) {
  std::ostringstream out, err;
  ASSERT_EQ(cli::listCommand({PLUGIN_UNIT_DELAY, PLUGIN_PROBE_CHECKED}, false, out, err), 0) << err.str();
  const std::string listed = out.str();
  const size_t probe = listed.find("probe_checked");
  ASSERT_NE(probe, std::string::npos) << listed;
  std::smatch row;
  ASSERT_TRUE(std::regex_search(listed, row, std::regex("\n  collection +([^\n]*)\n"))) << listed;
  EXPECT_EQ(row[1].str(), kCollection);
  EXPECT_LT(static_cast<size_t>(row.position(0)), probe) << "the row belongs to the shipped file";
  EXPECT_EQ(listed.find("  collection", probe), std::string::npos) << listed.substr(probe);
}

TEST(CollectionVersion, AFileOutsideTheCollectionNamesNone) {
  EXPECT_EQ(cli::collectionVersion(PLUGIN_PROBE_CHECKED), std::nullopt);
}

TEST(CollectionVersion, WhatIsNoPluginFileNamesNone) {
  for (const std::string& bytes : {std::string(), std::string("MZ"), std::string("\x7f" "ELF"),
                                  std::string(4096, '\0'), std::string("MZ") + std::string(200, '\xff')})
    EXPECT_EQ(cli::collectionVersionOfBytes(bytes), std::nullopt) << bytes.size() << " bytes";
  EXPECT_EQ(cli::collectionVersion("no such file.sem"), std::nullopt);
}

}  // namespace
