// The patch file's reader and the building of its patch: every bad patch
// is refused with the file, the place and what is wrong.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "fixtures/temp_folder.h"
#include "patch_builder.h"
#include "patch_file.h"

namespace {

using fixtures::TempFolder;

// Builds the patch in the text; the error message, or "" when it builds.
std::string errorOf(const std::string& text, std::string* file = nullptr) {
  // The folder object lives only for this call, so the path handed back through file is for
  // comparing with the message, not for opening afterwards.
  TempFolder folder;
  const std::string path = folder.path("patch.json");
  cli_test::writeText(path, cli_test::withPlugins(text));
  // Set ahead of the try block, because a refused patch returns from inside the catch.
  if (file) *file = path;
  try {
    // Reading and building share one try block, so a refusal from either step comes back the same
    // way and a table row need not say which step finds its fault. The built patch is dropped at
    // once; only whether it builds matters.
    cli::buildPatch(cli::readPatchFile(path));
  } catch (const cli::PatchError& e) {
    // Only PatchError becomes text. An exception of another type leaves this function and fails
    // the test that called it, so a bad patch cannot pass by failing in some unplanned way.
    return e.what();
  }
  return "";
}

// One row of the table: a patch with a fault and the words its refusal must contain. The members
// are plain pointers to string literals, which lets the whole table be constexpr.
struct BadPatch {
  // Also becomes the test's name once other characters are turned into underscores, so two rows
  // must still differ after that: "key twice" and "key-twice" would clash.
  const char* name;
  // The JSON as written here may hold the @DELAY@ and @GUI@ marks; errorOf passes it through
  // withPlugins before writing the file.
  const char* text;
  const char* expected;  // a fragment of the message
};

// A macro, not a constant, because the rows splice it between raw strings and only adjacent
// literals are joined by the compiler. It ends with a comma, so another key must follow it. Both
// plug-in names appear in the message expected by the "unknown plug-in" row, so renaming or adding
// one here changes that row too.
#define DELAY_PLUGIN R"("plugins": {"delay": "@DELAY@", "probe": "@GUI@"}, )"
// Everything a valid patch needs except the closing brace. A row adds its "connections" list and
// the brace, so the connection is the only thing left to refuse.
#define TWO_DELAYS DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay"}, "b": {"plugin": "delay"}}, "record": ["b.Out"], )"

// The numeric rows sit just past a limit: 1e400 does not fit a double, 1e39 fits a double but not
// a float, and -4e38 is beyond a float's range of about 3.4e38. An event at sample 64 of a
// 64-sample render is already too late, since the last sample is 63. Some rows also settle which
// fault is reported first: the event with "at" twice has no instance, pin or value either, yet the
// repeated key must be the one named.
constexpr BadPatch kBadPatches[] = {
    {"syntax", R"({"plugins": {"delay": "@DELAY@",}})", "line 1, column"},
    {"not an object", R"([1, 2])", "must be an object, not a list"},
    {"unknown top-level key",
     R"({)" DELAY_PLUGIN R"("lenght": 64, "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "/lenght: unknown key \"lenght\""},
    {"length missing", R"({)" DELAY_PLUGIN R"("instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "\"length\" is missing"},
    {"length not a time", R"({)" DELAY_PLUGIN R"("length": "2 minutes", "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "/length: must be a time"},
    {"length with a leading blank", R"({)" DELAY_PLUGIN R"("length": " 1s", "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "/length: must be a time"},
    {"length in hexadecimal", R"({)" DELAY_PLUGIN R"("length": "0x10", "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "/length: must be a time"},
    {"length in seconds as inf", R"({)" DELAY_PLUGIN R"("length": "infs", "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "/length: must be a time"},
    {"number past a double", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Signal In": 1e400}}}, "record": ["a.Out"]})",
     "/instances/a/pins/Signal In: the number is too large"},
    {"volts past a float", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Signal In": 1e39}}}, "record": ["a.Out"]})",
     "/instances/a/pins/Signal In: a.Signal In: 1e+39 is too large for a float"},
    {"stream level past a float", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Signal In": {"stream": "samples", "values": [0, -4e38]}}}}, "record": ["a.Out"]})",
     "/instances/a/pins/Signal In/values/1: is too large for a float"},
    {"a text no number stands for", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Signal In": "NaN V"}}}, "record": ["a.Out"]})",
     "a.Signal In is a sample input: give volts"},
    {"fractional sample rate", R"({)" DELAY_PLUGIN R"("sample_rate": 44100.5, "length": 64, "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "/sample_rate: must be a whole number"},
    {"block size zero", R"({)" DELAY_PLUGIN R"("block_size": 0, "length": 64, "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "/block_size: must be from 1 to 65536"},
    {"unknown plug-in", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "dely"}}, "record": ["a.Out"]})",
     "/instances/a/plugin: unknown plug-in \"dely\" (the patch's plug-ins: delay, probe)"},
    {"plug-in file missing", R"({"plugins": {"delay": "no_such.sem"}, "length": 64, "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "/plugins/delay: cannot load the plug-in: "},
    {"instance name with a dot", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a.b": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "/instances/a.b: an instance name cannot hold \".\""},
    {"unknown pin label", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Activ": 1}}}, "record": ["a.Out"]})",
     "/instances/a/pins/Activ: a (ZT_One_Tick) has no pin \"Activ\"; its pins: \"Signal In\", \"Out\", \"Active\""},
    {"occurrence past the repeats", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Active#1": 1}}}, "record": ["a.Out"]})",
     "occurrence 1 does not exist"},
    {"key twice", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Active": 1, "Active": 0}}}, "record": ["a.Out"]})",
     "/instances/a/pins/Active: the key \"Active\" appears twice"},
    {"key twice inside a list", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"], "events": [{"at": 1, "at": 2}]})",
     "/events/0/at: the key \"at\" appears twice"},
    {"unknown list item", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Active": "MAYBE"}}}, "record": ["a.Out"]})",
     "/instances/a/pins/Active: a.Active has no list item \"MAYBE\"; its items: \"OFF\", \"ON\""},
    {"value for an output", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Out": 1}}}, "record": ["a.Out"]})",
     "/instances/a/pins/Out: a.Out is an output; only inputs take values"},
    {"text for a sample input", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Signal In": "loud"}}}, "record": ["a.Out"]})",
     "a.Signal In is a sample input: give volts"},
    {"stream for a list pin", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Active": {"stream": "sine", "frequency": 1}}}}, "record": ["a.Out"]})",
     "a.Active is a choice pin; only sample inputs take streams"},
    {"unknown stream", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Signal In": {"stream": "noise"}}}}, "record": ["a.Out"]})",
     "/instances/a/pins/Signal In/stream: unknown stream \"noise\""},
    {"sine without frequency", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Signal In": {"stream": "sine"}}}}, "record": ["a.Out"]})",
     "/instances/a/pins/Signal In: \"frequency\" is missing"},
    {"stream file missing", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay", "pins": {"Signal In": {"stream": "wav", "file": "none.wav"}}}}, "record": ["a.Out"]})",
     "/instances/a/pins/Signal In: "},
    {"record unknown instance", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay"}}, "record": ["x.Out"]})",
     "/record/0: no instance \"x\" in the patch (instances: a)"},
    {"record not a pin", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay"}}, "record": ["Out"]})",
     "/record/0: \"Out\" does not name a pin"},
    {"record nothing", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay"}}, "record": []})",
     "/record: must be a list of at least one pin"},
    {"datatypes differ", R"({)" TWO_DELAYS R"("connections": [{"from": "a.Out", "to": "b.Active"}]})",
     "/connections/0: cannot connect a.Out (samples) to b.Active (choice): the datatypes differ"},
    {"connection from an input", R"({)" TWO_DELAYS R"("connections": [{"from": "a.Signal In", "to": "b.Signal In"}]})",
     "/connections/0/from: a.Signal In is an input"},
    {"connection to an output", R"({)" TWO_DELAYS R"("connections": [{"from": "a.Out", "to": "b.Out"}]})",
     "/connections/0/to: b.Out is an output"},
    {"input connected twice", R"({)" TWO_DELAYS R"("connections": [{"from": "a.Out", "to": "b.Signal In"}, {"from": {"instance": "a", "pin": "Out"}, "to": "b.Signal In#0"}]})",
     "/connections/1/to: the input b.Signal In is connected already (by /connections/0)"},
    {"cycle", R"({)" TWO_DELAYS R"("connections": [{"from": "a.Out", "to": "b.Signal In"}, {"from": "b.Out", "to": "a.Signal In"}]})",
     "the connections form a cycle the engine cannot order (a.Out -> b.Signal In, b.Out -> a.Signal In)"},
    {"instance feeding itself", R"({)" TWO_DELAYS R"("connections": [{"from": "b.Out", "to": "b.Signal In"}]})",
     "/connections/0: the connections form a cycle the engine cannot order (b.Out -> b.Signal In)"},
    {"connected input given a value", R"({"plugins": {"delay": "@DELAY@"}, "length": 64, "instances": {"a": {"plugin": "delay"}, "b": {"plugin": "delay", "pins": {"Signal In": 1}}}, "record": ["b.Out"], "connections": [{"from": "a.Out", "to": "b.Signal In"}]})",
     "/instances/b/pins/Signal In: b.Signal In is connected, so it takes its value from the connection"},
    {"event after the end", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"], "events": [{"at": 64, "instance": "a", "pin": "Active", "value": 1}]})",
     "/events/0/at: comes at or after the end of the render (sample 64)"},
    {"event on an unknown pin", R"({)" DELAY_PLUGIN R"("length": "10ms", "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"], "events": [{"at": "5ms", "instance": "a", "pin": "Aktiv", "value": 1}]})",
     "/events/0: a (ZT_One_Tick) has no pin \"Aktiv\""},
    {"event without value", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"], "events": [{"at": 3, "instance": "a", "pin": "Active"}]})",
     "/events/0: \"value\" is missing"},
    {"bad time signature", R"({)" DELAY_PLUGIN R"("length": 64, "transport": {"time_signature": "4/5"}, "instances": {"a": {"plugin": "delay"}}, "record": ["a.Out"]})",
     "/transport/time_signature: the denominator must be"},
    {"GUI pin the module lacks", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"a": {"plugin": "delay"}}, "record": ["a.gui:Float In"]})",
     "/record/0: a (ZT_One_Tick) has no GUI pin \"Float In\"; its GUI pins: none"},
    {"GUI pin named as a DSP pin", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"p": {"plugin": "probe"}}, "record": ["p.Bool Out"]})",
     "a GUI pin has that label: write \"gui:Bool Out\""},
    {"GUI output set", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"p": {"plugin": "probe", "gui": {"Bool Out": 1}}}, "record": ["p.gui:Bool Out"]})",
     "/instances/p/gui/Bool Out: p.gui:Bool Out is an output GUI pin"},
    {"GUI pin connected", R"({)" DELAY_PLUGIN R"("length": 64, "instances": {"p": {"plugin": "probe"}, "a": {"plugin": "delay"}}, "record": ["a.Out"], "connections": [{"from": "p.gui:Bool Out", "to": "a.Active"}]})",
     "/connections/0/from: GUI pins cannot be connected"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadPatch. Without it, a failure would show the parameter as raw bytes instead of the row's name.
void PrintTo(const BadPatch& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the base class but its name, which ties the TEST_P body to the table
// instantiated below and sets the parameter type.
class BadPatches : public ::testing::TestWithParam<BadPatch> {};

// Runs once for each row. The message has to pass three checks: it exists, it starts with the
// patch file's path, and it holds the row's fragment.
TEST_P(BadPatches, AreRefusedWithFileAndPlace) {
  const BadPatch& c = GetParam();
  std::string file;
  const std::string message = errorOf(c.text, &file);
  // Stops the test here, because on an empty message both checks below would fail as well and hide
  // the real news, that the patch was accepted.
  ASSERT_FALSE(message.empty()) << c.name << ": the patch was accepted";
  // With a start position of 0, rfind can match only at the very beginning, so the result is 0 or
  // npos. A path that turns up later in the message does not count.
  EXPECT_EQ(message.rfind(file + ": ", 0), 0u) << c.name << ": " << message;
  // The fragment may stand anywhere, because the file's path comes first and many rows quote only
  // part of the rest: "/length: must be a time" is found after the path and its colon.
  EXPECT_NE(message.find(c.expected), std::string::npos)
      << c.name << "\n  message:  " << message << "\n  expected: " << c.expected;
}

// Makes one separately named test from each row, so a failing patch shows up by itself and can be
// run alone with a filter. A new row needs no change here.
INSTANTIATE_TEST_SUITE_P(Table, BadPatches, ::testing::ValuesIn(kBadPatches),
                         [](const ::testing::TestParamInfo<BadPatch>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, so "instance name with a dot" becomes
                           // "instance_name_with_a_dot".
                           std::string name = info.param.name;
                           // Taken by reference, so the copy in name is edited in place. The cast
                           // to unsigned char matters because isalnum is undefined for a negative
                           // char.
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The counterpart of the table: a patch using many of the optional parts is read, the resulting
// plan is compared field by field, and at the end the same text must build as well.
TEST(PatchFile, ReadsEveryPartOfAGoodPatch) {
  TempFolder folder;
  const std::string path = folder.path("good.json");
  cli_test::writeText(path, cli_test::withPlugins(R"({
    // comments are allowed
    "sample_rate": 48000, "block_size": 32, "length": "0.5s",
    "transport": {"tempo": 90, "time_signature": [3, 4], "playing": true},
    "plugins": {"delay": "@DELAY@"},
    "instances": {"a": {"plugin": "delay", "pins": {"Active": "ON", "Signal In": {"stream": "ramp", "from": -10, "to": 10, "duration": "10ms"}}}},
    "record": ["a.Out", {"instance": "a", "pin": "Signal In", "occurrence": 0}],
    "events": [{"at": "250ms", "instance": "a", "pin": "Active", "value": 0},
               {"at": 100, "transport": {"playing": false}}],
    "output": {"wav": "out/good.wav", "csv": "good.csv"}
  })"));
  const auto plan = cli::readPatchFile(path);
  EXPECT_EQ(plan.sample_rate, 48000.0);
  EXPECT_EQ(plan.block_size, 32);
  // Times are turned into samples at the patch's own rate: 0.5 s at 48000 per second is 24000.
  EXPECT_EQ(plan.length, 24000u);
  EXPECT_EQ(*plan.transport.tempo, 90.0);
  EXPECT_EQ(plan.transport.time_signature->first, 3);
  EXPECT_TRUE(*plan.transport.playing);
  // The size checks are ASSERTs because the lines after them index into the vectors; going on with
  // a shorter one would read past its end.
  ASSERT_EQ(plan.instances.size(), 1u);
  ASSERT_EQ(plan.instances[0].pins.size(), 2u);
  // pins[1] is "Signal In", which follows "Active" in the patch. Its ramp of 10 ms is 480 samples
  // at 48000 per second.
  EXPECT_EQ(plan.instances[0].pins[1].stream->duration, 480u);
  ASSERT_EQ(plan.record.size(), 2u);
  // This entry was given as an object, yet its text is the same as the "a.Signal In" shorthand: an
  // occurrence of 0 adds no suffix.
  EXPECT_EQ(plan.record[1].text(), "a.Signal In");
  // Events come in time order.
  ASSERT_EQ(plan.events.size(), 2u);
  // The patch lists this event second. Its bare 100 counts samples, while the "250ms" listed first
  // is 12000 samples at 48000 per second, so sorting swaps the two.
  EXPECT_EQ(plan.events[0].at, 100u);
  EXPECT_EQ(plan.events[1].at, 12000u);
  // Paths start at the patch file's folder.
  EXPECT_EQ(plan.wav, folder.path() + "/out/good.wav");
  EXPECT_EQ(plan.csv, folder.path() + "/good.csv");
  // The text read back already holds the real plug-in path in place of @DELAY@, so it can be built
  // from another scratch folder. An empty result means that it was accepted.
  EXPECT_EQ(errorOf(cli_test::readText(path)), "");
}

TEST(PatchFile, RepeatedLabelsAreNamedByOccurrence) {
  // The 1 is the occurrence and the false after it is the GUI flag, the two members changed
  // further down.
  cli::PinRef ref{"player", "File Pos", 1, false, ""};
  // Occurrences count from 0, so #1 is the second pin with this label.
  EXPECT_EQ(ref.text(), "player.File Pos#1");
  ref.occurrence = 0;
  ref.gui = true;
  // The GUI mark goes between the dot and the label, the same spelling that the record lists in
  // the table use, and the suffix disappears once the occurrence is 0.
  EXPECT_EQ(ref.text(), "player.gui:File Pos");
}

}  // namespace
