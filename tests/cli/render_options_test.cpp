// Render options of the command line: the patch from standard input, an
// output on standard output, values and settings given in place of the
// patch's, values JSON has no number for, and the partial files of a
// render that is killed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

// Runs the plughost program as a child process inside temporary folders and checks its exit code,
// its two output streams and the files it leaves. Tests that need only the result go through
// cli_test::runCli; shell() serves the one that needs redirections, and spawnRender() those that
// need the process id, to send a signal or to build a file name. Most tests write kDelayPatch to
// p.json first, and its "record" list fixes the channel numbers they index in the WAV that is read
// back. spawnRender() hands environ to the child.
extern char** environ;

namespace {

using fixtures::TempFolder;

// The order of "record" is the order of channels and CSV columns: 0 is Signal In, 1 is Out, 2 is
// Active. Reordering it breaks the tests that index samples[0] and samples[2]. The patch names no
// output, so each test has to give one on the command line.
constexpr const char* kDelayPatch = R"({"length": 2000, "block_size": 100, "plugins": {"d": "@DELAY@"},
    "instances": {"x": {"plugin": "d", "pins": {"Active": "ON",
        "Signal In": {"stream": "sine", "frequency": 100, "amplitude": 5}}}},
    "record": ["x.Signal In", "x.Out", "x.Active"]})";

// std::system returns a wait status, not an exit code, so it is unpacked here. A command that did
// not exit by itself gives -1, which no exit code can equal.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep blanks and dollar signs literal for the shell. The text must hold no single
// quote, since that would end the quoting.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

TEST(RenderOptions, VersionNamesTheProgram) {
  const auto run = cli_test::runCli({"--version"});
  EXPECT_EQ(run.code, 0);
  // rfind with position 0 can match only at the very start, so this is a "starts with" check.
  EXPECT_EQ(run.out.rfind("plughost ", 0), 0u) << run.out;
}

TEST(RenderOptions, PatchFromStandardInputWavToStandardOutput) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kDelayPatch));
  // The cd makes every relative name land in the temporary folder. Standard error is kept apart in
  // report.txt, both to explain a failed run and to be searched for the summary below.
  const std::string command = "cd " + quoted(folder.path()) + " && " + quoted(PLUGHOST) +
                              " render - --wav - < p.json > piped.wav 2> report.txt";
  ASSERT_EQ(shell(command), 0) << cli_test::readText(folder.path("report.txt"));
  const auto wav = cli_test::readWav(folder.path("piped.wav"));
  EXPECT_EQ(wav.channels, 3);
  EXPECT_EQ(wav.samples[0].size(), 2000u);
  // Had "-" been taken as a file name, a file called "-", or one named after it, would now lie in
  // the folder.
  EXPECT_FALSE(cli_test::exists(folder.path("-")));
  EXPECT_FALSE(cli_test::exists(folder.path("-.json")));
  // The summary goes to standard error so that it does not mix with the file.
  EXPECT_NE(cli_test::readText(folder.path("report.txt")).find("x.Out"), std::string::npos);
}

TEST(RenderOptions, CsvToStandardOutput) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kDelayPatch));
  const auto run = cli_test::runCli({"render", folder.path("p.json"), "--wav", folder.path("p.wav"), "--csv", "-"});
  ASSERT_EQ(run.code, 0) << run.err;
  // The expected prefix ends after sample 0 and second 0, so the recorded values themselves are
  // not compared.
  EXPECT_EQ(run.out.rfind("sample,seconds,x.Signal In,x.Out,x.Active\n0,0,", 0), 0u) << run.out.substr(0, 80);
  EXPECT_NE(run.err.find("recorded pin"), std::string::npos);
}

TEST(RenderOptions, TwoOutputsOnStandardOutputAreRefused) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kDelayPatch));
  const auto run = cli_test::runCli({"render", folder.path("p.json"), "--wav", "-", "--csv", "-"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("only one output"), std::string::npos) << run.err;
}

TEST(RenderOptions, CommandLineSettingsReplaceThePatchs) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kDelayPatch));
  // The length is counted at the new rate: 10 ms at 22050 Hz is 220.5 samples, which comes out as
  // 221. Blocks of 7 do not divide that (31 * 7 = 217), so the last block is a short one of 4.
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json"), "--wav", folder.path("o.wav"),
                                     "--set", "x.Active=OFF", "--set", "x.Signal In=2.5", "--rate", "22050",
                                     "--block", "7", "--length", "10ms"});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto wav = cli_test::readWav(folder.path("o.wav"));
  EXPECT_EQ(wav.rate, 22050);
  ASSERT_EQ(wav.samples[0].size(), 221u);
  for (size_t k = 0; k < 221; ++k) {
    // A pin value of 2.5 is recorded as a tenth of it. 0.25 has an exact float form, so no
    // tolerance is needed.
    ASSERT_EQ(wav.samples[0][k], 0.25f) << "sample " << k;
    ASSERT_EQ(wav.samples[2][k], 0.0f) << "sample " << k;
  }
}

struct BadOverride {
  const char* name;
  std::vector<std::string> args;
  // In the table, 2 goes with arguments that cannot be read at all, such as a missing equals sign,
  // and 1 with those that are read but then refused.
  int code;
  const char* fragment;
};

const BadOverride kBadOverrides[] = {
    {"no instance", {"--set", "y.Active=ON"}, 1, "--set y.Active=ON: the patch has no instance \"y\""},
    {"no equals sign", {"--set", "x.Active"}, 2, "write INSTANCE.PIN=VALUE"},
    {"no such pin", {"--set", "x.Activ=1"}, 1, "/instances/x/pins/Activ: x (ZT_One_Tick) has no pin \"Activ\""},
    {"no such list item", {"--set", "x.Active=MAYBE"}, 1, "has no list item \"MAYBE\""},
    {"length with a blank", {"--length", " 1s"}, 1, "/length: must be a time"},
    {"rate not a number", {"--rate", "fast"}, 2, "--rate"},
    {"block too large", {"--block", "100000"}, 1, "/block_size: must be from 1 to 65536"},
};

// googletest finds this by the argument's namespace and prints the case's name in failures instead
// of the struct's raw bytes.
void PrintTo(const BadOverride& c, std::ostream* os) { *os << c.name; }

class BadOverrides : public ::testing::TestWithParam<BadOverride> {};

TEST_P(BadOverrides, AreRefused) {
  const BadOverride& c = GetParam();
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kDelayPatch));
  std::vector<std::string> args{"render", "-q", folder.path("p.json"), "--wav", folder.path("o.wav")};
  // The bad option follows a command that is complete and valid without it, so only the option can
  // cause the refusal.
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto run = cli_test::runCli(args);
  EXPECT_EQ(run.code, c.code) << run.err;
  EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
  EXPECT_FALSE(cli_test::exists(folder.path("o.wav")));
}

// The names hold blanks, which googletest does not accept in a test name, so caseName converts
// them.
INSTANTIATE_TEST_SUITE_P(Table, BadOverrides, ::testing::ValuesIn(kBadOverrides),
                         [](const auto& info) { return cli_test::caseName(info.param.name); });

TEST(RenderOptions, NotANumberAndInfinitiesAsPinValues) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(R"({"length": 300, "block_size": 32,
      "plugins": {"d": "@DELAY@", "tg": "@TRUTHGATE@"},
      "instances": {"x": {"plugin": "d", "pins": {"Active": "ON", "Signal In": "inf"}},
                    "gate": {"plugin": "tg", "gui": {"Float In": 0}}},
      "record": ["x.Signal In", "gate.gui:Float In", "gate.gui:Bool Out"],
      "events": [{"at": 100, "instance": "gate", "gui": "Float In", "value": "nan"},
                 {"at": 200, "instance": "x", "pin": "Signal In", "value": "-inf"}],
      "output": {"wav": "o.wav"}})"));
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json")});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto wav = cli_test::readWav(folder.path("o.wav"));
  // Signal In is inf until the event at 200, and Float In is 0 until the event at 100. Samples 0,
  // 99, 150 and 250 are thus read on either side of the changes, 99 being the last one before the
  // gate's input becomes nan.
  EXPECT_EQ(wav.samples[0][0], INFINITY);
  EXPECT_EQ(wav.samples[0][250], -INFINITY);
  EXPECT_EQ(wav.samples[2][99], 0.0f);
  // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(wav.samples[1][150]));
  EXPECT_EQ(wav.samples[2][150], 1.0f);  // not a number is not 0
  // --set takes them as well.
  const auto set = cli_test::runCli({"render", "-q", folder.path("p.json"), "--set", "x.Signal In=nan"});
  ASSERT_EQ(set.code, 0) << set.err;
  EXPECT_TRUE(std::isnan(cli_test::readWav(folder.path("o.wav")).samples[0][0]));
}

// Returns bare names, so callers join them to the folder before opening a file.
std::vector<std::string> partialsIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& name : cli_test::filesIn(folder))
    if (name.find(".partial-") != std::string::npos) out.push_back(name);
  return out;
}

// Starts the program and returns at once with its process id, or -1 if it could not be started.
// The caller has to collect the child with waitpid.
pid_t spawnRender(const std::vector<std::string>& args) {
  std::vector<std::string> storage = args;
  storage.insert(storage.begin(), PLUGHOST);
  std::vector<char*> argv;
  // argv points into the strings of storage, so storage must be complete by now: a later insert
  // could move them and leave the pointers dangling.
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, PLUGHOST, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn reports failure by returning an error number, and pid then holds nothing usable.
  return spawned == 0 ? pid : -1;
}

class KilledRender : public ::testing::TestWithParam<int> {};

TEST_P(KilledRender, LeavesNoPartialFiles) {
  const int signal_number = GetParam();
  TempFolder folder;
  // 3000 seconds of sound keep the render busy long enough for the signal to arrive in the middle
  // of it.
  cli_test::writeText(folder.path("long.json"), cli_test::withPlugins(R"({"length": "3000s",
      "plugins": {"d": "@DELAY@"}, "instances": {"x": {"plugin": "d", "pins": {"Signal In": 1}}},
      "record": ["x.Out"]})"));
  const pid_t pid = spawnRender({"render", folder.path("long.json"), "--wav", folder.path("long.wav"), "--csv",
                                 folder.path("long.csv"), "--no-progress"});
  ASSERT_GT(pid, 0);
  // Both waiting loops share this one deadline, so together they take about 20 seconds at most.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (partialsIn(folder.path()).size() < 2 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop also ends when time runs out, so the count is checked again. Two are expected: one
  // for the WAV, one for the CSV.
  ASSERT_EQ(partialsIn(folder.path()).size(), 2u);
  // Killed while it renders: once the partial WAV holds samples.
  auto partial_wav_bytes = [&] {
    for (const auto& name : partialsIn(folder.path()))
      if (name.rfind(".long.wav.partial-", 0) == 0) return cli_test::readText(folder.path(name)).size();
    return size_t{0};
  };
  while (partial_wav_bytes() < 65536 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // 64 KiB is far more than a WAV header takes, so sound has been written by now.
  ASSERT_GE(partial_wav_bytes(), 65536u);
  kill(pid, signal_number);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The process has to die of the signal itself. One that cleaned up and then called exit would
  // fail here, whatever code it returned.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
  // Looked at only after waitpid, when the child can no longer remove or create anything.
  EXPECT_EQ(partialsIn(folder.path()), std::vector<std::string>{});
  EXPECT_FALSE(cli_test::exists(folder.path("long.wav")));
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledRender, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

TEST(RenderOptions, AStalePartialFileIsRemovedByTheNextRender) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(kDelayPatch));
  // A process that has ended and been waited for: its id names no process.
  const pid_t gone = spawnRender({"--version"});
  ASSERT_GT(gone, 0);
  // Until it is waited for, an ended child keeps its id as a zombie, and the stale file would
  // still seem to have a living owner.
  waitpid(gone, nullptr, 0);
  const std::string stale = ".o.wav.partial-" + std::to_string(gone) + "-AbC123";
  // getpid() is this test's own id, which stays alive throughout the render, so this file must
  // survive while the other one goes.
  const std::string live = ".o.wav.partial-" + std::to_string(getpid()) + "-XyZ789";
  cli_test::writeText(folder.path(stale), "left by a killed render");
  cli_test::writeText(folder.path(live), "written by a render running now");
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json"), "--wav", folder.path("o.wav")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(cli_test::exists(folder.path(stale)));
  EXPECT_TRUE(cli_test::exists(folder.path(live)));
}

}  // namespace
