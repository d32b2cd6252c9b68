/*
 * Hands a render over to the Windows build when the patch's plug-in files need it.
 * rendersInWindowsBuild makes the choice; renderInWindowsBuild restates the options as an argument
 * list, runs that build and passes a failing exit code on. A plot is drawn afterwards on this side
 * from the WAV left on disk, so the WAV's name has to be worked out here as well.
 */
#include "render_relay.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "output_file.h"
#include "output_place.h"
#include "plot_command.h"
#include "relay/windows_build.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

// 17 significant digits bring a double back unchanged when the text is parsed; the longest such
// text has 24 characters, so it fits.
std::string exactNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// The options as the Windows build takes them (the plot left out: that
// build draws none).
std::vector<std::string> renderArguments(const RenderOptions& o) {
  std::vector<std::string> a{"render"};
  auto option = [&a](const char* name, const std::string& value) {
    // An empty value means not given: the name is left out with it, and the patch's own output
    // name can still apply.
    if (value.empty()) return;
    a.push_back(name);
    a.push_back(value);
  };
  option("--wav", o.wav);
  option("--csv", o.csv);
  option("--audio", o.audio);
  option("--audio-pins", joined(o.audio_pins));
  option("--bits", std::to_string(o.bits));
  for (const auto& pin : o.overrides.pins) option("--set", pin);
  if (o.overrides.sample_rate) option("--rate", exactNumber(*o.overrides.sample_rate));
  if (o.overrides.block_size) option("--block", std::to_string(*o.overrides.block_size));
  if (o.overrides.length) option("--length", *o.overrides.length);
  option("--units", o.units == Units::Host ? "host" : "volts");
  if (o.strict) a.push_back("--strict");
  if (!o.progress) a.push_back("--no-progress");
  if (!o.summary) a.push_back("--quiet");
  // Ends the options, so that a patch whose name starts with a dash, or "-" itself, is taken as
  // the patch.
  a.push_back("--");
  a.push_back(o.patch);
  return a;
}

// Has to choose as outputNames in the render command does: the option, then the patch's output,
// then the patch file's stem. songs/lead.json gives lead.wav in the current folder.
std::string wavOf(const RenderOptions& options, const PatchPlan& plan) {
  std::string wav = options.wav.empty() ? plan.wav : options.wav;
  if (wav.empty()) wav = (options.patch == "-" ? std::string("stdin") : fs::path(options.patch).stem().string()) + ".wav";
  return wav;
}

}  // namespace

bool rendersInWindowsBuild(const PatchPlan& plan) {
  const PluginEntry* windows = nullptr;
  const PluginEntry* other = nullptr;
  // Each pointer ends on the last plug-in of its kind, so both being set means a mix; a plan with
  // no plug-ins gives false.
  for (const auto& plugin : plan.plugins) (relay::needsWindowsBuild(plugin.path) ? windows : other) = &plugin;
  if (windows && other)
    throw PatchError(plan.file, windows->place,
                     windows->path + " is a 32-bit Windows plug-in file and " + other->path +
                         " a Linux one: a patch renders in one process, which loads the files of one target "
                         "only; name the files of one target (dist/linux32 or dist/win32)");
  return windows != nullptr;
}

int renderInWindowsBuild(const RenderOptions& options, const PatchPlan& plan,
                         const std::optional<std::string>& patch_text, std::ostream& out, std::ostream& err) {
  const std::string wav = wavOf(options, plan);
  if (!options.png.empty() && placeOf(wav).kind != OutputPlace::Kind::File)
    throw std::runtime_error("--png with a patch of Windows plug-in files needs the WAV in a file (the plot is drawn "
                             "from it once the Windows build has rendered)");
  // What the Windows build leaves of its partial files when it is
  // interrupted, should it leave any, goes before this process ends.
  const std::string csv = options.csv.empty() ? plan.csv : options.csv;
  const std::vector<std::string> outputs{wav, wav + ".json", csv, options.audio};
  // Partial files found before the run may belong to another render to the same name, so they are
  // noted here and kept.
  std::vector<std::string> there_before;
  for (const auto& target : outputs)
    for (const auto& partial : partialsOf(target)) there_before.push_back(partial);
  auto remove_new_partials = [&] {
    for (const auto& target : outputs) {
      // Each target has its own try, so one that throws does not keep the rest from being cleared.
      try {
        for (const auto& partial : partialsOf(target))
          if (std::find(there_before.begin(), there_before.end(), partial) == there_before.end())
            std::remove(partial.c_str());
      } catch (const std::exception&) {
        // a target that is no place for a file now has no partial file either
      }
    }
  };
  // Text still buffered here would otherwise come out after what the other build prints.
  out.flush();
  err.flush();
  const int code = relay::runWindowsBuild(relay::kPlughost, renderArguments(options), patch_text, remove_new_partials);
  if (code != 0 || options.png.empty()) return code;
  PlotOptions plot;
  plot.wav = wav;
  plot.png = options.png;
  plot.title = fs::path(plan.file).filename().string();
  plot.units = options.units;
  std::ostringstream wrote;  // render names its outputs in the summary, not line by line
  return plotCommand(plot, wrote, err);
}

}  // namespace cli
