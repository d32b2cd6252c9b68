// plot WAV: the channels of a render against time, one panel each, into a
// PNG drawn by gnuplot, like the traces of an oscilloscope.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pin_reading.h"
#include "render_info.h"

namespace cli {

struct PlotOptions {
  std::string wav;
  std::string png;                    // empty: the WAV's name with .png
  std::optional<std::string> from;    // a time (samples, "1.5s", "250ms")
  std::optional<std::string> to;
  std::vector<std::string> channels;  // names or indexes from 0; empty: all
  int width = 1200;                   // pixels
  int height = 0;                     // pixels; 0: by the number of panels
  std::string title;                  // empty: the WAV's file name
  Units units = Units::Volts;
};

int plotCommand(const PlotOptions& options, std::ostream& out, std::ostream& err);

// Draws the file's channels, described by info (one per channel), into png.
// Throws std::runtime_error.
void drawPlot(const std::string& wav, const RenderInfo& info, const PlotOptions& options, const std::string& png);

}  // namespace cli
