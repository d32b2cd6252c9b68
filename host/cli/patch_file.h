// The patch file (JSON; format in PATCH_FORMAT.md) read into plain records.
// This layer checks the file's shape: kinds of values, known keys, names
// that refer to each other, times inside the render. What needs the plug-ins
// themselves (pin labels, datatypes, cycles) is checked when the patch is
// built (patch_builder.h). Every error names the file and the place.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "patch_overrides.h"

namespace cli {

using Json = nlohmann::ordered_json;

// "FILE: PLACE: MESSAGE"; the place is a JSON pointer into the file
// ("/connections/2/to"), left out for the file as a whole.
class PatchError : public std::runtime_error {
 public:
  PatchError(const std::string& file, const std::string& place, const std::string& message);
  const std::string& file() const { return m_file; }
  const std::string& place() const { return m_place; }
  const std::string& message() const { return m_message; }

 private:
  std::string m_file;
  std::string m_place;
  std::string m_message;
};

// The JSON pointer of a member or element below a place.
std::string childPlace(const std::string& place, const std::string& key);
std::string childPlace(const std::string& place, size_t index);

// One pin of one instance: "delay.Out", "player.File Pos#1" (the second pin
// labelled "File Pos"), "gate.gui:Bool Out" (a GUI pin), or the object form.
struct PinRef {
  std::string instance;
  std::string label;
  int32_t occurrence = 0;  // among pins with the same label, from 0
  bool gui = false;        // a GUI pin, held by the host for the GUI half
  std::string place;
  // The reference as the patch would write it, for messages and channel names.
  std::string text() const;
  bool sameAs(const PinRef& other) const {
    return instance == other.instance && label == other.label && occurrence == other.occurrence &&
           gui == other.gui;
  }
};

// A signal generated for a sample input. Levels are in volts (1.0 = 10 V in
// the buffer); a WAV file's samples go in as they are, times the gain.
struct StreamPlan {
  enum class Shape { Sine, Square, Saw, Ramp, Samples, Wav };
  Shape shape = Shape::Sine;
  double frequency = 0.0;      // Hz, sine/square/saw
  double amplitude = 5.0;      // V, peak
  double offset = 0.0;         // V, added
  double phase = 0.0;          // cycles at the stream's first sample, sine/square/saw
  double duty = 0.5;           // square: part of the cycle at +amplitude
  double from = 0.0;           // V, ramp start
  double to = 0.0;             // V, ramp end, held afterwards
  uint64_t duration = 0;       // samples the ramp takes; 0: the whole render
  std::vector<double> values;  // V, one per sample; the last one is held
  std::string file;            // wav: path, resolved against the patch's folder
  int32_t channel = 0;         // wav: channel read, from 0
  bool loop = false;           // wav: start again at the end (else silence)
  double gain = 1.0;           // wav: factor on the file's samples
  std::string place;
};

// A value for a pin: a plain JSON value read by the pin's datatype when the
// patch is built, or a stream.
struct PinSetting {
  PinRef pin;
  Json value;  // number, boolean or text; null with a stream
  std::optional<StreamPlan> stream;
  std::string place;
};

// Loop points of the transport, in samples of the song position.
struct LoopSetting {
  bool on = false;  // false: no loop from here on
  int64_t start = 0;
  int64_t end = 0;  // above start
};

struct TransportSettings {
  std::optional<double> tempo;                                // beats per minute, 0 included
  std::optional<std::pair<int32_t, int32_t>> time_signature;  // numerator, denominator
  std::optional<bool> playing;
  std::optional<int64_t> position;     // song position in samples; may be negative
  std::optional<double> quarter_notes;  // song position in quarter notes, in place of position
  std::optional<LoopSetting> loop;
  std::optional<bool> available;  // false: the host answers no time information
};

struct PluginEntry {
  std::string name;  // the name instances use
  std::string path;  // resolved against the patch's folder
  std::string place;
};

struct InstanceEntry {
  std::string name;
  std::string plugin;
  std::vector<PinSetting> pins;  // DSP pins, before the patch opens
  std::vector<PinSetting> gui;   // GUI pins, set once the patch is open
  std::string place;
};

struct ConnectionEntry {
  PinRef from;  // an output
  PinRef to;    // an input
  std::string place;
};

// A change during the render: a pin value (DSP or GUI) or the transport.
struct EventEntry {
  uint64_t at = 0;  // sample clock
  std::optional<PinSetting> setting;
  std::optional<TransportSettings> transport;
  std::string place;
};

struct PatchPlan {
  std::string file;    // the patch file as it was named
  std::string folder;  // where its relative paths start
  double sample_rate = 44100.0;
  int32_t block_size = 64;
  uint64_t length = 0;  // samples
  TransportSettings transport;
  std::vector<PluginEntry> plugins;
  std::vector<InstanceEntry> instances;
  std::vector<ConnectionEntry> connections;
  std::vector<PinRef> record;
  std::vector<EventEntry> events;  // in time order (stable for equal times)
  std::string wav;  // resolved against the folder; empty: not given
  std::string csv;
  PatchOverrides overrides;  // those of the command line, already applied
};

// All of standard input, where a patch "-" comes from.
std::string readStandardInput();

// Throws PatchError. The path "-" reads standard input (named "<stdin>",
// relative paths from the current folder).
PatchPlan readPatchFile(const std::string& path, const PatchOverrides& overrides = {});
PatchPlan parsePatch(const std::string& text, const std::string& file, const std::string& folder,
                     const PatchOverrides& overrides = {});

}  // namespace cli
