// Outputs appear whole at the end, or not at all.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"
#include "output_file.h"

namespace {

TEST(OutputFile, UncommittedLeavesNothingAndKeepsTheOldFile) {
  fixtures::TempFolder folder;
  const std::string target = folder.path("x.wav");
  cli_test::writeText(target, "old");
  {
    // The inner block ends this object's life without a commit, so its destructor has run before
    // the checks after the block.
    cli::OutputFile out(target);
    cli_test::writeText(out.tempPath(), "half");
    // The two entries are the old target and the temporary file, which therefore lies in the
    // target's own folder.
    EXPECT_EQ(cli_test::filesIn(folder.path()).size(), 2u);
  }
  EXPECT_EQ(cli_test::readText(target), "old");
  EXPECT_EQ(cli_test::filesIn(folder.path()), std::vector<std::string>{"x.wav"});
}

TEST(OutputFile, CommitReplacesTheTargetAndMakesItsFolder) {
  fixtures::TempFolder folder;
  const std::string target = folder.path("deep/er/x.csv");
  cli::OutputFile out(target);
  cli_test::writeText(out.tempPath(), "whole");
  out.commit(std::cout);
  EXPECT_EQ(cli_test::readText(target), "whole");
  // out is still alive here, so the temporary name must be gone through commit itself, not through
  // the destructor.
  EXPECT_EQ(cli_test::filesIn(folder.path("deep/er")), std::vector<std::string>{"x.csv"});
}

}  // namespace
