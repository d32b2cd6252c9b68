#include <stdexcept>

#include "plot_command.h"

// The PNG plots need gnuplot, which the Windows build does not run: the
// Linux build's `plot` draws any render's WAV file.
namespace cli {
namespace {

constexpr const char* kNoPlots = "PNG plots are drawn by the Linux build of plughost (plughost plot FILE.wav)";

}  // namespace

void drawPlot(const std::string&, const RenderInfo&, const PlotOptions&, const std::string&) {
  throw std::runtime_error(kNoPlots);
}

int plotCommand(const PlotOptions&, std::ostream&, std::ostream& err) {
  err << "plughost plot: " << kNoPlots << "\n";
  return 1;
}

}  // namespace cli
