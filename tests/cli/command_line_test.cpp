// The command line: exit codes, list, plot, and the program itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

namespace {

using fixtures::TempFolder;
using ::testing::MatchesRegex;

// Three recorded pins, which the plot cases rely on as three panels. The output path is relative,
// and the tests expect good.wav beside the patch file.
constexpr const char* kGoodPatch = R"({"length": 2000, "block_size": 100, "plugins": {"d": "@DELAY@"},
    "instances": {"x": {"plugin": "d", "pins": {"Active": "ON",
        "Signal In": {"stream": "sine", "frequency": 100, "amplitude": 5}}}},
    "record": ["x.Signal In", "x.Out", "x.Active"], "output": {"wav": "good.wav"}})";

// One command line with the exit code and a piece of text it must produce.
struct ExitCase {
  const char* name;
  std::vector<std::string> args;  // "@DIR@" is the scratch folder
  int code;
  const char* fragment;  // in standard output or error
};

const ExitCase kExitCases[] = {
    {"no command", {}, 2, "A subcommand is required"},
    {"unknown command", {"frobnicate"}, 2, "unknown command \"frobnicate\" (commands: list, render, plot, compare)"},
    {"help", {"--help"}, 0, "render"},
    {"render without patch", {"render"}, 2, "patch is required"},
    {"render good patch", {"render", "@DIR@/good.json"}, 0, "x.Out"},
    {"render missing patch", {"render", "@DIR@/none.json"}, 1, "none.json: cannot open the patch file"},
    {"render bad patch", {"render", "@DIR@/bad.json"}, 1, "bad.json: /instances/x/plugin: unknown plug-in"},
    {"list a plug-in", {"list", PLUGIN_UNIT_DELAY}, 0, "One_Tick_Z-1_ZT2003"},
    {"list a missing file", {"list", "@DIR@/none.sem"}, 1, "none.sem: no such file"},
    {"list a file that is no plug-in", {"list", "@DIR@/good.json"}, 1, "not a plug-in file"},
    {"plot a missing file", {"plot", "@DIR@/none.wav"}, 1, "none.wav: cannot read"},
    {"plot too low for its panels", {"plot", "@DIR@/made.wav", "--height", "150"}, 1,
     "the height must be 260 to 20000 pixels for 3 panel(s)"},
    {"plot over the WAV file it draws", {"plot", "@DIR@/made.wav", "-o", "@DIR@/./made.wav"}, 1,
     "the picture would overwrite the WAV file"},
    {"version", {"--version"}, 0, "plughost "},
    {"compare a file with itself", {"compare", "@DIR@/made.wav", "@DIR@/made.wav"}, 0, "match within the tolerance"},
    {"plot an unknown channel", {"plot", "@DIR@/made.wav", "--channels", "x.Nope"}, 1, "no channel \"x.Nope\""},
};

// GoogleTest finds this overload by its name and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitCodes : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodes, TellSuccessFailureAndUsage) {
  const ExitCase& c = GetParam();
  TempFolder folder;
  cli_test::writeText(folder.path("good.json"), cli_test::withPlugins(kGoodPatch));
  cli_test::writeText(folder.path("bad.json"), cli_test::withPlugins(R"({"length": 64, "plugins": {"d": "@DELAY@"},
      "instances": {"x": {"plugin": "e"}}, "record": ["x.Out"]})"));
  ASSERT_EQ(cli_test::runCli({"render", "-q", folder.path("good.json"), "--wav", folder.path("made.wav")}).code, 0);
  std::vector<std::string> args = c.args;
  // Only a leading @DIR@ is replaced, and 5 is its length: "@DIR@/none.wav" becomes the folder's
  // path followed by "/none.wav".
  for (auto& a : args)
    if (a.rfind("@DIR@", 0) == 0) a = folder.path() + a.substr(5);
  const auto run = cli_test::runCli(args);
  EXPECT_EQ(run.code, c.code) << c.name << "\n" << run.out << run.err;
  // Both streams are joined, so a case need not say where its text appears.
  EXPECT_NE((run.out + run.err).find(c.fragment), std::string::npos) << c.name << "\n" << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(Table, ExitCodes, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                           // Test names may hold only letters, digits and underscores. Cases whose
                           // names differ only in punctuation would end up with the same name.
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The first line holding the text, without its indent.
std::string lineWith(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  if (at == std::string::npos) return "";
  // On the first line rfind finds nothing and returns npos; adding 1 wraps it to 0, the start of
  // the text.
  const size_t start = text.rfind('\n', at) + 1;
  const size_t end = text.find('\n', at);
  // For a last line without a newline end is npos, and the length is then so large that substr
  // stops at the end of the text.
  return text.substr(text.find_first_not_of(' ', start), end - text.find_first_not_of(' ', start));
}

// MatchesRegex has to match the whole line, so these patterns also fix what follows the last
// column. The " +" parts leave the column widths free.
TEST(List, ShowsPinsAndGuiPins) {
  const auto run = cli_test::runCli({"list", PLUGIN_UNIT_DELAY, PLUGIN_GUI_PROBE});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("\"ZT_One_Tick\""), std::string::npos);
  EXPECT_THAT(lineWith(run.out, "\"Active\""), MatchesRegex("2 +\"Active\" +in +choice +\"0\" +\"OFF,ON\" +-"));
  EXPECT_THAT(lineWith(run.out, "\"Float In\""), MatchesRegex("0 +\"Float In\" +in +float"));
  EXPECT_THAT(lineWith(run.out, "\"Bool Out\""), MatchesRegex("1 +\"Bool Out\" +out +bool"));
}

bool haveGnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

// Compares just the eight signature bytes at the start of the file; the picture itself is not
// examined. A missing file reads as empty and gives false.
bool isPng(const std::string& path) { return cli_test::readText(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

TEST(Plot, DrawsARenderIntoAPng) {
  ASSERT_TRUE(haveGnuplot()) << "gnuplot is missing: scripts/install-deps.sh installs it";
  TempFolder folder;
  cli_test::writeText(folder.path("good.json"), cli_test::withPlugins(kGoodPatch));
  auto run = cli_test::runCli({"render", "-q", folder.path("good.json"), "--png", folder.path("render.png")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(isPng(folder.path("render.png")));
  // Zoomed in (one point per sample) and zoomed out (a range per column).
  run = cli_test::runCli({"plot", folder.path("good.wav"), "--to", "100", "--channels", "x.Out,0", "-o",
                          folder.path("zoom.png")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(isPng(folder.path("zoom.png")));
  run = cli_test::runCli({"plot", folder.path("good.wav"), "--width", "300"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(isPng(folder.path("good.png")));
}

// std::system returns a wait status, not the exit code itself. A command ended by a signal gives
// -1, which matches none of the expected codes.
int exitStatus(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the built program through the shell, unlike the in-process tests, so it also covers the
// step from the command line's result to the process's exit code.
TEST(Program, ExitCodesReachTheShell) {
  TempFolder folder;
  cli_test::writeText(folder.path("good.json"), cli_test::withPlugins(kGoodPatch));
  // The single quotes keep a path with spaces as one shell word.
  const std::string program = std::string("'") + PLUGHOST + "'";
  EXPECT_EQ(exitStatus(program + " render -q '" + folder.path("good.json") + "' 2>/dev/null"), 0);
  EXPECT_TRUE(cli_test::exists(folder.path("good.wav")));
  EXPECT_EQ(exitStatus(program + " render '" + folder.path("none.json") + "' 2>/dev/null"), 1);
  EXPECT_EQ(exitStatus(program + " render >/dev/null 2>&1"), 2);
}

}  // namespace
