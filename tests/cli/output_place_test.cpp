// Where render's outputs go: an output that is a file the render reads or
// another output of the same render is refused before anything is rendered,
// whatever its spelling; a FIFO or character device is written through, and
// a symbolic link's target is written while the link stays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using fixtures::TempFolder;

// The stream reads a file beside the patch; the patch names its own CSV.
constexpr const char* kPatch = R"({"length": 500, "block_size": 50,
    "plugins": {"d": "delay.sem"},
    "instances": {"x": {"plugin": "d", "pins": {"Active": "ON",
        "Signal In": {"stream": "wav", "file": "in.wav"}}}},
    "record": ["x.Signal In", "x.Out"], "output": {"csv": "own.csv"}})";

// A scratch folder with the patch, its plug-in and its stream file (a render
// of another patch), the current folder of the program.
struct Scene {
  TempFolder folder;
  Scene() {
    fs::copy_file(PLUGIN_UNIT_DELAY, folder.path("delay.sem"));
    cli_test::writeText(folder.path("make.json"), cli_test::withPlugins(R"({"length": 500, "plugins": {"d": "@DELAY@"},
        "instances": {"x": {"plugin": "d", "pins": {"Signal In": {"stream": "sine", "frequency": 441}}}},
        "record": ["x.Signal In"], "output": {"wav": "in.wav"}})"));
    const auto made = cli_test::runProgram({"render", "-q", folder.path("make.json")});
    EXPECT_EQ(made.code, 0) << made.err;
    fs::remove(folder.path("in.wav.json"));
    fs::remove(folder.path("make.json"));
    cli_test::writeText(folder.path("p.json"), kPatch);
  }
  // Runs plughost render p.json with the arguments, in the folder.
  cli_test::Run render(std::vector<std::string> args) {
    const auto before = fs::current_path();
    fs::current_path(folder.path());
    args.insert(args.begin(), {"render", "-q", "p.json"});
    auto run = cli_test::runProgram(args);
    fs::current_path(before);
    return run;
  }
  std::string contents() {
    std::string all;
    for (const auto& name : cli_test::filesIn(folder.path())) {
      const auto status = fs::symlink_status(folder.path(name));
      all += name + "(" + std::to_string(static_cast<int>(status.type())) + ")";
      if (fs::is_regular_file(status)) all += "=" + cli_test::readText(folder.path(name));
      all += ";";
    }
    return all;
  }
};

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  const char* fragment;
};

const Refusal kRefusals[] = {
    {"wav is the patch", {"--wav", "p.json"}, "the WAV file would overwrite the patch file (p.json)"},
    {"wav is the patch spelled otherwise", {"--wav", "nowhere/../p.json"}, "would overwrite the patch file"},
    {"csv is the plug-in", {"--csv", "delay.sem"}, "the CSV file would overwrite the plug-in file of /plugins/d"},
    {"audio is the stream file", {"--audio", "./in.wav"}, "the audio file would overwrite the stream file of"},
    {"wav and csv", {"--wav", "x.out", "--csv", "x.out"}, "x.out: the CSV file and the WAV file (x.out) are one file"},
    {"wav and audio", {"--wav", "x.out", "--audio", "./x.out"}, "the audio file and the WAV file (x.out) are one file"},
    {"override on the patch's own csv", {"--wav", "own.csv"}, "own.csv: the CSV file and the WAV file (own.csv)"},
    {"csv on the side file", {"--wav", "r.wav", "--csv", "r.wav.json"}, "the CSV file and the WAV's side file"},
    {"two outputs on one FIFO", {"--wav", "fifo", "--csv", "./fifo"}, "are one file"},
    {"a link to the patch", {"--wav", "@LINK_TO_PATCH@"}, "would overwrite the patch file"},
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class OutputRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(OutputRefusals, ComeBeforeAnythingIsWritten) {
  const Refusal& c = GetParam();
  Scene scene;
  fs::create_symlink("p.json", scene.folder.path("link.json"));
  ASSERT_EQ(mkfifo(scene.folder.path("fifo").c_str(), 0600), 0);
  std::vector<std::string> args = c.args;
  for (auto& a : args)
    if (a == "@LINK_TO_PATCH@") a = "link.json";
  const std::string before = scene.contents();
  const auto run = scene.render(args);
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_NE(run.err.find(c.fragment), std::string::npos) << run.err;
  EXPECT_TRUE(scene.contents() == before) << "the scratch folder changed: " << cli_test::filesIn(scene.folder.path()).size()
                                          << " entries";
  EXPECT_TRUE(fs::is_symlink(scene.folder.path("link.json")));
}

INSTANTIATE_TEST_SUITE_P(Table, OutputRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return cli_test::caseName(info.param.name); });

// A character device of the test's own, a terminal's far end, in raw mode:
// written through, it passes on the file's bytes as they are. (A device the
// system shares, such as /dev/null, is no place to find out whether a
// render replaces it.)
TEST(OutputPlaces, ACharacterDeviceGetsTheWholeFileAndStays) {
  Scene scene;
  ASSERT_EQ(scene.render({"--csv", "plain.csv"}).code, 0);
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string device = ptsname(terminal);
  const int far_end = open(device.c_str(), O_RDWR | O_NOCTTY);  // held open: the terminal stays up between writers
  ASSERT_GE(far_end, 0);
  termios raw{};
  tcgetattr(far_end, &raw);
  cfmakeraw(&raw);
  tcsetattr(far_end, TCSANOW, &raw);
  const size_t expected = cli_test::readText(scene.folder.path("plain.csv")).size();
  std::string received;
  std::thread reader([&] {
    char chunk[4096];
    while (received.size() < expected) {
      const ssize_t n = read(terminal, chunk, sizeof chunk);
      if (n <= 0) break;
      received.append(chunk, static_cast<size_t>(n));
    }
  });
  const auto run = scene.render({"--csv", device, "--audio", "a.wav"});
  if (run.code != 0) {  // the reader waits for bytes that will not come
    close(far_end);
    close(terminal);
  }
  reader.join();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(received.size(), expected);
  EXPECT_TRUE(received == cli_test::readText(scene.folder.path("plain.csv")));
  struct stat st {};
  ASSERT_EQ(lstat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << device << " is no longer a character device";
  EXPECT_FALSE(cli_test::exists(scene.folder.path("own.csv")));
  EXPECT_TRUE(cli_test::exists(scene.folder.path("a.wav")));
  close(far_end);
  close(terminal);
}

TEST(OutputPlaces, AFifoGetsTheWholeFileAndStaysAFifo) {
  Scene scene;
  ASSERT_EQ(scene.render({"--csv", "plain.csv"}).code, 0);
  const std::string fifo = scene.folder.path("pipe.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open as a writer until the render has ended, so that the reader
  // reaches the end whether or not the render wrote through the FIFO.
  const int held = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  std::string received;
  std::thread reader([&] { received = cli_test::readText(fifo); });
  const auto run = scene.render({"--csv", "pipe.csv", "--wav", "pipe.wav"});
  close(held);
  reader.join();
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string plain = cli_test::readText(scene.folder.path("plain.csv"));
  EXPECT_EQ(received.size(), plain.size());
  EXPECT_EQ(received, plain);
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(OutputPlaces, ALinksTargetIsWrittenAndTheLinkStays) {
  Scene scene;
  fs::create_directories(scene.folder.path("real"));
  cli_test::writeText(scene.folder.path("real/out.csv"), "older");
  fs::create_symlink("real/out.csv", scene.folder.path("link.csv"));
  fs::create_symlink("real/out.wav", scene.folder.path("link.wav"));
  cli_test::writeText(scene.folder.path("real/out.wav"), "older");
  const auto run = scene.render({"--csv", "link.csv", "--wav", "link.wav"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(scene.folder.path("link.csv")));
  EXPECT_TRUE(fs::is_symlink(scene.folder.path("link.wav")));
  EXPECT_EQ(cli_test::readText(scene.folder.path("real/out.csv")).rfind("sample,seconds,x.Signal In,x.Out\n", 0), 0u);
  EXPECT_EQ(cli_test::readWav(scene.folder.path("real/out.wav")).samples.size(), 2u);
  // The side file is named after the WAV as given, where plot looks for it.
  EXPECT_TRUE(cli_test::exists(scene.folder.path("link.wav.json")));
}

TEST(OutputPlaces, TheSampleFileAPinNamesIsNoOutput) {
  Scene scene;
  fs::copy_file(PLUGIN_SAMPLE_PLAYER, scene.folder.path("player.sem"));
  cli_test::writeText(scene.folder.path("p.json"), R"({"length": 100, "plugins": {"s": "player.sem"},
      "instances": {"p": {"plugin": "s", "pins": {"Wave File in": "in.wav"}}}, "record": ["p.Output L"]})");
  const std::string before = scene.contents();
  const auto run = scene.render({"--audio", "in.wav"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("in.wav: the audio file would overwrite the file named at /instances/p/pins/Wave File in"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(scene.contents() == before);
}

TEST(OutputPlaces, ALinkToNothingIsRefused) {
  Scene scene;
  fs::create_symlink("missing/out.csv", scene.folder.path("dangling.csv"));
  const auto run = scene.render({"--csv", "dangling.csv"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("dangling.csv: is a symbolic link to missing/out.csv, which does not exist"), std::string::npos)
      << run.err;
  EXPECT_FALSE(cli_test::exists(scene.folder.path("missing")));
  EXPECT_FALSE(cli_test::exists(scene.folder.path("p.wav")));
}

}  // namespace
