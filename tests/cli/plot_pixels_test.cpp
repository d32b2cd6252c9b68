// What a plot shows, read back pixel by pixel (gnuplot, which draws the
// plots, also decodes them): the trace of every sample, the first one
// included, and no name or label drawn over it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

namespace {

using fixtures::TempFolder;

// A panel's pixels of the trace's colour (#1f6fb4, and its blends with the
// white ground where the lines are smoothed), by row and column.
struct Trace {
  std::map<int, std::vector<int>> rows_by_column;  // column -> rows (0 at the top)
};

Trace traceOf(const std::string& png, const std::string& folder) {
  const std::string table = folder + "/pixels.txt";
  const std::string command = "gnuplot -e \"set table '" + table + "'; plot '" + png +
                              "' binary filetype=png with rgbimage\" 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(table);
  std::string line;
  int height = 0;
  std::vector<std::array<int, 2>> cells;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int x = 0, y = 0, r = 0, g = 0, b = 0;
    if (!(fields >> x >> y >> r >> g >> b)) continue;
    height = std::max(height, y + 1);
    if (b > 150 && b - r > 70 && g > r + 20 && g < b) cells.push_back({x, y});
  }
  Trace t;
  for (const auto& [x, y] : cells) t.rows_by_column[x].push_back(height - 1 - y);
  return t;
}

TEST(PlotPixels, EverySampleIsDrawnTheFirstOneAndThoseUnderTheName) {
  TempFolder folder;
  // One panel: an impulse at sample 0; the other: a ramp down from the top
  // left corner, where a panel's name stands.
  cli_test::writeText(folder.path("p.json"), cli_test::withPlugins(R"({"sample_rate": 1000, "length": 1000,
    "plugins": {"d": "@DELAY@"},
    "instances": {"a": {"plugin": "d", "pins": {"Signal In": {"stream": "samples", "values": [10, 0]}}}},
    "record": ["a.Signal In"]})"));
  cli_test::writeText(folder.path("r.json"), cli_test::withPlugins(R"({"sample_rate": 1000, "length": 1000,
    "plugins": {"d": "@DELAY@"},
    "instances": {"a": {"plugin": "d", "pins": {"Signal In": {"stream": "ramp", "from": 10, "to": 0}}}},
    "record": ["a.Signal In"]})"));
  for (const char* name : {"p", "r"}) {
    const std::string base = folder.path(name);
    const auto run = cli_test::runCli({"render", "-q", base + ".json", "--wav", base + ".wav", "--png", base + ".png"});
    ASSERT_EQ(run.code, 0) << run.err;
  }

  const Trace impulse = traceOf(folder.path("p.png"), folder.path(""));
  ASSERT_GT(impulse.rows_by_column.size(), 500u) << "the trace was not found";
  const int first = impulse.rows_by_column.begin()->first;
  int top = 1 << 30, baseline = 0;
  for (const auto& [x, rows] : impulse.rows_by_column)
    for (int y : rows) {
      top = std::min(top, y);
      baseline = std::max(baseline, y);
    }
  // The peak stands a panel's height above the zero line, within the first
  // few columns of the trace.
  int peak_column = -1;
  for (const auto& [x, rows] : impulse.rows_by_column)
    for (int y : rows)
      if (y <= top + 2 && peak_column < 0) peak_column = x;
  EXPECT_GT(baseline - top, 80) << "the impulse at sample 0 does not show";
  EXPECT_LE(peak_column - first, 6) << "the peak is not at the start of the trace";

  // The ramp is continuous: every column from its start to its end holds
  // some of it, so nothing covers any part.
  const Trace ramp = traceOf(folder.path("r.png"), folder.path(""));
  ASSERT_GT(ramp.rows_by_column.size(), 500u) << "the trace was not found";
  const int from = ramp.rows_by_column.begin()->first, to = ramp.rows_by_column.rbegin()->first;
  int missing = 0;
  for (int x = from; x <= to; ++x) missing += ramp.rows_by_column.count(x) == 0;
  EXPECT_EQ(missing, 0) << "of " << to - from + 1 << " columns";
  // Where it starts, it starts at its top, not below a label.
  int start_top = 1 << 30;
  for (int y : ramp.rows_by_column.begin()->second) start_top = std::min(start_top, y);
  int ramp_top = 1 << 30;
  for (const auto& [x, rows] : ramp.rows_by_column)
    for (int y : rows) ramp_top = std::min(ramp_top, y);
  EXPECT_LE(start_top - ramp_top, 2);
  EXPECT_LE(from - first, 3) << "the two traces start at the same sample";
}

}  // namespace
