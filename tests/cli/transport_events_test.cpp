// The transport a patch moves: tempo 0, jumps of the song position (before
// zero too), loops, a stopped transport started elsewhere, a time signature
// a host leaves empty and a host that answers no time information, each
// rendered through the transport reporter and read off its outputs, which
// follow the host's record as that module is described to.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"

namespace {

using fixtures::TempFolder;

// At 1000 Hz and 120 BPM a quarter note lasts 500 samples.
constexpr int kRate = 1000;
constexpr int kLength = 1000;
const char* kOutputs[] = {"Play Status", "Tempo/BPM", "BAR", "BEAT", "Beat: Fraction", "Time(s)"};

struct Expect {
  int sample;
  const char* output;
  double value;  // on the host's scale, as recorded
};

struct TransportCase {
  const char* name;
  const char* transport;  // the patch's "transport"
  const char* events;     // the patch's "events"
  const char* pins;       // the reporter's pins
  std::vector<Expect> expect;
};

// Time(s) reads the song position: 1 V (0.1) per second.
double seconds(double position) { return position * 0.1 / kRate; }

const TransportCase kCases[] = {
    {"tempo 0 reads as 120 BPM",
     R"({"tempo": 90, "playing": true})", R"([{"at": 500, "transport": {"tempo": 0}}])", R"({})",
     {{499, "Tempo/BPM", 9.0}, {500, "Tempo/BPM", 12.0}, {999, "Tempo/BPM", 12.0},
      // Quarter note 0.75 at 500 (90 BPM): the beat stands still at 0 BPM while
      // its fraction slides as at 120 BPM within each call, a beat in 500
      // samples. The event ends a block at 500, so calls start at 500, 564, ...
      {999, "BEAT", 0.1}, {564, "Beat: Fraction", 0.1 * 0.75}, {627, "Beat: Fraction", 0.1 * (0.75 + 63 / 500.0)},
      {628, "Beat: Fraction", 0.1 * 0.75}}},
    {"4/4, offset -1, position 0, in bars", R"({"playing": false, "position": 0})", "[]",
     R"({"Bar Start Offset": -1, "Beat Output Mode": "Bar"})", {{0, "BAR", 0.0}, {999, "BAR", 0.0}, {0, "BEAT", 0.1}}},
    {"4/4, offset -1, position 0, in the track", R"({"playing": false, "position": 0})", "[]",
     R"({"Bar Start Offset": -1, "Beat Output Mode": "Track"})", {{0, "BAR", 0.0}, {0, "BEAT", -0.3}}},
    {"6/8 at quarter note 1.5", R"({"time_signature": "6/8", "quarter_notes": 1.5})", "[]",
     R"({"Beat Output Mode": "Bar"})", {{0, "BEAT", 0.4}, {0, "BAR", 0.1}}},
    {"just below a whole beat", R"({"quarter_notes": 2.75})", "[]", R"({})",
     {{0, "BEAT", 0.3}, {0, "Beat: Fraction", 0.075}, {999, "Beat: Fraction", 0.075}}},
    {"a negative position", R"({"position": "-250ms"})", "[]", R"({})",
     {{0, "BEAT", 0.0}, {0, "BAR", 0.0}, {0, "Beat: Fraction", 0.05}, {0, "Time(s)", seconds(-250)}, {999, "Time(s)", seconds(-250)}}},
    {"stopped elsewhere", R"({"playing": false, "position": "2s"})", "[]", R"({})",
     {{0, "Play Status", 0.0}, {999, "Play Status", 0.0}, {0, "Time(s)", seconds(2000)}, {999, "Time(s)", seconds(2000)},
      {0, "Beat: Fraction", 0.0}, {63, "Beat: Fraction", 0.0}}},
    {"a jump while playing", R"({"playing": true})", R"([{"at": 300, "transport": {"position": "5s"}}])", R"({})",
     {{299, "Time(s)", seconds(299)}, {300, "Time(s)", seconds(5000)}, {301, "Time(s)", seconds(5001)},
      {299, "BAR", 0.1}, {300, "BAR", 0.3}, {300, "BEAT", 1.1}, {300, "Play Status", 1.0}}},
    {"stopped, then started elsewhere", R"({"playing": true})",
     R"([{"at": 300, "transport": {"playing": false}}, {"at": 400, "transport": {"playing": true, "position": "1s"}}])", R"({})",
     {{299, "Play Status", 1.0}, {300, "Play Status", 0.0}, {399, "Play Status", 0.0}, {400, "Play Status", 1.0},
      {299, "Time(s)", seconds(299)}, {300, "Time(s)", seconds(300)}, {399, "Time(s)", seconds(300)},
      {400, "Time(s)", seconds(1000)}, {450, "Time(s)", seconds(1050)}, {400, "BEAT", 0.3}}},
    {"numerator and denominator 0 count as 4", R"({"time_signature": [0, 0], "position": 0})", "[]",
     R"({"Bar Start Offset": -1, "Beat Output Mode": "Bar"})", {{0, "BAR", 0.0}, {0, "BEAT", 0.1}}},
    {"no time information for a while", R"({"playing": true})",
     R"([{"at": 300, "transport": {"available": false}}, {"at": 600, "transport": {"available": true, "position": 0}}])", R"({})",
     // Without a record Time(s) goes on from its own last position.
     {{299, "Time(s)", seconds(299)}, {450, "Time(s)", seconds(450)}, {599, "Time(s)", seconds(599)},
      {600, "Time(s)", seconds(0)}, {600, "Play Status", 1.0}}},
};

void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.name; }

std::map<std::string, std::vector<float>> renderReporter(TempFolder& folder, const std::string& transport,
                                                         const std::string& events, const std::string& pins) {
  std::string record;
  for (const char* o : kOutputs) record += std::string(record.empty() ? "" : ", ") + "\"l." + o + "\"";
  cli_test::writeText(folder.path("p.json"),
                      std::string(R"({"sample_rate": 1000, "block_size": 64, "length": 1000, "plugins": {"s": ")") +
                          PLUGIN_SONG_LOCATOR + R"("}, "instances": {"l": {"plugin": "s", "pins": )" + pins +
                          R"(}}, "transport": )" + transport + R"(, "events": )" + events + R"(, "record": [)" + record +
                          R"(], "output": {"wav": "o.wav"}})");
  const auto run = cli_test::runCli({"render", "-q", folder.path("p.json")});
  EXPECT_EQ(run.code, 0) << run.err;
  std::map<std::string, std::vector<float>> out;
  if (run.code != 0) return out;
  const auto wav = cli_test::readWav(folder.path("o.wav"));
  for (size_t c = 0; c < std::size(kOutputs) && c < wav.samples.size(); ++c) out[kOutputs[c]] = wav.samples[c];
  return out;
}

class TransportEvents : public ::testing::TestWithParam<TransportCase> {};

TEST_P(TransportEvents, TheReporterFollowsTheRecord) {
  const TransportCase& c = GetParam();
  TempFolder folder;
  auto out = renderReporter(folder, c.transport, c.events, c.pins);
  ASSERT_EQ(out.size(), std::size(kOutputs));
  for (const Expect& e : c.expect) {
    const auto& channel = out.at(e.output);
    ASSERT_EQ(channel.size(), static_cast<size_t>(kLength));
    EXPECT_FLOAT_EQ(channel[static_cast<size_t>(e.sample)], static_cast<float>(e.value))
        << e.output << " at sample " << e.sample;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TransportEvents, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return cli_test::caseName(info.param.name); });

// A loop from 0.2 s to 0.7 s: the position runs to 699, then starts again at
// 200, at the sample (not at a block's start: 700 is no multiple of 64).
TEST(TransportLoop, JumpsBackAtTheSampleTheEndIsReached) {
  TempFolder folder;
  auto out = renderReporter(folder, R"({"playing": true, "loop": {"start": "0.2s", "end": 700}})", "[]", "{}");
  ASSERT_EQ(out.size(), std::size(kOutputs));
  const auto& time = out.at("Time(s)");
  ASSERT_EQ(time.size(), static_cast<size_t>(kLength));
  int checked = 0;
  for (int c = 0; c < kLength; ++c) {
    const double position = c < 700 ? c : 200 + (c - 700) % 500;
    ASSERT_FLOAT_EQ(time[static_cast<size_t>(c)], static_cast<float>(seconds(position))) << "sample " << c;
    ++checked;
  }
  EXPECT_EQ(checked, kLength);
  // Quarter note 1 starts at position 500; the jump takes the beat back to 0.
  EXPECT_FLOAT_EQ(out.at("BEAT")[699], 0.2f);
  EXPECT_FLOAT_EQ(out.at("BEAT")[700], 0.1f);
  EXPECT_FLOAT_EQ(out.at("Beat: Fraction")[700], 0.1f * 0.4f);

  // Ended by an event, the loop lets the position run on.
  out = renderReporter(folder, R"({"playing": true, "loop": {"start": 200, "end": 700}})",
                       R"([{"at": 650, "transport": {"loop": false}}])", "{}");
  ASSERT_EQ(out.size(), std::size(kOutputs));
  EXPECT_FLOAT_EQ(out.at("Time(s)")[999], static_cast<float>(seconds(999)));
  // A loop whose end lies behind the position never jumps.
  out = renderReporter(folder, R"({"playing": true, "position": 800, "loop": {"start": 0, "end": 700}})", "[]", "{}");
  ASSERT_EQ(out.size(), std::size(kOutputs));
  EXPECT_FLOAT_EQ(out.at("Time(s)")[999], static_cast<float>(seconds(1799)));
}

TEST(TransportSettings, WrongOnesNameTheirPlace) {
  struct Bad {
    const char* transport;
    const char* fragment;
  };
  for (const Bad& b : {Bad{R"({"tempo": -1})", "/transport/tempo: must be from 0 to 10000"},
                       Bad{R"({"position": "1.5"})", "/transport/position: must be a song position"},
                       Bad{R"({"position": 0, "quarter_notes": 1})", "/transport/quarter_notes: give the position either"},
                       Bad{R"({"loop": {"start": 10, "end": 10}})", "/transport/loop/end: the loop must end after its start"},
                       Bad{R"({"loop": true})", "/transport/loop: must be {\"start\""},
                       Bad{R"({"time_signature": "3/5"})", "/transport/time_signature: the denominator must be"}}) {
    TempFolder folder;
    cli_test::writeText(folder.path("p.json"), std::string(R"({"length": 64, "plugins": {"s": ")") + PLUGIN_SONG_LOCATOR +
                                                   R"("}, "instances": {"l": {"plugin": "s"}}, "transport": )" +
                                                   b.transport + R"(, "record": ["l.BAR"], "output": {"wav": "o.wav"}})");
    const auto run = cli_test::runCli({"render", "-q", folder.path("p.json")});
    EXPECT_EQ(run.code, 1) << b.transport;
    EXPECT_NE(run.err.find(b.fragment), std::string::npos) << run.err;
  }
}

}  // namespace
