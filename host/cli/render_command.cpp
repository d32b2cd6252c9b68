#include "render_command.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "audio_output.h"
#include "csv_writer.h"
#include "host/host_error.h"
#include "output_file.h"
#include "output_place.h"
#include "patch_builder.h"
#include "patch_file.h"
#include "plot_command.h"
#include "progress_bar.h"
#include "recorded_block.h"
#include "relay/windows_build.h"
#include "render_relay.h"
#include "render_info.h"
#include "summary_table.h"
#include "wav_file.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

// Thrown once the warnings are on err.
struct StrictRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The data chunk of a WAV file counts its bytes in 32 bits.
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 4096;

// A text pin's value may name a file the module reads (the player's sample).
std::string asPath(const PatchPlan& plan, const Json& value) {
  if (!value.is_string()) return "";
  const std::string text = value.get<std::string>();
  if (text.empty() || fs::path(text).is_absolute()) return text;
  return (fs::path(plan.folder) / text).string();
}

void addReads(const PatchPlan& plan, const PinSetting& setting, std::vector<NamedPath>& reads) {
  if (setting.stream && !setting.stream->file.empty())
    reads.push_back({"the stream file of " + setting.stream->place, setting.stream->file});
  const std::string path = asPath(plan, setting.value);
  if (!path.empty()) reads.push_back({"the file named at " + setting.place, path});
}

// Every file the render reads: the patch, the plug-ins, stream files, and
// whatever a text value names.
std::vector<NamedPath> filesThePatchReads(const PatchPlan& plan, const std::string& patch) {
  std::vector<NamedPath> reads;
  if (patch != "-") reads.push_back({"the patch file", patch});
  for (const auto& plugin : plan.plugins) reads.push_back({"the plug-in file of " + plugin.place, plugin.path});
  for (const auto& instance : plan.instances) {
    for (const auto& setting : instance.pins) addReads(plan, setting, reads);
    for (const auto& setting : instance.gui) addReads(plan, setting, reads);
  }
  for (const auto& event : plan.events)
    if (event.setting) addReads(plan, *event.setting, reads);
  return reads;
}

// The plan of the patch file, or of the patch on standard input (kept for
// the Windows build, which reads it again).
struct RenderInput {
  std::optional<std::string> standard_input;
  PatchPlan plan;
};

RenderInput readInput(const RenderOptions& options) {
  RenderInput input;
  if (options.patch == "-") input.standard_input = readStandardInput();
  input.plan = input.standard_input ? parsePatch(*input.standard_input, "<stdin>", ".", options.overrides)
                                    : readPatchFile(options.patch, options.overrides);
  return input;
}

// Where the render writes; an empty name is a file not written.
struct OutputNames {
  std::string wav;
  std::string info;  // the WAV's side file
  std::string csv;
};

// The names, checked apart from each other and from every file the render reads.
OutputNames outputNames(const RenderOptions& options, const PatchPlan& plan) {
  OutputNames names;
  names.wav = options.wav.empty() ? plan.wav : options.wav;
  if (names.wav.empty())
    names.wav = (options.patch == "-" ? std::string("stdin") : fs::path(options.patch).stem().string()) + ".wav";
  names.csv = options.csv.empty() ? plan.csv : options.csv;
  // A WAV on standard output, a FIFO or a device has no file to put the
  // channel names beside.
  if (placeOf(names.wav).kind == OutputPlace::Kind::File) names.info = names.wav + ".json";
  checkOutputsApart({{"the WAV file", names.wav}, {"the WAV's side file", names.info}, {"the CSV file", names.csv},
                     {"the plot", options.png}, {"the audio file", options.audio}},
                    filesThePatchReads(plan, options.patch));
  return names;
}

// At most one output on standard output, then the summary goes to err; and
// a recording a WAV file can hold.
std::ostream& checkOutputs(const RenderOptions& options, const OutputNames& names, const PatchPlan& plan,
                           std::ostream& out, std::ostream& err) {
  const int to_standard_output =
      (names.wav == "-") + (names.csv == "-") + (options.png == "-") + (options.audio == "-");
  if (to_standard_output > 1) throw std::runtime_error("only one output can go to standard output (\"-\")");
  const uint64_t bytes = plan.length * plan.record.size() * sizeof(float);
  if (bytes > kMaxWavDataBytes)
    throw PatchError(plan.file, "/length", "the recording would hold " + std::to_string(bytes) +
                                               " bytes, more than a WAV file can (4 GB): shorten it or record fewer pins");
  return to_standard_output ? err : out;
}

// The patch built, its warnings on err (errors with --strict).
BuiltPatch buildChecked(const RenderOptions& options, const PatchPlan& plan, std::ostream& err) {
  BuiltPatch built = buildPatch(plan);
  for (const auto& w : built.warnings)
    err << plan.file << ": " << (w.place.empty() ? "" : w.place + ": ") << (options.strict ? "error: " : "warning: ")
        << w.message << "\n";
  if (options.strict && !built.warnings.empty())
    throw StrictRefusal(std::to_string(built.warnings.size()) + " warning(s), which --strict makes errors");
  return built;
}

// The files the recording goes to, each with its writer, open until committed.
struct Recording {
  Recording(const RenderOptions& options, const OutputNames& names, const PatchPlan& plan,
            const std::vector<Channel>& channels, const std::vector<Reading>& readings, WavFormat audio_format)
      : wav_out(names.wav),
        wav(wav_out.tempPath(), static_cast<int32_t>(plan.sample_rate), static_cast<int32_t>(channels.size())) {
    if (!options.audio.empty()) {
      audio_out = std::make_unique<OutputFile>(options.audio);
      audio = std::make_unique<AudioWriter>(audio_out->tempPath(), static_cast<int32_t>(plan.sample_rate),
                                            audioChannels(channels, options.audio_pins), channels.size(),
                                            audio_format);
    }
    if (!names.csv.empty()) {
      csv_out = std::make_unique<OutputFile>(names.csv);
      csv = std::make_unique<CsvWriter>(csv_out->tempPath(), names.csv, channels, readings, plan.sample_rate);
    }
    // Each block goes to every file, in this order; they close in it too.
    writers.push_back(&wav);
    if (audio) writers.push_back(audio.get());
    if (csv) writers.push_back(csv.get());
  }

  OutputFile wav_out;
  WavWriter wav;
  std::unique_ptr<OutputFile> audio_out;
  std::unique_ptr<AudioWriter> audio;
  std::unique_ptr<OutputFile> csv_out;
  std::unique_ptr<CsvWriter> csv;
  std::vector<RecordingWriter*> writers;
};

// Runs the patch for the render's length; the patch's timeline ends its
// blocks where the events fall. Each block goes to every writer and the
// summary.
void runPatch(const PatchPlan& plan, const BuiltPatch& built, Recording& recording, Summary& summary,
              ProgressBar& progress) {
  host::Patch& patch = *built.patch;
  std::vector<float> block(static_cast<size_t>(plan.block_size) * built.channels.size());
  uint64_t done = 0;
  stopIfInterrupted();
  patch.run(plan.length, [&](int32_t frames) {
    readChannels(patch.recorder(), built.channels, frames, block.data());
    for (RecordingWriter* w : recording.writers) w->write(block.data(), frames);
    summary.addBlock(block.data(), frames);
    done += static_cast<uint64_t>(frames);
    progress.update(done);
    stopIfInterrupted();
  });
  progress.finish();
  for (RecordingWriter* w : recording.writers) w->close();
}

// The side file beside the WAV: its channels and their figures.
std::unique_ptr<OutputFile> writeInfo(const std::string& info, const nlohmann::ordered_json& info_json) {
  if (info.empty()) return nullptr;
  auto info_out = std::make_unique<OutputFile>(info);
  std::ofstream j(info_out->tempPath(), std::ios::binary);
  j << info_json.dump(2) << "\n";
  j.close();
  if (!j) throw std::runtime_error(info + ": writing failed");
  return info_out;
}

std::unique_ptr<OutputFile> drawPlotIfAsked(const RenderOptions& options, const PatchPlan& plan,
                                            const Recording& recording, const nlohmann::ordered_json& info_json) {
  if (options.png.empty()) return nullptr;
  auto png_out = std::make_unique<OutputFile>(options.png);
  PlotOptions plot;
  plot.title = fs::path(plan.file).filename().string();
  plot.units = options.units;
  drawPlot(recording.wav_out.tempPath(), parseRenderInfo(nlohmann::json::parse(info_json.dump())), plot,
           png_out->tempPath());
  return png_out;
}

void printSummary(std::ostream& report, const RenderOptions& options, const PatchPlan& plan,
                  const OutputNames& names, const Summary& summary, bool plotted) {
  report << "rendered " << plan.length << " samples (" << static_cast<double>(plan.length) / plan.sample_rate
         << " s at " << plan.sample_rate << " Hz) of " << plan.file << " into " << names.wav;
  if (!names.csv.empty()) report << ", " << names.csv;
  if (plotted) report << ", " << options.png;
  if (!options.audio.empty()) report << ", " << options.audio;
  report << "\n\n";
  summary.print(report);
}

int render(const RenderOptions& options, std::ostream& out, std::ostream& err) {
  const RenderInput input = readInput(options);
  const PatchPlan& plan = input.plan;
  const bool in_windows_build = rendersInWindowsBuild(plan);
  const OutputNames names = outputNames(options, plan);
  if (in_windows_build) return renderInWindowsBuild(options, plan, input.standard_input, out, err);
  std::ostream& report = checkOutputs(options, names, plan, out, err);
  const WavFormat audio_format = audioFormat(options.bits);

  BuiltPatch built = buildChecked(options, plan, err);
  const std::vector<Reading> readings = channelReadings(built.channels, options.units);
  Recording recording(options, names, plan, built.channels, readings, audio_format);
  built.patch->open();
  for (const auto& f : built.on_open) f();
  Summary summary(built.channels, readings);
  ProgressBar progress(err, options.progress, plan.length, plan.sample_rate);
  runPatch(plan, built, recording, summary, progress);

  const nlohmann::ordered_json info_json = renderInfo(plan, built.channels, summary.result());
  const std::unique_ptr<OutputFile> info_out = writeInfo(names.info, info_json);
  const std::unique_ptr<OutputFile> png_out = drawPlotIfAsked(options, plan, recording, info_json);
  stopIfInterrupted();
  recording.wav_out.commit(out);
  if (info_out) info_out->commit(out);
  if (recording.csv_out) recording.csv_out->commit(out);
  if (recording.audio_out) recording.audio_out->commit(out);
  if (png_out) png_out->commit(out);
  if (recording.audio && !recording.audio->clipReport().empty())
    err << options.audio << ": " << recording.audio->clipReport() << "\n";
  if (options.summary) printSummary(report, options, plan, names, summary, png_out != nullptr);
  return 0;
}

}  // namespace

int renderCommand(const RenderOptions& options, std::ostream& out, std::ostream& err) {
  try {
    return render(options, out, err);
  } catch (const Interrupted& e) {
    return e.exit_code;  // the partial files are gone with the outputs
  } catch (const relay::Unavailable& e) {
    err << options.patch << ": its plug-in files are 32-bit Windows files, rendered by the Windows build of "
        << "plughost under Wine: " << e.what() << "\n";
  } catch (const StrictRefusal& e) {
    err << options.patch << ": not rendered: " << e.what() << "\n";
  } catch (const PatchError& e) {
    err << e.what() << "\n";
  } catch (const host::HostError& e) {
    err << options.patch << ": the render failed: " << e.what() << "\n";
  } catch (const std::exception& e) {
    err << "plughost render: " << e.what() << "\n";
  }
  return 1;
}

}  // namespace cli
