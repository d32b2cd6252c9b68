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

int render(const RenderOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<std::string> standard_input;
  if (options.patch == "-") standard_input = readStandardInput();
  const PatchPlan plan = standard_input ? parsePatch(*standard_input, "<stdin>", ".", options.overrides)
                                        : readPatchFile(options.patch, options.overrides);
  const bool in_windows_build = rendersInWindowsBuild(plan);
  std::string wav = options.wav.empty() ? plan.wav : options.wav;
  if (wav.empty()) wav = (options.patch == "-" ? std::string("stdin") : fs::path(options.patch).stem().string()) + ".wav";
  const std::string csv = options.csv.empty() ? plan.csv : options.csv;
  // A WAV on standard output, a FIFO or a device has no file to put the
  // channel names beside.
  const std::string info = placeOf(wav).kind == OutputPlace::Kind::File ? wav + ".json" : std::string();
  checkOutputsApart({{"the WAV file", wav}, {"the WAV's side file", info}, {"the CSV file", csv},
                     {"the plot", options.png}, {"the audio file", options.audio}},
                    filesThePatchReads(plan, options.patch));
  if (in_windows_build) return renderInWindowsBuild(options, plan, standard_input, out, err);
  const int to_standard_output = (wav == "-") + (csv == "-") + (options.png == "-") + (options.audio == "-");
  if (to_standard_output > 1) throw std::runtime_error("only one output can go to standard output (\"-\")");
  std::ostream& report = to_standard_output ? err : out;
  const uint64_t bytes = plan.length * plan.record.size() * sizeof(float);
  if (bytes > kMaxWavDataBytes)
    throw PatchError(plan.file, "/length", "the recording would hold " + std::to_string(bytes) +
                                               " bytes, more than a WAV file can (4 GB): shorten it or record fewer pins");
  const WavFormat audio_format = audioFormat(options.bits);

  BuiltPatch built = buildPatch(plan);
  for (const auto& w : built.warnings)
    err << plan.file << ": " << (w.place.empty() ? "" : w.place + ": ") << (options.strict ? "error: " : "warning: ")
        << w.message << "\n";
  if (options.strict && !built.warnings.empty())
    throw StrictRefusal(std::to_string(built.warnings.size()) + " warning(s), which --strict makes errors");
  host::Patch& patch = *built.patch;
  const auto& channels = built.channels;
  const size_t n = channels.size();

  OutputFile wav_out(wav);
  WavWriter writer(wav_out.tempPath(), static_cast<int32_t>(plan.sample_rate), static_cast<int32_t>(n));
  std::unique_ptr<OutputFile> audio_out;
  std::unique_ptr<AudioWriter> audio;
  if (!options.audio.empty()) {
    audio_out = std::make_unique<OutputFile>(options.audio);
    audio = std::make_unique<AudioWriter>(audio_out->tempPath(), static_cast<int32_t>(plan.sample_rate),
                                          audioChannels(channels, options.audio_pins), n, audio_format);
  }
  const std::vector<Reading> readings = channelReadings(channels, options.units);
  std::unique_ptr<OutputFile> csv_out;
  std::unique_ptr<CsvWriter> csv_writer;
  if (!csv.empty()) {
    csv_out = std::make_unique<OutputFile>(csv);
    csv_writer = std::make_unique<CsvWriter>(csv_out->tempPath(), csv, channels, readings, plan.sample_rate);
  }
  // Each block goes to every file, in this order; they close in it too.
  std::vector<RecordingWriter*> writers{&writer};
  if (audio) writers.push_back(audio.get());
  if (csv_writer) writers.push_back(csv_writer.get());

  patch.open();
  for (const auto& f : built.on_open) f();

  Summary summary(channels, readings);
  ProgressBar progress(err, options.progress, plan.length, plan.sample_rate);
  std::vector<float> block(static_cast<size_t>(plan.block_size) * n);
  size_t next_change = 0;
  uint64_t done = 0;
  while (done < plan.length) {
    while (next_change < built.changes.size() && built.changes[next_change].at <= done)
      built.changes[next_change++].apply();
    uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(plan.block_size), plan.length - done);
    if (next_change < built.changes.size()) count = std::min(count, built.changes[next_change].at - done);
    count = std::min<uint64_t>(count, patch.transport().samplesBeforeJump(patch.clock()));
    const int32_t frames = static_cast<int32_t>(count);
    stopIfInterrupted();
    patch.runBlock(frames);
    readChannels(patch.recorder(), channels, frames, block.data());
    for (RecordingWriter* w : writers) w->write(block.data(), frames);
    summary.addBlock(block.data(), frames);
    done += count;
    progress.update(done);
  }
  progress.finish();
  for (RecordingWriter* w : writers) w->close();
  const auto results = summary.result();
  const nlohmann::ordered_json info_json = renderInfo(plan, channels, results);
  std::unique_ptr<OutputFile> info_out;
  if (!info.empty()) {
    info_out = std::make_unique<OutputFile>(info);
    std::ofstream j(info_out->tempPath(), std::ios::binary);
    j << info_json.dump(2) << "\n";
    j.close();
    if (!j) throw std::runtime_error(info + ": writing failed");
  }
  std::unique_ptr<OutputFile> png_out;
  if (!options.png.empty()) {
    png_out = std::make_unique<OutputFile>(options.png);
    PlotOptions plot;
    plot.title = fs::path(plan.file).filename().string();
    plot.units = options.units;
    drawPlot(wav_out.tempPath(), parseRenderInfo(nlohmann::json::parse(info_json.dump())), plot, png_out->tempPath());
  }

  stopIfInterrupted();
  wav_out.commit(out);
  if (info_out) info_out->commit(out);
  if (csv_out) csv_out->commit(out);
  if (audio_out) audio_out->commit(out);
  if (png_out) png_out->commit(out);
  if (audio && !audio->clipReport().empty()) err << options.audio << ": " << audio->clipReport() << "\n";

  if (options.summary) {
    report << "rendered " << plan.length << " samples (" << static_cast<double>(plan.length) / plan.sample_rate
        << " s at " << plan.sample_rate << " Hz) of " << plan.file << " into " << wav;
    if (csv_out) report << ", " << csv;
    if (png_out) report << ", " << options.png;
    if (audio_out) report << ", " << options.audio;
    report << "\n\n";
    summary.print(report);
  }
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
