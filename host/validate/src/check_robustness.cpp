// 10. Robustness: every input fed NaN, infinities, huge values, denormals
// and -0.0 in turn, as one-off values and as a stream; list pins fed values
// outside their list; text and file pins fed a missing file, a folder, an
// empty file and an over-long path, and file pins the files they can play. Nothing may crash, hang or write outside
// its buffers (the rig's guard zones); the watchdog reports the rest.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "checks.h"
#include "stimulus_files.h"
#include "watchdog.h"

namespace validate {
namespace {

constexpr int32_t kBlock = 64;
// As 37 does not divide the block length, the values land at different places in their blocks:
// samples 3, 40, 77 and 114 are offsets 3, 40, 13 and 50.
constexpr uint32_t kSpacing = 37;  // samples between hostile values

// Returns names with values, the names being for reports. Doubles carry each kind, since a 32-bit
// integer fits one exactly. A datatype without a case gives an empty list, which the caller must
// handle.
std::vector<std::pair<std::string, double>> hostileValues(const host::PinInfo& pin, bool more) {
  std::vector<std::pair<std::string, double>> out;
  switch (pin.datatype) {
    case DT_FSAMPLE:
    case DT_FLOAT:
      for (const auto& [name, v] : hostileFloats(more)) out.emplace_back(name, v);
      break;
    case DT_CHOICE: {
      int32_t lo = 0, hi = 0;
      const auto items = host::parseChoiceList(pin.list_text);
      for (size_t i = 0; i < items.size(); ++i) {
        // The first item sets both ends, so a list that does not include 0 keeps its true range.
        // Items valued 2, 5 and 9 give 1 below, 10 above and 109 far above; an empty list counts
        // as 0 to 0.
        lo = i ? std::min(lo, items[i].value) : items[i].value;
        hi = i ? std::max(hi, items[i].value) : items[i].value;
      }
      out = {{"below the list", lo - 1}, {"above the list", hi + 1}, {"-32768", -32768},
             {"32767", 32767}, {"far above the list", hi + 100}};
      break;
    }
    case DT_WORD:
      out = {{"INT_MIN", static_cast<double>(INT32_MIN)}, {"INT_MAX", static_cast<double>(INT32_MAX)}, {"-1", -1}};
      break;
    case DT_BOOL: out = {{"on", 1}, {"off", 0}}; break;
    default: break;
  }
  return out;
}

// Owns a scratch folder for the length of the check: made by the constructor, deleted with its
// contents by the destructor. The process id in the name keeps validators that run at the same
// time apart. Pass it by reference, as a copy would delete the folder when it goes.
struct Folder {
  std::filesystem::path root;
  explicit Folder(const std::string& scratch) {
    root = scratch.empty() ? std::filesystem::temp_directory_path() / ("plugval-" + std::to_string(getpid()))
                           : std::filesystem::path(scratch) / ("robustness-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
  }
  ~Folder() {
    std::error_code ec;
    // The overload with an error code reports failure without throwing, which matters in a
    // destructor.
    std::filesystem::remove_all(root, ec);
  }
};

std::vector<std::pair<std::string, std::string>> hostileTexts(const host::PinInfo& pin, const Folder& folder,
                                                               bool more) {
  // A file pin's list text is its extension, so the names below look like files the pin would
  // take; "dat" stands in when there is none.
  const std::string ext = pin.has_list && !pin.list_text.empty() ? pin.list_text : "dat";
  const auto empty = folder.root / ("empty." + ext);
  // Opening the stream for writing creates the file, or cuts it to zero length if an earlier call
  // made it.
  std::ofstream(empty.string()).close();
  const auto dir = folder.root / ("folder." + ext);
  std::filesystem::create_directories(dir);
  // Only the string is built; nothing of that name is made on disk.
  std::string long_path = folder.root.string() + "/" + std::string(1200, 'x') + "." + ext;
  std::vector<std::pair<std::string, std::string>> out = {
      {"a missing file", (folder.root / ("missing." + ext)).string()},
      {"a folder", dir.string()},
      {"an empty file", empty.string()},
      {"an over-long path", long_path},
      {"a relative missing name", "no-such-file." + ext},
      {"an empty text", ""}};
  // Beside the hostile ones, files it can play.
  for (const auto& file : stimulusFilesFor(pin)) out.emplace_back(file.name, file.path);
  if (more) {
    // The inner block closes the stream, so the bytes are on file before a module opens it. The
    // formula gives the same bytes on every run: 7, 138, 13 and so on, with each byte value 16
    // times in 4096.
    const auto garbage = folder.root / ("garbage." + ext);
    {
      std::ofstream g(garbage.string(), std::ios::binary);
      for (int k = 0; k < 4096; ++k) g.put(static_cast<char>((k * 131 + 7) & 0xFF));
    }
    std::string deep = folder.root.string();
    for (int k = 0; k < 60; ++k) deep += "/d";
    out.insert(out.end(), {{"a file of garbage bytes", garbage.string()},
                           {"a name without an extension", (folder.root / "no-extension").string()},
                           {"a name with control characters", folder.root.string() + "/a\tb\nc." + ext},
                           {"a path 60 folders deep", deep + "/missing." + ext}});
  }
  return out;
}

// Changes a copy of the context's options, so that the guard zones are watched in each rig built
// here.
RigOptions watched(const CheckContext& context) {
  RigOptions o = context.rigOptions();
  o.watch_buffers = true;
  return o;
}

// Random settings; then every choice at its last item and every switch on;
// then at its first item and off.
Scenario settings(const std::vector<host::PinInfo>& pins, uint64_t seed, int variant) {
  Scenario s = randomScenario(pins, seed, 0, 0);
  if (variant == 1) {
    // Only the starting values are rewritten; pins of other types keep their random ones. c.pin is
    // used as a position in pins, so the list must be in index order.
    for (auto& c : s.initial) {
      const auto& pin = pins[c.pin];
      if (pin.datatype == DT_CHOICE && pin.has_list) c.value = host::parseChoiceList(pin.list_text).back().value;
      if (pin.datatype == DT_BOOL) c.value = 1;
    }
    s.name = "random settings, with every choice at its last item, every switch on";
  } else if (variant == 2) {
    s = extremeSettings(pins, s, false);
  }
  return s;
}

// What every hostile run of one input shares.
struct HostileRun {
  const CheckContext& context;
  const std::shared_ptr<host::PluginFile>& file;
  const Scenario& base;
  Findings& f;
};

// Each text before open and after it; returns the runs made.
int feedHostileTexts(const HostileRun& run, const host::PinInfo& info, const Folder& folder) {
  int runs = 0;
  for (const auto& [name, text] : hostileTexts(info, folder, run.context.plan.more_hostile_texts)) {
    for (bool before_open : {true, false}) {
      // A new rig for each text and each moment keeps what one file did to the module out of the
      // next run. Six texts make twelve runs.
      Rig rig(run.file, 44100.0f, kBlock, 1, run.f, watched(run.context));
      rig.patch().setFileFolder(folder.root.string());
      std::ostringstream where;
      where << run.base.name << ", \"" << info.label << "\" = " << name
            << (before_open ? " before open" : " after open");
      rig.setContext(where.str());
      noteProgress(where.str());
      rig.applyInitialAll(run.base);
      if (before_open) rig.at(0).setText(info.index, text);
      rig.open();
      if (!before_open) rig.at(0).setText(info.index, text, 10);
      rig.run(6 * kBlock);
      ++runs;
    }
  }
  return runs;
}

// One-off values, one after another.
void feedHostileValues(const HostileRun& run, const host::PinInfo& info,
                       const std::vector<std::pair<std::string, double>>& values) {
  // One rig takes all the values, so the module meets each one in the state the previous ones left
  // it in.
  Rig rig(run.file, 44100.0f, kBlock, 1, run.f, watched(run.context));
  std::ostringstream where;
  where << run.base.name << ", \"" << info.label << "\" set to hostile values";
  rig.setContext(where.str());
  rig.applyInitialAll(run.base);
  rig.open();
  uint32_t clock = 3;
  for (const auto& [name, v] : values) {
    rig.at(0).set(info.index, v, clock);
    clock += kSpacing;
  }
  // Runs on for three blocks' length past the last value, to show late effects. Five values leave
  // clock at 188, so the limit is 380 and six blocks run. The values must not be empty, or size()
  // - 1 below would wrap; checkRobustness sees to that.
  for (uint32_t t = 0; t < clock + 3 * kBlock; t += kBlock) {
    // Name the value in force, should the module die on it.
    const size_t k = t < 3 ? 0 : std::min<size_t>((t - 3) / kSpacing, values.size() - 1);
    // Sent before the block runs, so it is the last progress noted if the module dies in it. At t
    // = 128, (128 - 3) / 37 is 3, the fourth value, set at sample 114.
    noteProgress(where.str() + " (" + values[k].first + " near sample " + std::to_string(t) + ")");
    rig.runBlock(kBlock);
  }
}

void streamHostileFloats(const HostileRun& run, const host::PinInfo& info) {
  const bool more = run.context.plan.more_hostile_values;
  Rig rig(run.file, 44100.0f, kBlock, 1, run.f, watched(run.context));
  std::ostringstream where;
  where << run.base.name << ", \"" << info.label << "\" streaming "
        << (more ? "NaN, infinities, 1e30, denormals, -0.0, FLT_MAX, FLT_MIN and 1e10"
                 : "NaN, infinities, 1e30, denormals and -0.0")
        << " in turn, 3 samples each";
  rig.setContext(where.str());
  noteProgress(where.str());
  rig.applyInitialAll(run.base);
  // The rig calls this while it renders, so more is captured by value. Samples 0 to 2 get the
  // first value, 3 to 5 the second, and after the last it starts over.
  rig.at(0).stream(info.index, [more](uint32_t clock) {
    const auto& v = hostileFloats(more);
    return v[(clock / 3) % v.size()].second;
  });
  rig.open();
  rig.run(8 * kBlock);
}

}  // namespace

CheckResult checkRobustness(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  // Declared before the loop, so the files last through every run and go when the check returns.
  // Without options the scratch path is empty and the system's temporary folder is used.
  Folder folder(context.options ? context.options->scratch_folder : std::string());
  const std::vector<host::PinInfo> pins = pinsOf(file);
  int runs = 0;
  for (int variant = 0; variant < context.plan.robustness_settings; ++variant) {
    // The seed is derived from the context's seed and the variant, so a run can be repeated while
    // each variant draws its own settings.
    const Scenario base = settings(pins, derive(context.seed, "robustness", variant), variant);
    const HostileRun run{context, file, base, f};
    for (int32_t pin : inputPins(pins)) {
      const auto& info = pins[pin];
      if (info.datatype == DT_STRING) {
        runs += feedHostileTexts(run, info, folder);
        continue;
      }
      const auto values = hostileValues(info, context.plan.more_hostile_values);
      // A datatype the interfaces do not define has no values to try (the
      // load check fails it).
      if (values.empty()) {
        // Noted for the first variant only, as the other settings would repeat the same words.
        if (variant == 0) f.note("\"" + info.label + "\": datatype " + std::to_string(info.datatype) + " has no values to try");
        continue;
      }
      feedHostileValues(run, info, values);
      ++runs;
      // Only sample inputs carry a value per sample, so only they get the second, streaming run; a
      // float pin has the one-off values alone.
      if (info.datatype == DT_FSAMPLE) {
        streamHostileFloats(run, info);
        ++runs;
      }
    }
  }
  return f.result("robustness", std::to_string(runs) +
                                    " hostile renders without a crash, a hang or a write outside the buffers");
}

}  // namespace validate
