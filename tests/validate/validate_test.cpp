// The validator on the one finished module and on faulty fixtures: the
// module passes, each fixture's fault fails the matching check, and the
// validator survives all of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "validate/validate.h"

namespace {

using validate::CheckResult;
using validate::FileReport;
using validate::Status;

validate::ValidateOptions optionsFor(std::set<std::string> checks) {
  validate::ValidateOptions o;
  o.seed = 4242;
  o.only_checks = std::move(checks);
  o.timeout_seconds = 300;
  return o;
}

const CheckResult* find(const FileReport& report, const std::string& name) {
  for (const auto& c : report.checks)
    if (c.name == name) return &c;
  return nullptr;
}

std::string dump(const FileReport& report) {
  std::string s;
  for (const auto& c : report.checks) {
    s += c.name + " " + validate::statusName(c.status) + ": " + c.message + "\n";
    for (const auto& d : c.details) s += "    " + d + "\n";
  }
  return s;
}

TEST(Validate, TheOneSampleDelayPassesEveryCheck) {
  const FileReport report = validate::validateFile(PLUGIN_UNIT_DELAY, optionsFor({}));
  EXPECT_EQ(report.module_name, "ZT_One_Tick");
  EXPECT_EQ(report.interface, "first");
  ASSERT_EQ(report.checks.size(), validate::checkNames().size()) << dump(report);
  for (const auto& c : report.checks)
    EXPECT_TRUE(c.status == Status::Passed || c.status == Status::Skipped)
        << c.name << ": " << c.message << "\n" << dump(report);
}

struct FaultCase {
  const char* fixture;
  const char* path;
  const char* check;
  const char* message_part;  // what the report must say
};

constexpr FaultCase kFaults[] = {
    {"unwritten output", PLUGIN_FAULTY_UNWRITTEN_OUTPUT, "hygiene", "unwritten while announcing it streaming"},
    {"guard writer", PLUGIN_FAULTY_GUARD_WRITER, "hygiene", "wrote"},
    {"guard writer", PLUGIN_FAULTY_GUARD_WRITER, "robustness", "guard zone"},
    {"NaN crasher", PLUGIN_FAULTY_NAN_CRASHER, "robustness", "crashed with signal"},
    {"false status", PLUGIN_FAULTY_FALSE_STATUS, "status", "announced changed once"},
    {"false status", PLUGIN_FAULTY_FALSE_STATUS, "events", "for input"},
};

class ValidateFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ValidateFaults, TheMatchingCheckFails) {
  const FaultCase& c = GetParam();
  const FileReport report = validate::validateFile(c.path, optionsFor({c.check}));
  const CheckResult* r = find(report, c.check);
  ASSERT_NE(r, nullptr) << c.fixture << "\n" << dump(report);
  EXPECT_EQ(r->status, Status::Failed) << c.fixture << " / " << c.check << "\n" << dump(report);
  std::string all = r->message;
  for (const auto& d : r->details) all += "\n" + d;
  EXPECT_NE(all.find(c.message_part), std::string::npos)
      << c.fixture << " / " << c.check << ": expected \"" << c.message_part << "\"\n" << dump(report);
  EXPECT_TRUE(report.failed());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ValidateFaults, ::testing::ValuesIn(kFaults));

TEST(Validate, AllocationInProcessFailsTheRealTimeCheck) {
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_NAN_CRASHER, optionsFor({"realtime"}));
  const CheckResult* r = find(report, "realtime");
  ASSERT_NE(r, nullptr) << dump(report);
  if (r->status == Status::Skipped) GTEST_SKIP() << r->message;
  EXPECT_EQ(r->status, Status::Failed) << dump(report);
  EXPECT_NE(r->message.find("allocation"), std::string::npos) << dump(report);
  // The clean module makes none.
  const FileReport clean = validate::validateFile(PLUGIN_UNIT_DELAY, optionsFor({"realtime"}));
  EXPECT_EQ(find(clean, "realtime")->status, Status::Passed) << dump(clean);
}

TEST(Validate, TheCrashReportNamesTheStepAndHowToReproduce) {
  const FileReport report = validate::validateFile(PLUGIN_FAULTY_NAN_CRASHER, optionsFor({"robustness"}));
  const CheckResult* r = find(report, "robustness");
  ASSERT_NE(r, nullptr);
  std::string all;
  for (const auto& d : r->details) all += d + "\n";
  EXPECT_NE(all.find("during: "), std::string::npos) << all;
  EXPECT_NE(all.find("NaN"), std::string::npos) << all;
  EXPECT_NE(all.find("--seed 4242"), std::string::npos) << all;
}

TEST(Validate, FilesThatAreNoPluginFailToLoadAndSkipTheRest) {
  const auto folder = std::filesystem::temp_directory_path() / "plugval_test_files";
  std::filesystem::create_directories(folder);
  const auto text = folder / "notes.sem";
  std::ofstream(text.string()) << "not a library";
  for (const std::string& path : {text.string(), (folder / "missing.sem").string(), folder.string()}) {
    const FileReport report = validate::validateFile(path, optionsFor({}));
    ASSERT_FALSE(report.checks.empty()) << path;
    EXPECT_EQ(report.checks.front().name, "load") << path;
    EXPECT_EQ(report.checks.front().status, Status::Failed) << path;
    for (size_t i = 1; i < report.checks.size(); ++i)
      EXPECT_EQ(report.checks[i].status, Status::Skipped) << path << " " << report.checks[i].name;
  }
  std::filesystem::remove_all(folder);
}

TEST(Validate, TheSameSeedGivesTheSameReport) {
  const auto a = validate::validateFile(PLUGIN_FAULTY_FALSE_STATUS, optionsFor({"status"}));
  const auto b = validate::validateFile(PLUGIN_FAULTY_FALSE_STATUS, optionsFor({"status"}));
  EXPECT_EQ(dump(a).size() > 0, true);
  auto strip = [](FileReport r) {
    for (auto& c : r.checks) c.seconds = 0;
    return dump(r);
  };
  EXPECT_EQ(strip(a), strip(b));
}

}  // namespace
