/*
 * Defines the program's four commands with CLI11, parses the arguments and runs the command that
 * was chosen. Each add function ties options to the fields of an argument structure, which parsing
 * then fills in. Values that the parser cannot store in their final form, such as units and plot
 * times, are kept as text and moved into the command's options by runRender and runPlot just
 * before the run. Usage errors end in kExitUsage; otherwise the command's own result is returned.
 */
#include "command_line.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "compare_command.h"
#include "list_command.h"
#include "plot_command.h"
#include "render_command.h"

namespace cli {
namespace {

// Each command's arguments as CLI11 fills them in; the options hold
// references into these, so they stay where they were made until the run.
struct ListArguments {
  // Owned by the CLI::App; set by addListCommand and tested after parsing to see whether this
  // command was given.
  CLI::App* command = nullptr;
  std::vector<std::string> paths;
  bool about = false;
};

// The fields beside options are translated by runRender: the two flags are negative on the command
// line but positive in RenderOptions, and units is still text.
struct RenderArguments {
  CLI::App* command = nullptr;
  RenderOptions options;
  bool no_progress = false, quiet = false;
  std::string units = "volts";
};

struct PlotArguments {
  CLI::App* command = nullptr;
  PlotOptions options;
  // Left empty when the option is not given; runPlot then leaves the matching field of options
  // alone.
  std::string from, to;
  std::string units = "volts";
};

struct CompareArguments {
  CLI::App* command = nullptr;
  CompareOptions options;
};

// The structure must already exist and outlast the parse, since the options write straight into
// its fields.
void addListCommand(CLI::App& app, ListArguments& list) {
  list.command = app.add_subcommand("list", "describe plug-in files (both interfaces): name, identifier, pins");
  list.command->add_option("paths", list.paths, "plug-in files, or folders of .sem and .sep files")->required();
  list.command->add_flag("--about", list.about, "print each module's about text too");
}

void addRenderCommand(CLI::App& app, RenderArguments& render) {
  CLI::App* render_cmd = app.add_subcommand("render", "run a patch file and write the recorded pins to a WAV file");
  render.command = render_cmd;
  RenderOptions& options = render.options;
  render_cmd->add_option("patch", options.patch, "the patch file (JSON); - reads standard input")->required();
  render_cmd->add_option("--wav,-o", options.wav, "the WAV file to write (instead of the patch's output.wav); - is standard output");
  render_cmd->add_option("--csv", options.csv, "also write the recording as CSV (instead of the patch's output.csv)");
  render_cmd->add_option("--png", options.png, "also plot the recording into this PNG file");
  render_cmd->add_option("--audio", options.audio,
                         "also write an audio file to play: chosen sample pins, 10 V full scale; - is standard output");
  // Each option of a list takes one argument (split at commas), never the patch after it.
  render_cmd->add_option("--audio-pins", options.audio_pins, "recorded sample pins for --audio (default: the first)")
      ->delimiter(',')
      ->allow_extra_args(false);
  // Parsing refuses other values, so the user sees a usage error before any rendering starts. The
  // set has to agree with the cases of audioFormat. capture_default_str shows the value that
  // options.bits holds at this moment as the default in the help.
  render_cmd->add_option("--bits", options.bits, "--audio samples: 16 or 24 (PCM) or 32 (float)")
      ->check(CLI::IsMember({16, 24, 32}))
      ->capture_default_str();
  // The validator returns the text of the error, and CLI11 takes an empty string as acceptance, so
  // a malformed override stops at parsing. Each --set takes exactly one argument, which keeps a
  // patch name that follows it from being read as another override.
  render_cmd->add_option("--set", options.overrides.pins,
                         "INSTANCE.PIN=VALUE (or INSTANCE.gui:PIN=VALUE): a pin value in place of the patch's (repeatable)")
      ->allow_extra_args(false)
      ->check(CLI::Validator([](std::string& text) { return overrideSyntaxError(text); }, "INSTANCE.PIN=VALUE"));
  render_cmd->add_option("--rate", options.overrides.sample_rate, "sample rate in hertz, in place of the patch's");
  render_cmd->add_option("--block", options.overrides.block_size, "block size in samples, in place of the patch's");
  render_cmd->add_option("--length", options.overrides.length, "length: samples, or seconds (\"1.5\", \"1.5s\") or \"250ms\", in place of the patch's");
  render_cmd->add_flag("--strict", options.strict,
                       "warnings about the patch (a list value outside its list, a sample file missing or unreadable, "
                       "a file at another sample rate) are errors");
  // The words allowed here are the ones runRender hands to parseUnits, so a new word has to be
  // known there too.
  render_cmd->add_option("--units", render.units,
                         "summary, CSV and plot: volts and the pins' own units (BPM, s, ms), or the host's scale "
                         "(1.0 = 10 V) as the WAV holds")
      ->check(CLI::IsMember({"volts", "host"}))
      ->capture_default_str();
  render_cmd->add_flag("--no-progress", render.no_progress, "no progress bar");
  render_cmd->add_flag("--quiet,-q", render.quiet, "no summary table");
}

void addPlotCommand(CLI::App& app, PlotArguments& plot) {
  CLI::App* plot_cmd = app.add_subcommand("plot", "draw a render's channels against time into a PNG file");
  plot.command = plot_cmd;
  PlotOptions& options = plot.options;
  plot_cmd->add_option("wav", options.wav, "a WAV file written by render")->required();
  plot_cmd->add_option("--png,-o", options.png, "the PNG file (default: the WAV's name with .png)");
  // Both times go into text fields of PlotArguments rather than into options, so that runPlot can
  // tell a time that was given from one that was not.
  plot_cmd->add_option("--from", plot.from, "start time: samples, or seconds (\"1.5\", \"1.5s\") or \"250ms\"");
  plot_cmd->add_option("--to", plot.to, "end time: samples, or seconds (\"1.5\", \"1.5s\") or \"250ms\"");
  // The commas split one argument into several channels: "1,3" gives two entries, while a separate
  // word after it is not taken as a channel.
  plot_cmd->add_option("--channels", options.channels, "channels to show, by name or index (default: all)")
      ->delimiter(',')
      ->allow_extra_args(false);
  plot_cmd->add_option("--width", options.width, "width in pixels")->capture_default_str();
  plot_cmd->add_option("--height", options.height, "height in pixels (default: by the number of channels)");
  plot_cmd->add_option("--title", options.title, "title (default: the WAV's file name)");
  plot_cmd->add_option("--units", plot.units, "volts and the pins' own units, or the host's scale (1.0 = 10 V)")
      ->check(CLI::IsMember({"volts", "host"}))
      ->capture_default_str();
}

// All values go directly into CompareOptions, so this command needs no run function of its own to
// translate them.
void addCompareCommand(CLI::App& app, CompareArguments& compare) {
  compare.command = app.add_subcommand(
      "compare", "null test of two audio files per channel; exit 1 when they differ beyond the tolerance");
  compare.command->add_option("a", compare.options.a, "a WAV file")->required();
  compare.command->add_option("b", compare.options.b, "the WAV file to hold against it")->required();
  compare.command->add_option("--tolerance", compare.options.tolerance,
                              "the difference allowed: full-scale units (1.0 = 10 V), e.g. 1e-6, or dB, e.g. -120dB")
      ->capture_default_str();
}

// Answered before parsing, so that the message can list the commands.
bool isUnknownCommand(int argc, const char* const* argv, std::ostream& err) {
  // No arguments at all, or an option such as --help in first place, is left to CLI11. An empty
  // first argument is not an option and is reported as an unknown command.
  if (argc <= 1 || argv[1][0] == '-') return false;
  const std::string command = argv[1];
  // These names must match the subcommands added in runCommandLine: one that is missing here is
  // refused before the parser sees it.
  if (command == "list" || command == "render" || command == "plot" || command == "compare") return false;
  err << "plughost: unknown command \"" << command << "\" (commands: list, render, plot, compare)\n"
      << "Run with --help for more information.\n";
  return true;
}

int runRender(RenderArguments& render, std::ostream& out, std::ostream& err) {
  RenderOptions& options = render.options;
  // The bar needs a real terminal. Comparing addresses makes sure that err is the process's own
  // error stream, because isatty looks at the descriptor and knows nothing of a string stream
  // passed in by a caller.
  options.progress = !render.no_progress && &err == &std::cerr && isatty(STDERR_FILENO);
  options.summary = !render.quiet;
  // Dereferenced without a test because IsMember has let through only "volts" or "host", and the
  // default is one of them.
  options.units = *parseUnits(render.units);
  return renderCommand(options, out, err);
}

int runPlot(PlotArguments& plot, std::ostream& out, std::ostream& err) {
  PlotOptions& options = plot.options;
  // Assigned only when there is text, so that an omitted time keeps the default of PlotOptions.
  if (!plot.from.empty()) options.from = plot.from;
  if (!plot.to.empty()) options.to = plot.to;
  options.units = *parseUnits(plot.units);
  return plotCommand(options, out, err);
}

}  // namespace

int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"plughost: the stand-in host on the command line. Lists plug-in files, renders patch files "
               "(JSON, see host/cli/PATCH_FORMAT.md) to WAV, and plots renders."};
  // At least one and at most one command; the choice at the end of this function relies on it.
  app.require_subcommand(1, 1);
  // /path is a file on every system, never an option (under Wine as well).
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("plughost ") + PLUGHOST_VERSION);

  ListArguments list;
  RenderArguments render;
  PlotArguments plot;
  CompareArguments compare;
  addListCommand(app, list);
  addRenderCommand(app, render);
  addPlotCommand(app, plot);
  addCompareCommand(app, compare);

  if (isUnknownCommand(argc, argv, err)) return kExitUsage;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive as ParseError. exit prints them to out and answers 0,
    // while real errors go to err with one of CLI11's own codes, all of which become kExitUsage.
    const int code = app.exit(e, out, err);
    return code == 0 ? 0 : kExitUsage;
  }

  // An App converts to true once it has been parsed. Exactly one command has been given by now, so
  // when the first three are ruled out it must be plot.
  if (*list.command) return listCommand(list.paths, list.about, out, err);
  if (*render.command) return runRender(render, out, err);
  if (*compare.command) return compareCommand(compare.options, out, err);
  return runPlot(plot, out, err);
}

}  // namespace cli
