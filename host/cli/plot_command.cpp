/*
 * Draws channels of a recorded WAV file as a stack of gnuplot panels in one PNG. plotCommand
 * settles the output name and hands drawPlot a temporary path; drawPlot picks channels and frames,
 * reduces the samples to a low and a high per bin, writes those as a text table with a script
 * beside it, and runs gnuplot on the script. The range is checked before binning, since the later
 * divisions need at least one frame. writePlotData and writeScript must agree on the table's
 * columns: time, then low and high for each panel.
 */
#include "plot_command.h"

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "output_file.h"
#include "output_place.h"
#include "plugin_interface/common.h"
#include "text_table.h"
#include "time_value.h"
#include "wav_file.h"

extern char** environ;

namespace fs = std::filesystem;

namespace cli {
namespace {

constexpr int kPanelHeight = 160;  // pixels per channel
constexpr int kFrameHeight = 80;   // title and time axis
constexpr int kMinPanelHeight = 60;  // below this the panels' labels overlap
constexpr int64_t kChunkFrames = 4096;
constexpr const char* kFont = "Sans,9";
// Text is cut to fit by this estimate, so it has to change together with kFont.
constexpr int kCharWidth = 8;      // pixels, a wide character of kFont
constexpr int kLeftMargin = 16;    // characters: tics and the unit
constexpr int kRightMargin = 3;
constexpr size_t kTicChars = 12;   // a list item's tic, value and name
constexpr size_t kMaxEventMarks = 500;
constexpr double kEdgeColumns = 4.0;  // pixels of room before the first and after the last sample

// Text inside single quotes in a gnuplot script.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Inside single quotes gnuplot reads two quotes as one, and a line break would end the
    // command, so it becomes a space.
    if (c == '\'') out += "''";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out + "'";
}

// Runs gnuplot on the script; quiet keeps its output off the terminal.
int runGnuplot(const std::vector<std::string>& args, bool quiet) {
  std::vector<char*> argv;
  std::vector<std::string> storage = args;
  storage.insert(storage.begin(), "gnuplot");
  // argv points into the strings of storage, so storage must be complete before this loop; a later
  // insertion would move the strings and leave the pointers dangling.
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    // These actions run in the child only, so the program's own output and error streams stay as
    // they are.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself and does not promise to set errno, hence strerror
  // on the result.
  if (spawned != 0)
    throw std::runtime_error(std::string("cannot start gnuplot (") + std::strerror(spawned) +
                             "); it comes with the Debian package gnuplot-nox");
  int status = 0;
  // A signal that interrupts the wait is no failure, so the wait starts again; leaving early would
  // leave the child unreaped.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("lost the gnuplot process");
  // A gnuplot ended by a signal has no exit status; 128 makes it count as a failure, since callers
  // test for zero.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// pngcairo draws smoother lines; the plain png terminal serves otherwise.
const char* pngTerminal() {
  // The static keeps the answer, so the trial run happens once per process. When gnuplot cannot be
  // started, runGnuplot throws here and the next call tries again.
  static const char* terminal =
      runGnuplot({"-e", "set terminal pngcairo"}, true) == 0 ? "pngcairo" : "png";
  return terminal;
}

// Owns a uniquely named file for the length of a scope; the destructor removes it, also when an
// exception leaves the scope.
class TempFile {
 public:
  explicit TempFile(const char* suffix) {
    std::string pattern = (fs::temp_directory_path() / (std::string("plughost-XXXXXX") + suffix)).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps writes the unique characters over the X's in place, so it needs a writable copy,
    // and the suffix length to find where the X's end.
    const int fd = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) throw std::runtime_error(std::string("cannot create a temporary file: ") + std::strerror(errno));
    // The file stays behind, empty, to hold the name; its writer opens it again by path.
    close(fd);
    m_path = name.data();
  }
  ~TempFile() { std::remove(m_path.c_str()); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// A step of 1, 2 or 5 times a power of ten giving at most about five tics
// over the range: a panel is short.
double ticStep(double range) {
  // The range must be above zero for the logarithm. A range of 7 gives rough 1.4 and power 1, so
  // the step is 2; a range of 40 gives rough 8, which 5 does not reach, so the step is 10.
  const double rough = range / 5.0;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= rough) return m * power;
  return 10.0 * power;
}

std::string fitted(const std::string& text, size_t chars) {
  if (text.size() <= chars) return text;
  // The dots count towards the limit: 12 characters keep 9 of the text. A limit of 3 or less
  // leaves no room for them.
  return chars > 3 ? text.substr(0, chars - 3) + "..." : text.substr(0, chars);
}

const Reading& readingOf(const ChannelInfo& ch, Units units) { return units == Units::Volts ? ch.volts : ch.host; }

std::string axisUnit(const ChannelInfo& ch, Units units) {
  if (ch.datatype == DT_CHOICE) return "item";
  if (ch.datatype == DT_BOOL) return "";
  const std::string& unit = readingOf(ch, units).unit;
  return unit == "host" ? "host (1 = 10 V)" : unit;
}

// The y range and tics of a panel whose values run from a to b. List and
// bool panels get tics at whole values only, as their pins hold no others,
// named by their items and false/true.
std::string valueAxis(const ChannelInfo& ch, double a, double b) {
  std::ostringstream range;
  // The default of six digits could round both ends of a narrow range around a large value to the
  // same number.
  range.precision(10);
  if (ch.datatype == DT_BOOL) return "set yrange [-0.25:1.25]\nset ytics ('false' 0, 'true' 1)\n";
  if (ch.datatype == DT_CHOICE && std::isfinite(a) && std::isfinite(b)) {
    const double lo = std::floor(a), hi = std::ceil(b);
    range << "set yrange [" << lo - 0.5 << ":" << hi + 0.5 << "]\nset ytics (";
    // Whole steps keep the tics on item values. Values 0 to 11 give ticStep(12) = 5, so the tics
    // are 0, 5 and 10 in a range of -0.5 to 11.5.
    const double step = std::max(1.0, std::ceil(ticStep(hi - lo + 1.0)));
    bool any = false;
    for (double v = lo; v <= hi; v += step) {
      const auto* item = itemWithValue(ch.items, v);
      std::string tic = formatNumber(v) + (item ? " " + item->label : std::string());
      range << (any ? ", " : "") << quoted(fitted(tic, kTicChars)) << " " << v;
      any = true;
    }
    return range.str() + ")\n";
  }
  // A flat trace would give an empty range, so it gets half its value on either side, at least
  // 0.5: a constant 4 is shown from 2 to 6, a constant 0 from -0.5 to 0.5. Other traces get 8
  // percent of their span.
  const double pad = b - a > 1e-12 ? (b - a) * 0.08 : std::max(std::fabs(a) * 0.5, 0.5);
  range << "set yrange [" << a - pad << ":" << b + pad << "]\nset ytics " << ticStep(b - a + 2 * pad) << "\n";
  return range.str();
}

std::vector<int> selectChannels(const std::vector<std::string>& wanted, const std::vector<std::string>& names) {
  std::vector<int> out;
  if (wanted.empty()) {
    for (size_t i = 0; i < names.size(); ++i) out.push_back(static_cast<int>(i));
    return out;
  }
  for (const auto& w : wanted) {
    // Names come before indices, so a channel named "1" is found by its name even if it is not the
    // second one. The result keeps the order asked for, and a channel asked for twice gets two
    // panels.
    auto it = std::find(names.begin(), names.end(), w);
    if (it != names.end()) {
      out.push_back(static_cast<int>(it - names.begin()));
      continue;
    }
    char* end = nullptr;
    const long index = std::strtol(w.c_str(), &end, 10);
    // The whole text must be a number: "2x" stops at the x and is refused, and an empty text would
    // otherwise pass as 0.
    if (!w.empty() && end && *end == '\0' && index >= 0 && index < static_cast<long>(names.size())) {
      out.push_back(static_cast<int>(index));
      continue;
    }
    std::string known;
    for (const auto& n : names) known += (known.empty() ? "" : ", ") + n;
    throw std::runtime_error("no channel \"" + w + "\" (channels: " + known + ")");
  }
  return out;
}

// The frames a plot shows, from its options' --from and --to, checked
// with the picture's size.
struct PlotRange {
  int64_t first = 0;
  int64_t last = 0;
};

PlotRange plotRange(const std::string& wav, const WavReader& reader, const PlotOptions& options, size_t panels) {
  const double rate = reader.sampleRate();
  auto time = [&](const std::optional<std::string>& text, int64_t fallback) {
    if (!text) return fallback;
    auto t = parseCommandLineTime(*text, rate);
    if (!t) throw std::runtime_error("\"" + *text + "\" is not a time (samples, or seconds: \"0.5\", \"1.5s\", \"250ms\")");
    // A time past the end means the end. The minimum is taken while still unsigned, so a huge
    // value cannot turn negative in the cast.
    return static_cast<int64_t>(std::min<uint64_t>(*t, static_cast<uint64_t>(reader.frames())));
  };
  const int64_t first = time(options.from, 0);
  const int64_t last = time(options.to, reader.frames());
  // The range runs from first up to but not including last, so this check gives every later
  // division by the span at least 1.
  if (last <= first) throw std::runtime_error(wav + ": nothing to plot between frame " + std::to_string(first) +
                                              " and frame " + std::to_string(last));
  if (options.width < 200 || options.width > 20000) throw std::runtime_error("the width must be 200 to 20000 pixels");
  // Three panels need 80 + 3 * 60 = 260 pixels. A height of 0 passes the check below and lets
  // writeScript choose.
  const int least_height = kFrameHeight + kMinPanelHeight * static_cast<int>(panels);
  if (options.height != 0 && (options.height < least_height || options.height > 20000))
    throw std::runtime_error("the height must be " + std::to_string(least_height) + " to 20000 pixels for " +
                             std::to_string(panels) + " panel(s)");
  return {first, last};
}

// The lowest and highest value of each shown channel in each bin, bin by
// bin (cell bin * shown + s); a bin no sample fell in holds lo > hi.
struct Bins {
  int64_t count = 0;
  bool envelope = false;  // a bin covers several samples
  std::vector<double> lo, hi;
};

// Each panel is at most width columns; a column shows the range of the
// samples it covers, as a scope's trace does when zoomed out.
Bins binSamples(WavReader& reader, const RenderInfo& info, const PlotOptions& options, const std::vector<int>& shown,
                PlotRange range) {
  const int64_t first = range.first, last = range.last;
  const int64_t span = last - first;
  const int64_t columns = options.width;
  Bins bins;
  // At a width of 1000, up to 2000 frames get a bin each; from 2001 on they share 1000 bins.
  bins.envelope = span > 2 * columns;
  bins.count = bins.envelope ? columns : span;
  const size_t n = static_cast<size_t>(reader.channels());
  // Starting at the infinities lets the first sample set both ends, and keeps lo > hi as the mark
  // of an untouched bin.
  bins.lo.assign(static_cast<size_t>(bins.count) * shown.size(), std::numeric_limits<double>::infinity());
  bins.hi.assign(bins.lo.size(), -std::numeric_limits<double>::infinity());
  std::vector<double>& lo = bins.lo;
  std::vector<double>& hi = bins.hi;
  std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * n);
  std::vector<double> scale;
  for (int c : shown) scale.push_back(readingOf(info.channels[static_cast<size_t>(c)], options.units).scale);
  reader.seek(first);
  for (int64_t pos = first; pos < last;) {
    const int64_t want = std::min(kChunkFrames, last - pos);
    const int64_t got = reader.read(chunk.data(), want);
    // When the file yields fewer frames than expected, the remaining bins stay untouched.
    if (got <= 0) break;
    for (int64_t k = 0; k < got; ++k) {
      // Multiplying before dividing spreads the frames evenly and stays below count. With 2500
      // frames in 1000 bins, offsets 0 to 2 go to bin 0, offset 3 to bin 1 and offset 2499 to bin
      // 999. Without an envelope count equals span, and the bin is the offset.
      const int64_t bin = (pos + k - first) * bins.count / span;
      for (size_t s = 0; s < shown.size(); ++s) {
        const double v = chunk[static_cast<size_t>(k) * n + static_cast<size_t>(shown[s])] * scale[s];
        const size_t cell = static_cast<size_t>(bin) * shown.size() + s;
        // The stored value has to be the first argument: min and max return the first when a
        // comparison with NaN fails, so a NaN sample leaves the bin as it was.
        lo[cell] = std::min(lo[cell], v);
        hi[cell] = std::max(hi[cell], v);
      }
    }
    pos += got;
  }
  return bins;
}

// The data file gnuplot draws from: a line per bin, its time and each
// panel's low and high. Gives each panel's lowest and highest value.
void writePlotData(const std::string& path, const Bins& bins, PlotRange range, double rate, size_t shown,
                   std::vector<double>& panel_lo, std::vector<double>& panel_hi) {
  const int64_t first = range.first, last = range.last, span = last - first;
  const std::vector<double>& lo = bins.lo;
  const std::vector<double>& hi = bins.hi;
  panel_lo.assign(shown, std::numeric_limits<double>::infinity());
  panel_hi.assign(shown, -std::numeric_limits<double>::infinity());
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write the plot's data file");
  for (int64_t b = 0; b < bins.count; ++b) {
    // The time of the bin's left edge, rounded down to a whole frame.
    const double t = static_cast<double>(first + b * span / bins.count) / rate;
    std::fprintf(f, "%.9g", t);
    for (size_t s = 0; s < shown; ++s) {
      const size_t cell = static_cast<size_t>(b) * shown + s;
      if (lo[cell] > hi[cell]) {  // a column no sample fell in
        // Both columns are still written, so that the panels after this one keep their column
        // numbers; writeScript declares NaN as the mark for missing data.
        std::fprintf(f, " NaN NaN");
        continue;
      }
      panel_lo[s] = std::min(panel_lo[s], lo[cell]);
      panel_hi[s] = std::max(panel_hi[s], hi[cell]);
      std::fprintf(f, " %.9g %.9g", lo[cell], hi[cell]);
    }
    std::fprintf(f, "\n");
  }
  if (!bins.envelope) {  // the last step's right edge
    // A step holds its value until the next point, so without this repeated point the last sample
    // would have no width.
    std::fprintf(f, "%.9g", static_cast<double>(last) / rate);
    for (size_t s = 0; s < shown; ++s) {
      const size_t cell = static_cast<size_t>(bins.count - 1) * shown + s;
      std::fprintf(f, " %.9g %.9g", lo[cell], hi[cell]);
    }
    std::fprintf(f, "\n");
  }
  // Buffered text may reach the disk only now, so a full disk can first show up here.
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write the plot's data file");
}

// What a plot draws, for its gnuplot script.
struct PlotScene {
  // Mostly references, so what a scene is built from must outlive it; drawPlot keeps all of it in
  // its own scope.
  const std::string& wav;
  const RenderInfo& info;
  const PlotOptions& options;
  const std::vector<int>& shown;
  PlotRange range;
  double rate;
  int64_t frames;
  bool envelope;
  const std::vector<double>& panel_lo;
  const std::vector<double>& panel_hi;
};

void writeScript(const std::string& path, const std::string& data, const std::string& png, const PlotScene& scene) {
  const PlotOptions& options = scene.options;
  const std::vector<int>& shown = scene.shown;
  const int64_t first = scene.range.first, last = scene.range.last, span = last - first;
  const int64_t columns = options.width;
  const double rate = scene.rate;
  // Three panels without a given height make 80 + 3 * 160 = 560 pixels.
  const int height = options.height > 0 ? options.height
                                        : kFrameHeight + kPanelHeight * static_cast<int>(shown.size());
  const std::string name = options.title.empty() ? fs::path(scene.wav).filename().string() : options.title;
  std::string about = ": " + formatNumber(rate) + " Hz, " + formatNumber(scene.frames / rate) + " s";
  if (first != 0 || last != scene.frames)
    about += ", shown from " + formatNumber(first / rate) + " s to " + formatNumber(last / rate) + " s";
  // The rate and length stay whole; a long name gives way.
  const size_t title_chars = static_cast<size_t>(options.width / kCharWidth) - 2;
  // With room for 123 characters and 30 in about, the name gets 93. It never gets fewer than 8, so
  // on a narrow picture the finished title is cut once more where it is written.
  const std::string title = fitted(name, title_chars > about.size() + 8 ? title_chars - about.size() : 8) + about;
  const int panel_height = (height - kFrameHeight) / static_cast<int>(shown.size());
  // The unit is written upwards along the axis, so the panel's height limits it: 160 pixels give
  // 160 / 8 - 2 = 18 characters.
  const size_t unit_chars = static_cast<size_t>(std::max(4, panel_height / kCharWidth - 2));
  // At a width of 1000 this is (1000 - 8 * 19) / 8 - 2 = 104. The least width of 200 still gives
  // 4; much below that the unsigned subtraction would wrap to a huge limit.
  const size_t label_chars = static_cast<size_t>((options.width - kCharWidth * (kLeftMargin + kRightMargin)) / kCharWidth) - 2;
  // Four columns' worth of frames: 50000 frames on 1000 columns give 200 at each end.
  const double edge = static_cast<double>(span) * kEdgeColumns / static_cast<double>(columns);
  std::ofstream gp(path);
  gp.precision(10);
  // With noenhanced, an underscore or caret in a name is drawn as it is and not as a subscript or
  // superscript.
  gp << "set terminal " << pngTerminal() << " size " << options.width << "," << height << " noenhanced font "
     << quoted(std::string(kFont)) << "\n"
     << "set output " << quoted(png) << "\n"
     << "set multiplot layout " << shown.size() << ",1 title " << quoted(fitted(title, title_chars)) << "\n"
     << "set lmargin " << kLeftMargin << "\nset rmargin " << kRightMargin
     << "\nset tmargin 2\nset bmargin 2\nset grid\nset key off\n"
     // A little room either side, so that a sample at either end stays off the border.
     << "set xrange [" << (static_cast<double>(first) - edge) / rate << ":"
     << (static_cast<double>(last) + edge) / rate << "]\n"
     << "set datafile missing 'NaN'\n";
  // Events as dashed lines through every panel (arrows stay set across them).
  size_t marks = 0;
  for (const auto& e : scene.info.events) {
    // An event exactly at last is kept, as the axis reaches a little beyond it. Past 500 marks the
    // rest are left out.
    if (static_cast<int64_t>(e.at) < first || static_cast<int64_t>(e.at) > last || marks == kMaxEventMarks) continue;
    const double t = static_cast<double>(e.at) / rate;
    gp << "set arrow from " << t << ", graph 0 to " << t << ", graph 1 nohead back lc rgb '#d62728' dt 2\n";
    ++marks;
  }
  for (size_t s = 0; s < shown.size(); ++s) {
    const ChannelInfo& ch = scene.info.channels[static_cast<size_t>(shown[s])];
    double a = scene.panel_lo[s], b = scene.panel_hi[s];
    // A panel that got no sample still has its infinities; 0 to 0 gives valueAxis finite numbers
    // to work with.
    if (!(a <= b)) a = b = 0.0;
    // Column 1 is the time, so panel 0 reads columns 2 and 3 and panel 1 reads 4 and 5.
    const int lo_col = 2 + 2 * static_cast<int>(s), hi_col = lo_col + 1;
    // Above the panel, in its top margin, where it covers no sample.
    gp << "set label 1 " << quoted(fitted(ch.name, label_chars))
       << " at graph 0, graph 1 offset 0, char 0.6 left front\n"
       << "set ylabel " << quoted(fitted(axisUnit(ch, options.units), unit_chars)) << "\n"
       << valueAxis(ch, a, b);
    if (s + 1 == shown.size()) gp << "set xlabel 'time (s)'\nset bmargin 3\n";
    // The outlines keep a column visible where low and high meet and the fill has no height.
    // Without an envelope a bin holds one sample, so low equals high and the low column alone
    // draws the trace.
    if (scene.envelope)
      gp << "plot " << quoted(data) << " using 1:" << lo_col << ":" << hi_col
         << " with filledcurves lc rgb '#1f6fb4' fs solid 0.6 noborder, '' using 1:" << lo_col
         << " with lines lc rgb '#1f6fb4', '' using 1:" << hi_col << " with lines lc rgb '#1f6fb4'\n";
    else
      gp << "plot " << quoted(data) << " using 1:" << lo_col << " with steps lw 1.5 lc rgb '#1f6fb4'\n";
  }
  gp << "unset multiplot\n";
  // Closing flushes the stream, so the test after it also sees a write that failed at the end.
  gp.close();
  if (!gp) throw std::runtime_error("cannot write the gnuplot script");
}

}  // namespace

// Throws std::runtime_error for an unknown channel, an empty range, a size out of bounds or a
// failed gnuplot run. The picture goes straight to the path given, so a caller who must not leave
// half a file passes a temporary one.
void drawPlot(const std::string& wav, const RenderInfo& info, const PlotOptions& options, const std::string& png) {
  std::vector<std::string> names;
  for (const auto& c : info.channels) names.push_back(c.name);
  WavReader reader(wav);
  const double rate = reader.sampleRate();
  const std::vector<int> shown = selectChannels(options.channels, names);
  const PlotRange range = plotRange(wav, reader, options, shown.size());
  const Bins bins = binSamples(reader, info, options, shown, range);

  // Both files must last until gnuplot has ended, because the script names the data file and
  // gnuplot opens it itself.
  TempFile data(".dat");
  TempFile script(".gp");
  std::vector<double> panel_lo, panel_hi;
  writePlotData(data.path(), bins, range, rate, shown.size(), panel_lo, panel_hi);
  const PlotScene scene{wav, info, options, shown, range, rate, reader.frames(), bins.envelope, panel_lo, panel_hi};
  writeScript(script.path(), data.path(), png, scene);
  if (runGnuplot({script.path()}, false) != 0) throw std::runtime_error("gnuplot failed to draw " + png);
}

int plotCommand(const PlotOptions& options, std::ostream& out, std::ostream& err) {
  try {
    std::string png = options.png;
    // "take.wav" becomes "take.png" in the same directory.
    if (png.empty()) png = fs::path(options.wav).replace_extension(".png").string();
    checkWritableTarget(png);
    // Checked before anything is drawn, so that the picture cannot replace the recording it is
    // made from.
    checkOutputsApart({{"the picture", png}}, {{"the WAV file", options.wav}});
    // Opened only for the channel count that readRenderInfo needs; drawPlot opens its own reader.
    WavReader probe(options.wav);
    const RenderInfo info = readRenderInfo(options.wav, probe.channels());
    OutputFile output(png);
    drawPlot(options.wav, info, options, output.tempPath());
    // Reached only when drawPlot has returned, so a failed plot is never committed under the final
    // name.
    output.commit(out);
    if (!output.toStandardOutput()) out << "wrote " << png << "\n";
    return 0;
  } catch (const std::runtime_error& e) {
    // std::filesystem::filesystem_error is a runtime_error as well, so a missing temporary
    // directory ends here too, with status 1.
    err << "plughost plot: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace cli
