// render PATCH: builds the patch file's patch, runs it for its length and
// writes the recorded pins to a WAV file (and CSV, and a plot), then prints
// a summary. All outputs appear together at the end, or none do.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "patch_overrides.h"
#include "pin_reading.h"

namespace cli {

struct RenderOptions {
  std::string patch;  // "-": standard input
  PatchOverrides overrides;
  // Outputs, relative to the current folder; "-" is standard output (then
  // the summary goes to err).
  std::string wav;  // overrides the patch's output
  std::string csv;
  std::string png;
  std::string audio;                     // the listenable file
  std::vector<std::string> audio_pins;   // recorded pins; empty: the first sample pin
  int bits = 16;                         // 16, 24 (PCM) or 32 (float)
  Units units = Units::Volts;            // summary, CSV and plot; the WAV files stay on the host's scale
  bool strict = false;    // warnings about the patch are errors
  bool progress = false;  // a progress bar on err
  bool summary = true;
};

// 0 on success; 1 for a bad patch or a failed render, with the reason on err.
int renderCommand(const RenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace cli
