// plughost given a plug-in file cut short or with damaged headers: every
// command that loads it names the file and what is wrong, and exits 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

namespace {

// Reads through stream-buffer iterators in binary mode, so each byte arrives unchanged. A file
// that cannot be opened yields an empty vector, not an exception.
std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DamagedPlugin, ListNamesEveryCutFileAndWhy) {
  fixtures::TempFolder folder;
  const auto whole = bytesOf(PLUGIN_UNIT_DELAY);
  // The size floor keeps the cuts below apart: with more than 10000 bytes, one step is at least
  // 156 bytes, so no cut is empty and no two share a length or a file name.
  ASSERT_GT(whole.size(), 10000u);
  std::vector<std::string> args{"list"};
  for (size_t k = 1; k < 64; ++k) {
    const size_t length = whole.size() * k / 64;
    args.push_back(folder.write("cut" + std::to_string(length) + ".sem",
                                std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length))));
  }
  args.push_back(PLUGIN_UNIT_DELAY);  // still listed after them
  const auto run = cli_test::runProgram(args);
  EXPECT_EQ(run.code, 1) << run.err;
  size_t named = 0;
  // args[0] is the command and the last entry is the whole plug-in, so the loop stops one short
  // and visits just the 63 cut files.
  for (size_t k = 1; k + 1 < args.size(); ++k) {
    const std::string line = args[k] + ": not a plug-in file the loader can map: ";
    EXPECT_NE(run.err.find(line), std::string::npos) << args[k] << "\n" << run.err;
    named += run.err.find(line) != std::string::npos;
  }
  EXPECT_NE(run.err.find("the file is truncated or damaged"), std::string::npos);
  EXPECT_NE(run.out.find("\"ZT_One_Tick\""), std::string::npos) << run.out;
  std::cout << named << " of " << args.size() - 2 << " cut files named with their reason\n";
}

TEST(DamagedPlugin, RenderRefusesACutFile) {
  fixtures::TempFolder folder;
  const auto whole = bytesOf(PLUGIN_UNIT_DELAY);
  const std::string cut = folder.write("cut.sem", std::vector<uint8_t>(whole.begin(), whole.begin() + 10000));
  cli_test::writeText(folder.path("p.json"), R"({"length": 100, "plugins": {"d": "cut.sem"},
      "instances": {"x": {"plugin": "d"}}, "record": ["x.Out"]})");
  const auto run = cli_test::runProgram({"render", folder.path("p.json"), "--wav", folder.path("p.wav")});
  EXPECT_EQ(run.code, 1) << run.err;
  // The cut leaves 10000 bytes at the start of the file, and the reason must go on to name a
  // program segment, not just say that loading failed.
  EXPECT_NE(run.err.find("cut.sem: not a plug-in file the loader can map: program segment"), std::string::npos)
      << run.err;
  EXPECT_FALSE(cli_test::exists(folder.path("p.wav")));
}

}  // namespace
