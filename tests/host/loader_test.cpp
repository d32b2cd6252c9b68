// Loading files: what the host says of files that are not plug-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/host_error.h"
#include "host/plugin_file.h"

namespace {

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
  std::ofstream(junk) << "not a library";
  EXPECT_NE(errorOf((dir / "absent.sem").string()).find("no such file"), std::string::npos);
  EXPECT_NE(errorOf(dir.string()).find("folder"), std::string::npos);
  EXPECT_NE(errorOf(junk).find("not a plug-in file"), std::string::npos);
  std::filesystem::remove_all(dir);
}

#if !defined(_WIN32)
// The headers a 32-bit Windows library starts with, and nothing else.
std::string windowsHeaders(uint16_t machine) {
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
  const auto plugin = std::filesystem::absolute(PLUGIN_UNIT_DELAY);
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(plugin.parent_path());
  std::string loaded_error = errorOf(plugin.filename().string());
  const std::string system_error = errorOf("libc.so.6");
  std::filesystem::current_path(before);
  EXPECT_EQ(loaded_error, "");
  EXPECT_NE(system_error.find("no such file"), std::string::npos) << system_error;
}

TEST(Loader, TellsTheInterfaceFromTheExports) {
  EXPECT_EQ(host::PluginFile::open(PLUGIN_UNIT_DELAY)->interface(), host::Interface::First);
  EXPECT_EQ(host::PluginFile::open(PLUGIN_RANDOM_GENERATOR)->interface(), host::Interface::Second);
}

}  // namespace
