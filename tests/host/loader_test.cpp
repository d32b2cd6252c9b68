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

TEST(Loader, TellsTheInterfaceFromTheExports) {
  EXPECT_EQ(host::PluginFile::open(PLUGIN_UNIT_DELAY)->interface(), host::Interface::First);
  EXPECT_EQ(host::PluginFile::open(PLUGIN_RANDOM_GENERATOR)->interface(), host::Interface::Second);
}

}  // namespace
