// How recorded pins read: in volts and the pins' own units (BPM, bar, beat,
// s, ms) or on the host's scale, in the summary and the CSV; list pins with
// their item names, bool pins as false/true; WAV.json holds what plot needs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using fixtures::TempFolder;
using nlohmann::json;

// The sound is found relative to the demo patch. This must stay above kPatches, which splices the
// path into its "player" text: objects of one source file are initialised in the order they are
// defined.
const std::string kPluck = (fs::path(DEMO_PATCH).parent_path() / "audio/pluck.wav").string();

// 4410 samples (0.1 s) of each patch.
const std::map<std::string, std::string> kPatches = {
    {"transport", R"P({"length": 4410, "transport": {"tempo": 120, "time_signature": "4/4", "playing": true},
      "plugins": {"locator": ")P" PLUGIN_SONG_LOCATOR R"P("},
      "instances": {"loc": {"plugin": "locator"}},
      "events": [{"at": 2205, "transport": {"playing": false}}],
      "record": ["loc.Tempo/BPM", "loc.BAR", "loc.BEAT", "loc.Time(s)", "loc.Play Status"]})P"},
    {"player", R"P({"length": 4410,
      "plugins": {"spoolwright": ")P" PLUGIN_SAMPLE_PLAYER R"P("},
      "instances": {"player": {"plugin": "spoolwright", "pins": {"Wave File in": ")P" + kPluck + R"P(", "Gate": 10}}},
      "record": ["player.Play Length (ms)", "player.Gate"]})P"},
    {"lists", R"P({"length": 4410,
      "plugins": {"tally": ")P" PLUGIN_PULSE_COUNTER R"P(", "shaper": ")P" PLUGIN_CONTOUR_SHAPER R"P(",
                  "truthgate": ")P" PLUGIN_FLOAT_TO_BOOL R"P("},
      "instances": {
        "counter": {"plugin": "tally", "pins": {"Start": 5, "End": 7, "Active": "ON",
                    "Pulse/Osc In": {"stream": "square", "frequency": 441, "amplitude": 5}}},
        "shaper": {"plugin": "shaper"},
        "gate": {"plugin": "truthgate", "gui": {"Float In": 0}}},
      "connections": [{"from": "counter.Index:Count", "to": "shaper.Contour Type"}],
      "events": [{"at": 1000, "instance": "gate", "gui": "Float In", "value": 2}],
      "record": ["counter.Index:Count", "counter.Active", "gate.gui:Bool Out"]})P"},
};

// What one render left behind, read back from its four outputs. After a failed render just run is
// filled, so tests check run.code before they look up a pin.
struct Rendered {
  cli_test::Run run;
  std::map<std::string, std::vector<std::string>> rows;  // summary rows by pin: unit, min, max, rms, ...
  std::map<std::string, std::vector<double>> csv;        // columns by pin
  json info;                                             // WAV.json
  cli_test::Wav wav;
};

// The -1 asks the iterator for the text between matches instead of the matches. Two separators in
// a row give an empty cell, so "a,,c" becomes "a", "", "c" and later cells keep their column.
std::vector<std::string> split(const std::string& line, const std::regex& separator) {
  return {std::sregex_token_iterator(line.begin(), line.end(), separator, -1), std::sregex_token_iterator()};
}

// Renders one entry of kPatches inside folder and parses what comes out. The file names are fixed,
// so a second render in the same folder would overwrite the first.
Rendered render(const TempFolder& folder, const std::string& patch, const std::vector<std::string>& extra = {}) {
  cli_test::writeText(folder.path("p.json"), kPatches.at(patch));
  // No -q here: the summary on standard output is one of the things to be parsed.
  std::vector<std::string> args{"render", "--no-progress", folder.path("p.json"), "--wav", folder.path("p.wav"),
                                "--csv", folder.path("p.csv")};
  args.insert(args.end(), extra.begin(), extra.end());
  Rendered r;
  r.run = cli_test::runCli(args);
  // Nothing is parsed after a failure, as the files may not exist; the caller reports run.err.
  if (r.run.code != 0) return r;
  std::istringstream summary(r.run.out);
  // The pattern needs at least two blanks, so single blanks inside a cell survive: "4 Root" and
  // "player.Play Length (ms)" each stay one cell.
  const std::regex columns("  +");
  for (std::string line; std::getline(summary, line);) {
    auto cells = split(line, columns);
    // Lines with fewer cells, blank ones among them, are not rows of a pin.
    if (cells.size() < 7) continue;
    // The name is copied before the erase, which then moves the unit to index 0, the minimum to 1
    // and the maximum to 2, the places SummaryAndCsv reads.
    const std::string pin = cells[0];
    cells.erase(cells.begin());
    r.rows[pin] = cells;
  }
  std::istringstream csv(cli_test::readText(folder.path("p.csv")));
  std::string line;
  // The first line holds the column names. They become the keys of r.csv, so the order of the
  // columns does not matter to the tests.
  std::getline(csv, line);
  const std::vector<std::string> names = split(line, std::regex(","));
  while (std::getline(csv, line)) {
    const auto cells = split(line, std::regex(","));
    // std::stod throws on a cell that does not start with a number, so list and bool pins have to
    // appear in the CSV as numbers such as 5 or 1, not as item names.
    for (size_t c = 0; c < cells.size() && c < names.size(); ++c) r.csv[names[c]].push_back(std::stod(cells[c]));
  }
  // The JSON file takes the full name of the WAV file and adds .json, hence p.wav.json.
  r.info = json::parse(cli_test::readText(folder.path("p.wav.json")));
  r.wav = cli_test::readWav(folder.path("p.wav"));
  return r;
}

// One recorded pin under one --units setting. The summary's cells are compared as text, so their
// rounding counts, while the CSV's values are compared as numbers.
struct ReadingCase {
  const char* name;
  const char* patch;
  const char* units;  // --units
  const char* pin;
  const char* unit;   // the summary's unit column
  const char* min;    // as the summary prints them
  const char* max;
  double csv_first;   // the CSV's first and last rows
  double csv_last;
};

// 2205 / 44100 = 0.05 s, which the summary shows as 0.05; a tenth of that, 0.005, is the host
// scale's reading.
constexpr double kSongEnd = 2205.0 / 44100.0;  // the transport stops at 2205: song time holds

// The player computes its play length as it plays its first sample: 22049
// frames from start to end at the recorded speed.
const ReadingCase kReadings[] = {
    {"tempo in BPM", "transport", "volts", "loc.Tempo/BPM", "BPM", "120", "120", 120.0, 120.0},
    {"tempo on the host scale", "transport", "host", "loc.Tempo/BPM", "host", "12", "12", 12.0, 12.0},
    {"bar numbers", "transport", "volts", "loc.BAR", "bar", "1", "1", 1.0, 1.0},
    {"bar on the host scale", "transport", "host", "loc.BAR", "host", "0.1", "0.1", 0.1, 0.1},
    {"beat numbers", "transport", "volts", "loc.BEAT", "beat", "1", "1", 1.0, 1.0},
    {"song time in seconds", "transport", "volts", "loc.Time(s)", "s", "0", "0.05", 0.0, kSongEnd},
    {"song time on the host scale", "transport", "host", "loc.Time(s)", "host", "0", "0.005", 0.0, kSongEnd / 10},
    {"play status in volts", "transport", "volts", "loc.Play Status", "V", "0", "10", 10.0, 0.0},
    {"play length in milliseconds", "player", "volts", "player.Play Length (ms)", "ms", "499.977", "499.977",
     22049.0 / 44.1, 22049.0 / 44.1},
    {"play length on the host scale", "player", "host", "player.Play Length (ms)", "host", "49.9977", "49.9977",
     22049.0 / 441.0, 22049.0 / 441.0},
    {"an input in volts", "player", "volts", "player.Gate", "V", "10", "10", 10.0, 10.0},
    {"an input on the host scale", "player", "host", "player.Gate", "host", "1", "1", 1.0, 1.0},
    {"a list output named by the input it drives", "lists", "volts", "counter.Index:Count", "item", "4 Root",
     "6 Exp.Root", 5.0, 4.0},
    {"a list output on the host scale", "lists", "host", "counter.Index:Count", "item", "4 Root", "6 Exp.Root", 5.0,
     4.0},
    {"a list input named by its own items", "lists", "volts", "counter.Active", "item", "1 ON", "1 ON", 1.0, 1.0},
    {"a bool as false and true", "lists", "volts", "gate.gui:Bool Out", "bool", "false", "true", 0.0, 1.0},
};

// Carries the parameter type for TEST_P. The plain TESTs of the same name below do not derive from
// it, and the prefix "Cases/" keeps the two suites apart.
class PinReadings : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(PinReadings, SummaryAndCsv) {
  const ReadingCase& c = GetParam();
  TempFolder folder;
  const Rendered r = render(folder, c.patch, {"--units", c.units});
  ASSERT_EQ(r.run.code, 0) << c.name << ": " << r.run.err;
  // Checked before at(), which would throw on a missing pin; the message shows the whole summary
  // so that a changed layout can be seen.
  ASSERT_EQ(r.rows.count(c.pin), 1u) << c.name << ": no summary row in\n" << r.run.out;
  const auto& row = r.rows.at(c.pin);
  EXPECT_EQ(row[0], c.unit) << c.name;
  EXPECT_EQ(row[1], c.min) << c.name;
  EXPECT_EQ(row[2], c.max) << c.name;
  ASSERT_EQ(r.csv.count(c.pin), 1u) << c.name;
  const auto& column = r.csv.at(c.pin);
  // One row per sample. This also makes front() and back() valid.
  ASSERT_EQ(column.size(), 4410u) << c.name;
  // The tolerance is relative above 1 and absolute below it: about 0.05 for a play length of
  // 499.977 ms, but 0.0001 for a song time of 0.05 s.
  EXPECT_NEAR(column.front(), c.csv_first, 1e-4 * std::max(1.0, std::fabs(c.csv_first))) << c.name;
  // The last row is sample 4409, after the events of the patches. Song time has stopped at 0.05 by
  // then, and the bool has turned true because its input went from 0 to 2 at sample 1000.
  EXPECT_NEAR(column.back(), c.csv_last, 1e-4 * std::max(1.0, std::fabs(c.csv_last))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PinReadings, ::testing::ValuesIn(kReadings),
                         [](const auto& info) { return cli_test::caseName(info.param.name); });

TEST(PinReadings, VoltsAreTheDefaultAndTheWavStaysOnTheHostScale) {
  TempFolder folder;
  // No --units is passed, so the readings checked here are the defaults.
  const Rendered r = render(folder, "transport");
  ASSERT_EQ(r.run.code, 0) << r.run.err;
  EXPECT_EQ(r.rows.at("loc.Tempo/BPM")[0], "BPM");
  EXPECT_EQ(r.csv.at("loc.Tempo/BPM").front(), 120.0);
  // One channel for each entry of "record", in that order, so samples[0] is the tempo.
  ASSERT_EQ(r.wav.channels, 5);
  EXPECT_FLOAT_EQ(r.wav.samples[0].front(), 12.0f);  // tempo × 0.1, as the module wrote it
  EXPECT_FLOAT_EQ(r.info["channels"][0]["max"].get<double>(), 12.0);
}

TEST(PinReadings, WrongUnitsAreAUsageError) {
  TempFolder folder;
  cli_test::writeText(folder.path("p.json"), kPatches.at("transport"));
  // Exit code 2 marks a command line that cannot be understood; a patch that is refused gives 1 in
  // the other render tests.
  EXPECT_EQ(cli_test::runCli({"render", "-q", folder.path("p.json"), "--units", "millivolts"}).code, 2);
}

// What plot reads beside the WAV: each channel's readings and list items,
// and the events to mark.
TEST(RenderInfo, ReadingsItemsAndEvents) {
  TempFolder folder;
  const Rendered transport = render(folder, "transport");
  ASSERT_EQ(transport.run.code, 0) << transport.run.err;
  // Channels follow the order of "record": 0 is Tempo/BPM and 3 is Time(s).
  const json& tempo = transport.info["channels"][0];
  // The scale is the factor from the stored value to the reading: the WAV holds 12, and 12 × 10
  // gives 120 BPM. On the host scale the factor is 1.
  EXPECT_EQ(tempo["readings"]["volts"], (json{{"unit", "BPM"}, {"scale", 10.0}}));
  EXPECT_EQ(tempo["readings"]["host"], (json{{"unit", "host"}, {"scale", 1.0}}));
  // A pin without a list has an empty array, not a missing key.
  EXPECT_EQ(tempo["items"], json::array());
  EXPECT_EQ(transport.info["channels"][3]["readings"]["volts"]["unit"], "s");
  // The seconds follow from the sample: 2205 / 44100 = 0.05.
  EXPECT_EQ(transport.info["events"],
            (json::array({json{{"at", 2205}, {"seconds", 0.05}, {"what", "transport stops"}}})));

  // A folder of its own, because render would overwrite the first one's files.
  TempFolder other;
  const Rendered lists = render(other, "lists");
  ASSERT_EQ(lists.run.code, 0) << lists.run.err;
  const json& count = lists.info["channels"][0];
  EXPECT_EQ(count["datatype"], "choice");
  // A list pin has no unit in the JSON, though the summary prints "item" in its unit column.
  EXPECT_EQ(count["readings"]["volts"]["unit"], "");
  // The ten items are those of the shaper's Contour Type, the input that this output drives. The
  // size has to be asserted first, since indexing a const JSON array past its end is undefined.
  ASSERT_EQ(count["items"].size(), 10u);
  EXPECT_EQ(count["items"][6], (json{{"label", "Exp.Root"}, {"value", 6}}));
  EXPECT_EQ(lists.info["channels"][1]["items"],
            (json::array({json{{"label", "OFF"}, {"value", 0}}, json{{"label", "ON"}, {"value", 1}}})));
  EXPECT_EQ(lists.info["channels"][2]["items"], json::array());  // a GUI bool
  EXPECT_EQ(lists.info["events"][0]["at"], 1000);
  // For a GUI event the text names the pin as "record" does, followed by the new value.
  EXPECT_EQ(lists.info["events"][0]["what"], "gate.gui:Float In = 2");
}

// One plot command on a finished render, with the exit code and message it should give.
struct PlotCase {
  const char* name;
  const char* patch;
  std::vector<std::string> args;  // after plot WAV -o PNG
  int code;
  const char* message;  // on standard error
};

// Code 2 is for an option value that plot does not know, code 1 for one it understands but cannot
// meet. The transport patch records five pins, hence five panels, and 300 pixels is below the 380
// they need.
const PlotCase kPlots[] = {
    {"volts", "transport", {}, 0, ""},
    {"host scale", "transport", {"--units", "host"}, 0, ""},
    {"list and bool panels", "lists", {}, 0, ""},
    {"a part with an event", "lists", {"--from", "500", "--to", "2000"}, 0, ""},
    {"narrow, long names cut to fit", "player", {"--width", "200"}, 0, ""},
    {"unknown units", "transport", {"--units", "mV"}, 2, "--units"},
    {"too low for five panels", "transport", {"--height", "300"}, 1,
     "the height must be 380 to 20000 pixels for 5 panel(s)"},
};

class PlotReadings : public ::testing::TestWithParam<PlotCase> {};

TEST_P(PlotReadings, DrawsOrRefuses) {
  const PlotCase& c = GetParam();
  TempFolder folder;
  // Rendered with default units in each case, so a --units in the table reaches plot alone and
  // must be met from the readings in p.wav.json.
  const Rendered r = render(folder, c.patch);
  ASSERT_EQ(r.run.code, 0) << c.name << ": " << r.run.err;
  std::vector<std::string> args{"plot", folder.path("p.wav"), "-o", folder.path("p.png")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto plot = cli_test::runCli(args);
  EXPECT_EQ(plot.code, c.code) << c.name << ": " << plot.err;
  // An empty message is found at position 0 of whatever was printed, so this checks nothing
  // further for the cases that draw.
  EXPECT_NE(plot.err.find(c.message), std::string::npos) << c.name << ": " << plot.err;
  // Holds in both directions: a drawn plot leaves its PNG and a refused one leaves none.
  EXPECT_EQ(cli_test::exists(folder.path("p.png")), c.code == 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlotReadings, ::testing::ValuesIn(kPlots),
                         [](const auto& info) { return cli_test::caseName(info.param.name); });

}  // namespace
