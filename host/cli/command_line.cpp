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

int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"plughost: the stand-in host on the command line. Lists plug-in files, renders patch files "
               "(JSON, see host/cli/PATCH_FORMAT.md) to WAV, and plots renders."};
  app.require_subcommand(1, 1);
  // /path is a file on every system, never an option (under Wine as well).
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("plughost ") + PLUGHOST_VERSION);

  std::vector<std::string> list_paths;
  bool about = false;
  CLI::App* list = app.add_subcommand("list", "describe plug-in files (both interfaces): name, identifier, pins");
  list->add_option("paths", list_paths, "plug-in files, or folders of .sem and .sep files")->required();
  list->add_flag("--about", about, "print each module's about text too");

  RenderOptions render;
  bool no_progress = false, quiet = false;
  CLI::App* render_cmd = app.add_subcommand("render", "run a patch file and write the recorded pins to a WAV file");
  render_cmd->add_option("patch", render.patch, "the patch file (JSON); - reads standard input")->required();
  render_cmd->add_option("--wav,-o", render.wav, "the WAV file to write (instead of the patch's output.wav); - is standard output");
  render_cmd->add_option("--csv", render.csv, "also write the recording as CSV (instead of the patch's output.csv)");
  render_cmd->add_option("--png", render.png, "also plot the recording into this PNG file");
  render_cmd->add_option("--audio", render.audio,
                         "also write an audio file to play: chosen sample pins, 10 V full scale; - is standard output");
  // Each option of a list takes one argument (split at commas), never the patch after it.
  render_cmd->add_option("--audio-pins", render.audio_pins, "recorded sample pins for --audio (default: the first)")
      ->delimiter(',')
      ->allow_extra_args(false);
  render_cmd->add_option("--bits", render.bits, "--audio samples: 16 or 24 (PCM) or 32 (float)")
      ->check(CLI::IsMember({16, 24, 32}))
      ->capture_default_str();
  render_cmd->add_option("--set", render.overrides.pins,
                         "INSTANCE.PIN=VALUE (or INSTANCE.gui:PIN=VALUE): a pin value in place of the patch's (repeatable)")
      ->allow_extra_args(false)
      ->check(CLI::Validator([](std::string& text) { return overrideSyntaxError(text); }, "INSTANCE.PIN=VALUE"));
  render_cmd->add_option("--rate", render.overrides.sample_rate, "sample rate in hertz, in place of the patch's");
  render_cmd->add_option("--block", render.overrides.block_size, "block size in samples, in place of the patch's");
  render_cmd->add_option("--length", render.overrides.length, "length: samples, or seconds (\"1.5\", \"1.5s\") or \"250ms\", in place of the patch's");
  render_cmd->add_flag("--strict", render.strict,
                       "warnings about the patch (a list value outside its list, a sample file missing or unreadable, "
                       "a file at another sample rate) are errors");
  std::string render_units = "volts";
  render_cmd->add_option("--units", render_units,
                         "summary, CSV and plot: volts and the pins' own units (BPM, s, ms), or the host's scale "
                         "(1.0 = 10 V) as the WAV holds")
      ->check(CLI::IsMember({"volts", "host"}))
      ->capture_default_str();
  render_cmd->add_flag("--no-progress", no_progress, "no progress bar");
  render_cmd->add_flag("--quiet,-q", quiet, "no summary table");

  PlotOptions plot;
  std::string from, to;
  CLI::App* plot_cmd = app.add_subcommand("plot", "draw a render's channels against time into a PNG file");
  plot_cmd->add_option("wav", plot.wav, "a WAV file written by render")->required();
  plot_cmd->add_option("--png,-o", plot.png, "the PNG file (default: the WAV's name with .png)");
  plot_cmd->add_option("--from", from, "start time: samples, or seconds (\"1.5\", \"1.5s\") or \"250ms\"");
  plot_cmd->add_option("--to", to, "end time: samples, or seconds (\"1.5\", \"1.5s\") or \"250ms\"");
  plot_cmd->add_option("--channels", plot.channels, "channels to show, by name or index (default: all)")
      ->delimiter(',')
      ->allow_extra_args(false);
  plot_cmd->add_option("--width", plot.width, "width in pixels")->capture_default_str();
  plot_cmd->add_option("--height", plot.height, "height in pixels (default: by the number of channels)");
  plot_cmd->add_option("--title", plot.title, "title (default: the WAV's file name)");
  std::string plot_units = "volts";
  plot_cmd->add_option("--units", plot_units, "volts and the pins' own units, or the host's scale (1.0 = 10 V)")
      ->check(CLI::IsMember({"volts", "host"}))
      ->capture_default_str();

  CompareOptions compare;
  CLI::App* compare_cmd = app.add_subcommand(
      "compare", "null test of two audio files per channel; exit 1 when they differ beyond the tolerance");
  compare_cmd->add_option("a", compare.a, "a WAV file")->required();
  compare_cmd->add_option("b", compare.b, "the WAV file to hold against it")->required();
  compare_cmd->add_option("--tolerance", compare.tolerance,
                          "the difference allowed: full-scale units (1.0 = 10 V), e.g. 1e-6, or dB, e.g. -120dB")
      ->capture_default_str();

  if (argc > 1 && argv[1][0] != '-') {
    const std::string command = argv[1];
    if (command != "list" && command != "render" && command != "plot" && command != "compare") {
      err << "plughost: unknown command \"" << command << "\" (commands: list, render, plot, compare)\n"
          << "Run with --help for more information.\n";
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? 0 : kExitUsage;
  }

  if (*list) return listCommand(list_paths, about, out, err);
  if (*render_cmd) {
    render.progress = !no_progress && &err == &std::cerr && isatty(STDERR_FILENO);
    render.summary = !quiet;
    render.units = *parseUnits(render_units);
    return renderCommand(render, out, err);
  }
  if (*compare_cmd) return compareCommand(compare, out, err);
  if (!from.empty()) plot.from = from;
  if (!to.empty()) plot.to = to;
  plot.units = *parseUnits(plot_units);
  return plotCommand(plot, out, err);
}

}  // namespace cli
