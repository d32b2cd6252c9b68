/*
 * Turns the JSON text of a patch into a PatchPlan, or throws a PatchError with the file and, where
 * known, the place of the offending value. parsePatch runs the stages in order: the JSON library
 * parses while ParsePlaces follows along, the overrides are applied to the resulting tree, and
 * PatchParser walks that tree section by section, using Reader for checked conversions. Later
 * sections rely on what earlier ones put into the plan: times need the sample rate, and pin
 * references need the instances. A JSON value does not know its own position, so places travel
 * beside the values as strings.
 */
#include "patch_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <iostream>
#include <memory>
#include <map>
#include <set>
#include <sstream>

#include "time_value.h"

namespace fs = std::filesystem;

namespace cli {

// An empty place drops its separator too, so the text reads "FILE: MESSAGE". The three parts are
// also kept apart, so that a caller can use them without taking what() to pieces.
PatchError::PatchError(const std::string& file, const std::string& place, const std::string& message)
    : std::runtime_error(file + ": " + (place.empty() ? "" : place + ": ") + message),
      m_file(file),
      m_place(place),
      m_message(message) {}

// Escapes the key as JSON Pointer requires, so that a "/" inside a pin label is not taken for a
// level: below "/pins", the key "a/b~c" gives "/pins/a~1b~0c". Going character by character keeps
// the "~" of a new escape from being escaped again.
std::string childPlace(const std::string& place, const std::string& key) {
  std::string token;
  for (char c : key) {
    if (c == '~') token += "~0";
    else if (c == '/') token += "~1";
    else token += c;
  }
  return place + "/" + token;
}

// An index is made of digits alone, so it needs no escaping.
std::string childPlace(const std::string& place, size_t index) {
  return place + "/" + std::to_string(index);
}

// Occurrence 0 is left out, so "delay.Out#0" and "delay.Out" both print as "delay.Out".
std::string PinRef::text() const {
  std::string t = instance + "." + (gui ? "gui:" : "") + label;
  if (occurrence != 0) t += "#" + std::to_string(occurrence);
  return t;
}

namespace {

// The largest block the host is asked to run at once.
constexpr int64_t kMaxBlockSize = 65536;
// In hertz; general() also demands a whole number.
constexpr double kMaxSampleRate = 1000000.0;
// Bounds the song position in both directions, as it may be negative.
constexpr double kMaxQuarterNotes = 1e9;

// Worded to follow "must be ..., not " in the messages. Whatever passes the tests above the last
// line is reported as null.
const char* kindName(const Json& j) {
  if (j.is_object()) return "an object";
  if (j.is_array()) return "a list";
  if (j.is_string()) return "a text";
  if (j.is_boolean()) return "true or false";
  if (j.is_number()) return "a number";
  return "null";
}

// An empty list gives "none", so that a message such as "(instances: none)" still reads as
// complete.
std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "none" : out;
}

// Splits "Label#2" into the label and the occurrence; a label without a
// trailing "#digits" is taken whole.
std::pair<std::string, int32_t> splitOccurrence(const std::string& text) {
  // The last "#" counts, so "Pin#1#2" is occurrence 2 of the label "Pin#1".
  const size_t hash = text.rfind('#');
  // "Out#" has no digits and "#2" would leave no label, so both stay whole labels.
  if (hash == std::string::npos || hash + 1 == text.size() || hash == 0) return {text, 0};
  const std::string digits = text.substr(hash + 1);
  // At most four digits are taken as an occurrence, which also keeps std::stoi below from
  // overflowing. "Out#12345" is therefore a label as it stands.
  if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return {text, 0};
  return {text.substr(0, hash), std::stoi(digits)};
}

// Checked access to JSON values: a method returns a usable value or throws with the place its
// caller passed in. It holds no parsing state, just the file name for messages and the folder for
// relative paths.
class Reader {
 public:
  Reader(std::string file, std::string folder) : m_file(std::move(file)), m_folder(std::move(folder)) {}

  // [[noreturn]] lets callers use a value right after the check that guards it, as required() does
  // with its pointer, without a return after the failure.
  [[noreturn]] void fail(const std::string& place, const std::string& message) const {
    throw PatchError(m_file, place, message);
  }

  void expectObject(const Json& j, const std::string& place) const {
    if (!j.is_object()) fail(place, std::string("must be an object, not ") + kindName(j));
  }
  // Expects an object, so callers check the kind first. Unknown keys are errors because a misspelt
  // optional key would otherwise leave its default in force unnoticed. The error points at the
  // unknown key itself and lists the accepted ones.
  void expectKeys(const Json& j, const std::string& place, std::initializer_list<const char*> keys) const {
    for (const auto& [key, value] : j.items()) {
      (void)value;
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; })) {
        std::vector<std::string> names(keys.begin(), keys.end());
        fail(childPlace(place, key), "unknown key \"" + key + "\" (known here: " + joinNames(names) + ")");
      }
    }
  }
  // Null means that the key is absent; a key that is present with a JSON null gives a pointer to
  // that null value, which the conversions then refuse. The pointer goes into j and lasts as long
  // as that object is left unchanged.
  const Json* member(const Json& j, const char* key) const {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  }
  // A missing key has no place of its own, so the error names the object that should hold it.
  const Json& required(const Json& j, const std::string& place, const char* key) const {
    const Json* m = member(j, key);
    if (!m) fail(place, std::string("\"") + key + "\" is missing");
    return *m;
  }
  double number(const Json& j, const std::string& place) const {
    if (!j.is_number()) fail(place, std::string("must be a number, not ") + kindName(j));
    const double v = j.get<double>();
    if (!std::isfinite(v)) fail(place, "must be a finite number");
    return v;
  }
  // A level that reaches a module as a float.
  double volts(const Json& j, const std::string& place) const {
    const double v = number(j, place);
    // A finite double can still lie outside the range of float, and converting such a value would
    // be undefined.
    if (std::fabs(v) > std::numeric_limits<float>::max()) fail(place, "is too large for a float");
    return v;
  }
  // Works on the value and not on how it is written, so 3.0 passes as 3 and 3.5 fails. The bound
  // of +-2147483647 is what lets callers narrow the result to int32_t without loss.
  int64_t integer(const Json& j, const std::string& place) const {
    const double v = number(j, place);
    if (v != std::floor(v) || std::fabs(v) > 2147483647.0) fail(place, "must be a whole number");
    return static_cast<int64_t>(v);
  }
  bool boolean(const Json& j, const std::string& place) const {
    if (!j.is_boolean()) fail(place, std::string("must be true or false, not ") + kindName(j));
    return j.get<bool>();
  }
  std::string text(const Json& j, const std::string& place) const {
    if (!j.is_string()) fail(place, std::string("must be a text, not ") + kindName(j));
    return j.get<std::string>();
  }
  // Relative paths start at the patch's folder, absolute ones are returned as written. The folder
  // "songs" and the text "../a.wav" give "a.wav". The normalising works on the text alone, so the
  // file need not exist yet, as with an output file.
  std::string path(const Json& j, const std::string& place) const {
    const std::string t = text(j, place);
    if (t.empty()) fail(place, "must name a file");
    fs::path p(t);
    // With "/" on Windows too: the paths the messages print are the same on both builds.
    return p.is_relative() ? (fs::path(m_folder) / p).lexically_normal().generic_string() : t;
  }
  // A sample count, or a text "1.5s" / "250ms".
  uint64_t time(const Json& j, const std::string& place, double rate) const {
    // Stays empty for a wrong kind, a malformed text, a fraction or a number out of range, so that
    // one message below covers them all.
    std::optional<uint64_t> t;
    if (j.is_string()) {
      t = parseTime(j.get<std::string>(), rate);
    } else if (j.is_number()) {
      const double v = j.get<double>();
      // Numbers are sample counts and do not depend on the rate. The range is checked before the
      // cast, since converting a negative or too large double to an unsigned integer is undefined.
      // The limit is 2^32 - 1 samples, about 27 hours at 44100 Hz.
      if (v == std::floor(v) && v >= 0.0 && v <= 4294967295.0) t = static_cast<uint64_t>(v);
    }
    if (!t) fail(place, "must be a time: a whole number of samples, or a text like \"1.5s\" or \"250ms\"");
    return *t;
  }

  const std::string& file() const { return m_file; }

 private:
  std::string m_file;
  std::string m_folder;
};

// Walks the JSON tree once and fills m_plan. The section methods share that plan: they append to
// it and also look things up in what is there already.
class PatchParser {
 public:
  // Keeps a reference to root, so the tree must outlive the parser. The finished plan holds copies
  // and does not need the tree.
  PatchParser(const Json& root, Reader reader) : m_root(root), r(std::move(reader)) {}

  // For one call per parser, as the plan is moved out at the end. The order of the sections
  // matters: general() sets the sample rate and length that times are read and checked against,
  // instances() looks up names from plugins(), and connections(), record() and events() look up
  // names from instances().
  PatchPlan parse() {
    r.expectObject(m_root, "");
    r.expectKeys(m_root, "", {"description", "sample_rate", "block_size", "length", "transport", "plugins",
                              "instances", "connections", "record", "events", "output"});
    // The description is checked to be a text, but it does not enter the plan.
    if (const Json* d = r.member(m_root, "description")) r.text(*d, "/description");
    m_plan.file = r.file();
    general();
    plugins();
    instances();
    connections();
    record();
    events();
    output();
    return std::move(m_plan);
  }

 private:
  // The sample rate comes first because the length and the transport's positions may be given in
  // seconds. Without the key, the plan's default rate is used for them.
  void general() {
    if (const Json* j = r.member(m_root, "sample_rate")) {
      const double rate = r.number(*j, "/sample_rate");
      if (rate != std::floor(rate) || rate < 1.0 || rate > kMaxSampleRate)
        r.fail("/sample_rate", "must be a whole number of hertz from 1 to 1000000 (the WAV file stores it so)");
      m_plan.sample_rate = rate;
    }
    if (const Json* j = r.member(m_root, "block_size")) {
      const int64_t size = r.integer(*j, "/block_size");
      if (size < 1 || size > kMaxBlockSize) r.fail("/block_size", "must be from 1 to 65536 samples");
      m_plan.block_size = static_cast<int32_t>(size);
    }
    // Must be known before events() runs, which refuses events at or past it.
    m_plan.length = r.time(r.required(m_root, "", "length"), "/length", m_plan.sample_rate);
    if (m_plan.length == 0) r.fail("/length", "the render must last at least one sample");
    if (const Json* j = r.member(m_root, "transport")) m_plan.transport = transport(*j, "/transport");
  }

  // Used for the starting transport and for transport events alike. Fields whose key is absent
  // stay unset, which keeps "not mentioned" apart from a given value such as a tempo of 0.
  TransportSettings transport(const Json& j, const std::string& place) {
    r.expectObject(j, place);
    r.expectKeys(j, place, {"tempo", "time_signature", "playing", "position", "quarter_notes", "loop", "available"});
    TransportSettings t;
    if (const Json* tempo = r.member(j, "tempo")) {
      const std::string p = childPlace(place, "tempo");
      t.tempo = r.number(*tempo, p);
      if (*t.tempo < 0.0 || *t.tempo > 10000.0) r.fail(p, "must be from 0 to 10000 beats per minute");
    }
    if (const Json* pos = r.member(j, "position")) t.position = songPosition(*pos, childPlace(place, "position"));
    if (const Json* q = r.member(j, "quarter_notes")) {
      const std::string p = childPlace(place, "quarter_notes");
      // Works because "position" was read just above; both keys name the same thing, and neither
      // takes precedence.
      if (t.position) r.fail(p, "give the position either in samples or seconds (\"position\") or in quarter notes");
      t.quarter_notes = r.number(*q, p);
      if (std::fabs(*t.quarter_notes) > kMaxQuarterNotes) r.fail(p, "must be within +-1e9 quarter notes");
    }
    if (const Json* loop = r.member(j, "loop")) t.loop = loopSetting(*loop, childPlace(place, "loop"));
    if (const Json* a = r.member(j, "available")) t.available = r.boolean(*a, childPlace(place, "available"));
    if (const Json* sig = r.member(j, "time_signature")) {
      const std::string p = childPlace(place, "time_signature");
      int64_t n = 0, d = 0;
      if (sig->is_string()) {
        const std::string s = sig->get<std::string>();
        char extra = 0;
        long long a = 0, b = 0;
        // The trailing %c catches leftovers: "3/4" converts two items and passes, while "3/4x"
        // converts three and is refused, as is "3", which converts one.
        if (std::sscanf(s.c_str(), "%lld/%lld%c", &a, &b, &extra) != 2) r.fail(p, "must read like \"3/4\"");
        n = a;
        d = b;
      } else if (sig->is_array() && sig->size() == 2) {
        n = r.integer((*sig)[0], childPlace(p, 0));
        d = r.integer((*sig)[1], childPlace(p, 1));
      } else {
        r.fail(p, "must be a text like \"3/4\" or a list [3, 4]");
      }
      // 0 stands for a host that leaves the field empty.
      if (n < 0 || n > 64) r.fail(p, "the numerator must be from 1 to 64 (or 0, a host that gives none)");
      // d & (d - 1) clears the lowest set bit, so the result is 0 for powers of two and for 0
      // itself: 8 & 7 is 0, but 6 & 5 is 4 and is refused.
      if (d < 0 || d > 64 || (d & (d - 1)) != 0)
        r.fail(p, "the denominator must be 1, 2, 4, 8, 16, 32 or 64 (or 0, a host that gives none)");
      t.time_signature = std::make_pair(static_cast<int32_t>(n), static_cast<int32_t>(d));
    }
    if (const Json* playing = r.member(j, "playing")) t.playing = r.boolean(*playing, childPlace(place, "playing"));
    return t;
  }

  // A song position: a time, negative ones too.
  int64_t songPosition(const Json& j, const std::string& place) const {
    // Built like Reader::time, but it lets negative values through, since a song may be positioned
    // before its start.
    std::optional<int64_t> t;
    if (j.is_string()) {
      t = parseSignedTime(j.get<std::string>(), m_plan.sample_rate);
    } else if (j.is_number()) {
      const double v = j.get<double>();
      if (v == std::floor(v) && std::fabs(v) <= 4294967295.0) t = static_cast<int64_t>(v);
    }
    if (!t) r.fail(place, "must be a song position: a whole number of samples, or a text like \"1.5s\", \"-250ms\"");
    return *t;
  }

  // The result is stored in an optional, so a missing "loop" differs from "loop": false, which
  // comes back here with on = false. The value true is refused, as it gives no loop points.
  LoopSetting loopSetting(const Json& j, const std::string& place) const {
    LoopSetting loop;
    if (j.is_boolean() && !j.get<bool>()) return loop;
    if (!j.is_object()) r.fail(place, "must be {\"start\": ..., \"end\": ...} or false (no loop)");
    r.expectKeys(j, place, {"start", "end"});
    loop.on = true;
    loop.start = songPosition(r.required(j, place, "start"), childPlace(place, "start"));
    loop.end = songPosition(r.required(j, place, "end"), childPlace(place, "end"));
    // Equal points are refused too, as the loop would have no length.
    if (loop.end <= loop.start) r.fail(childPlace(place, "end"), "the loop must end after its start");
    return loop;
  }

  // The names are collected in the order of the file. A file is not opened here; its path is
  // merely resolved.
  void plugins() {
    const Json& j = r.required(m_root, "", "plugins");
    r.expectObject(j, "/plugins");
    if (j.empty()) r.fail("/plugins", "the patch names no plug-in file");
    for (const auto& [name, path] : j.items()) {
      const std::string place = childPlace("/plugins", name);
      m_plan.plugins.push_back(PluginEntry{name, r.path(path, place), place});
    }
  }

  // Runs after plugins(), whose names it checks against.
  void instances() {
    const Json& j = r.required(m_root, "", "instances");
    r.expectObject(j, "/instances");
    if (j.empty()) r.fail("/instances", "the patch has no instance");
    for (const auto& [name, body] : j.items()) {
      const std::string place = childPlace("/instances", name);
      if (name.empty()) r.fail(place, "an instance needs a name");
      // pinRef() cuts a reference at its first dot, so a dot in the instance name would put part
      // of that name into the label.
      if (name.find('.') != std::string::npos)
        r.fail(place, "an instance name cannot hold \".\" (pins are named \"instance.pin\")");
      r.expectObject(body, place);
      r.expectKeys(body, place, {"plugin", "pins", "gui"});
      InstanceEntry instance{name, r.text(r.required(body, place, "plugin"), childPlace(place, "plugin")), {}, {}, place};
      const auto& plugins = m_plan.plugins;
      if (std::none_of(plugins.begin(), plugins.end(), [&](const PluginEntry& p) { return p.name == instance.plugin; }))
        r.fail(childPlace(place, "plugin"), "unknown plug-in \"" + instance.plugin +
                                                "\" (the patch's plug-ins: " + pluginNames() + ")");
      instance.pins = settings(body, place, "pins", name, false);
      instance.gui = settings(body, place, "gui", name, true);
      m_plan.instances.push_back(std::move(instance));
    }
  }

  // Reads the "pins" or "gui" object of one instance; without the key the list is empty. The label
  // may carry an occurrence, while the place keeps the key as written: "File Pos#1" gives the
  // label "File Pos" and occurrence 1, at ".../pins/File Pos#1".
  std::vector<PinSetting> settings(const Json& body, const std::string& place, const char* key,
                                   const std::string& instance, bool gui) {
    std::vector<PinSetting> out;
    const Json* j = r.member(body, key);
    if (!j) return out;
    const std::string p = childPlace(place, key);
    r.expectObject(*j, p);
    for (const auto& [label, value] : j->items()) {
      const std::string vp = childPlace(p, label);
      const auto [name, occurrence] = splitOccurrence(label);
      out.push_back(setting(PinRef{instance, name, occurrence, gui, vp}, value, vp));
    }
    return out;
  }

  // An object is taken for a stream, a plain value is kept as JSON because its meaning depends on
  // the pin's datatype, and a list or null is refused. Shared by the instances' settings and by
  // events.
  PinSetting setting(PinRef pin, const Json& value, const std::string& place) {
    PinSetting s{std::move(pin), Json(), std::nullopt, place};
    if (value.is_object()) {
      s.stream = stream(value, place);
      // The stream is parsed first, so a mistake inside it is reported ahead of this one.
      if (s.pin.gui) r.fail(place, "a GUI pin holds one value, not a stream");
    } else if (value.is_number() || value.is_boolean() || value.is_string()) {
      s.value = value;
    } else {
      r.fail(place, std::string("a pin value is a number, true or false, a text, or a stream object; not ") +
                        kindName(value));
    }
    return s;
  }

  // Expects an object, which setting() has made sure of. The shape is read first because it
  // decides which other keys are accepted.
  StreamPlan stream(const Json& j, const std::string& place) {
    StreamPlan s;
    s.place = place;
    const std::string shape = r.text(r.required(j, place, "stream"), childPlace(place, "stream"));
    // Overwrites the field if the key is there and otherwise leaves the default of StreamPlan.
    auto num = [&](const char* key, double& field) {
      if (const Json* m = r.member(j, key)) field = r.volts(*m, childPlace(place, key));
    };
    if (shape == "sine" || shape == "square" || shape == "saw") {
      s.shape = shape == "sine" ? StreamPlan::Shape::Sine
                                : shape == "square" ? StreamPlan::Shape::Square : StreamPlan::Shape::Saw;
      // "duty" is accepted for the square alone. For sine and saw the key check has already
      // refused it, so the shared duty code below sees the default of 0.5 and passes.
      if (shape == "square") r.expectKeys(j, place, {"stream", "frequency", "amplitude", "offset", "phase", "duty"});
      else r.expectKeys(j, place, {"stream", "frequency", "amplitude", "offset", "phase"});
      s.frequency = r.number(r.required(j, place, "frequency"), childPlace(place, "frequency"));
      if (s.frequency < 0.0) r.fail(childPlace(place, "frequency"), "must not be negative");
      num("amplitude", s.amplitude);
      num("offset", s.offset);
      num("phase", s.phase);
      num("duty", s.duty);
      if (s.duty < 0.0 || s.duty > 1.0) r.fail(childPlace(place, "duty"), "must be from 0 to 1");
    } else if (shape == "ramp") {
      s.shape = StreamPlan::Shape::Ramp;
      r.expectKeys(j, place, {"stream", "from", "to", "duration"});
      s.from = r.volts(r.required(j, place, "from"), childPlace(place, "from"));
      s.to = r.volts(r.required(j, place, "to"), childPlace(place, "to"));
      // A duration is converted to samples here; without the key it stays 0, which stands for the
      // whole render.
      if (const Json* d = r.member(j, "duration"))
        s.duration = r.time(*d, childPlace(place, "duration"), m_plan.sample_rate);
    } else if (shape == "samples") {
      s.shape = StreamPlan::Shape::Samples;
      r.expectKeys(j, place, {"stream", "values"});
      const std::string vp = childPlace(place, "values");
      const Json& values = r.required(j, place, "values");
      if (!values.is_array() || values.empty()) r.fail(vp, "must be a list of at least one number (volts)");
      // Each element has its own place, so a bad third value is reported at ".../values/2".
      for (size_t i = 0; i < values.size(); ++i) s.values.push_back(r.volts(values[i], childPlace(vp, i)));
    } else if (shape == "wav") {
      s.shape = StreamPlan::Shape::Wav;
      r.expectKeys(j, place, {"stream", "file", "channel", "loop", "gain"});
      s.file = r.path(r.required(j, place, "file"), childPlace(place, "file"));
      if (const Json* c = r.member(j, "channel")) {
        // The upper bound cannot be checked here, as the WAV file has not been read.
        const int64_t channel = r.integer(*c, childPlace(place, "channel"));
        if (channel < 0) r.fail(childPlace(place, "channel"), "channels count from 0");
        s.channel = static_cast<int32_t>(channel);
      }
      if (const Json* l = r.member(j, "loop")) s.loop = r.boolean(*l, childPlace(place, "loop"));
      num("gain", s.gain);
    } else {
      r.fail(childPlace(place, "stream"),
             "unknown stream \"" + shape + "\" (known: sine, square, saw, ramp, samples, wav)");
    }
    return s;
  }

  std::string pluginNames() const {
    std::vector<std::string> names;
    for (const auto& p : m_plan.plugins) names.push_back(p.name);
    return joinNames(names);
  }
  std::string instanceNames() const {
    std::vector<std::string> names;
    for (const auto& i : m_plan.instances) names.push_back(i.name);
    return joinNames(names);
  }

  // Sees the instances collected so far, so it is of use once instances() has finished.
  void checkInstance(const std::string& name, const std::string& place) const {
    const auto& list = m_plan.instances;
    if (std::none_of(list.begin(), list.end(), [&](const InstanceEntry& i) { return i.name == name; }))
      r.fail(place, "no instance \"" + name + "\" in the patch (instances: " + instanceNames() + ")");
  }

  // "instance.pin", "instance.gui:pin", "instance.pin#1", or
  // {"instance": ..., "pin": ... | "gui": ..., "occurrence": n}.
  PinRef pinRef(const Json& j, const std::string& place, bool gui_allowed) {
    PinRef ref;
    ref.place = place;
    if (j.is_string()) {
      const std::string t = j.get<std::string>();
      // The first dot separates, so labels may hold dots: "delay.Out.L" is the pin "Out.L" of
      // "delay".
      const size_t dot = t.find('.');
      if (dot == std::string::npos || dot == 0 || dot + 1 == t.size())
        r.fail(place, "\"" + t + "\" does not name a pin: write \"instance.pin\"");
      ref.instance = t.substr(0, dot);
      std::string rest = t.substr(dot + 1);
      if (rest.rfind("gui:", 0) == 0) {
        ref.gui = true;
        rest = rest.substr(4);
      }
      // Done after the "gui:" prefix is gone, so that the prefix does not become part of the
      // label.
      std::tie(ref.label, ref.occurrence) = splitOccurrence(rest);
    } else if (j.is_object()) {
      r.expectKeys(j, place, {"instance", "pin", "gui", "occurrence"});
      ref.instance = r.text(r.required(j, place, "instance"), childPlace(place, "instance"));
      const Json* pin = r.member(j, "pin");
      const Json* gui = r.member(j, "gui");
      // Comparing the two tests refuses both keys together as well as neither.
      if ((pin != nullptr) == (gui != nullptr)) r.fail(place, "give either \"pin\" or \"gui\"");
      ref.gui = gui != nullptr;
      ref.label = r.text(pin ? *pin : *gui, childPlace(place, pin ? "pin" : "gui"));
      if (const Json* o = r.member(j, "occurrence")) {
        const int64_t occurrence = r.integer(*o, childPlace(place, "occurrence"));
        if (occurrence < 0) r.fail(childPlace(place, "occurrence"), "occurrences count from 0");
        ref.occurrence = static_cast<int32_t>(occurrence);
      }
    } else {
      r.fail(place, std::string("a pin is named by a text \"instance.pin\" or an object, not ") + kindName(j));
    }
    if (ref.gui && !gui_allowed) r.fail(place, "GUI pins cannot be connected (the host holds their values)");
    checkInstance(ref.instance, place);
    return ref;
  }

  // Passes false for gui_allowed, so GUI pins are refused at either end. Which end is an output
  // and which an input is not checked here.
  void connections() {
    const Json* j = r.member(m_root, "connections");
    if (!j) return;
    if (!j->is_array()) r.fail("/connections", std::string("must be a list, not ") + kindName(*j));
    for (size_t i = 0; i < j->size(); ++i) {
      const std::string place = childPlace("/connections", i);
      const Json& c = (*j)[i];
      r.expectObject(c, place);
      r.expectKeys(c, place, {"from", "to"});
      ConnectionEntry connection{pinRef(r.required(c, place, "from"), childPlace(place, "from"), false),
                          pinRef(r.required(c, place, "to"), childPlace(place, "to"), false), place};
      m_plan.connections.push_back(std::move(connection));
    }
  }

  // Each entry becomes a channel of the output, in the order of the list.
  void record() {
    const Json& j = r.required(m_root, "", "record");
    if (!j.is_array() || j.empty()) r.fail("/record", "must be a list of at least one pin");
    for (size_t i = 0; i < j.size(); ++i) {
      PinRef ref = pinRef(j[i], childPlace("/record", i), true);
      for (const auto& earlier : m_plan.record)
        if (earlier.sameAs(ref)) r.fail(ref.place, ref.text() + " is recorded twice");
      m_plan.record.push_back(std::move(ref));
    }
  }

  // Reads each event as either a transport change or a pin setting, then puts them in time order.
  // An event's place is fixed beforehand, so a later error still points at its position in the
  // file.
  void events() {
    const Json* j = r.member(m_root, "events");
    if (!j) return;
    if (!j->is_array()) r.fail("/events", std::string("must be a list, not ") + kindName(*j));
    for (size_t i = 0; i < j->size(); ++i) {
      const std::string place = childPlace("/events", i);
      const Json& e = (*j)[i];
      r.expectObject(e, place);
      EventEntry event;
      event.place = place;
      event.at = r.time(r.required(e, place, "at"), childPlace(place, "at"), m_plan.sample_rate);
      // Samples count from 0: in a render of 100 samples, 99 is the last time accepted.
      if (event.at >= m_plan.length)
        r.fail(childPlace(place, "at"), "comes at or after the end of the render (sample " +
                                            std::to_string(m_plan.length) + ")");
      if (const Json* t = r.member(e, "transport")) {
        r.expectKeys(e, place, {"at", "transport"});
        event.transport = transport(*t, childPlace(place, "transport"));
      } else {
        r.expectKeys(e, place, {"at", "instance", "pin", "gui", "occurrence", "value"});
        // An event mixes the pin's keys with its own. pinRef() would refuse "at" and "value" as
        // unknown, so the pin's keys are copied into an object of their own.
        Json ref = Json::object();
        for (const char* key : {"instance", "pin", "gui", "occurrence"})
          if (const Json* m = r.member(e, key)) ref[key] = *m;
        // Checked ahead of pinRef(), which would report just the missing "instance" and not
        // mention the "transport" alternative.
        if (!r.member(e, "instance")) r.fail(place, "an event names an \"instance\" and a \"pin\" (or \"gui\"), or gives \"transport\"");
        PinRef pin = pinRef(ref, place, true);
        const std::string vp = childPlace(place, "value");
        event.setting = setting(std::move(pin), r.required(e, place, "value"), vp);
      }
      m_plan.events.push_back(std::move(event));
    }
    // Must be stable: events at the same sample keep the order of the file, so of two settings of
    // one pin at that sample the later one written stays last.
    std::stable_sort(m_plan.events.begin(), m_plan.events.end(),
                     [](const EventEntry& a, const EventEntry& b) { return a.at < b.at; });
  }

  void output() {
    const Json* j = r.member(m_root, "output");
    if (!j) return;
    r.expectObject(*j, "/output");
    r.expectKeys(*j, "/output", {"wav", "csv"});
    if (const Json* w = r.member(*j, "wav")) m_plan.wav = r.path(*w, "/output/wav");
    if (const Json* c = r.member(*j, "csv")) m_plan.csv = r.path(*c, "/output/csv");
  }

  // A reference, not a copy; see the constructor.
  const Json& m_root;
  Reader r;
  PatchPlan m_plan;
};

// Follows the parser's way through the text to name the place of a key that
// appears twice in one object (JSON readers keep only one of them, which
// would lose a pin value without a word) and the place the parser is at
// when a number does not fit. The parser copies its callback, so the way
// is kept in shared state.
class ParsePlaces {
 public:
  // The frames are allocated here and shared by the copies, so the object that parsePatch() keeps
  // can report the place its copy had reached.
  explicit ParsePlaces(std::string file) : m_file(std::move(file)), m_frames(std::make_shared<std::vector<Frame>>()) {}

  // Keeps a stack with one frame for each object or array still open. The frames are pushed and
  // popped with the start and end events, so back() in the key case is the object the key belongs
  // to. Returning true keeps the value in the tree.
  bool operator()(int, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    auto& frames = *m_frames;
    switch (event) {
      case E::object_start: frames.push_back(Frame{false, 0, {}, {}}); break;
      case E::array_start: frames.push_back(Frame{true, 0, {}, {}}); break;
      case E::key: {
        Frame& top = frames.back();
        const std::string key = parsed.get<std::string>();
        // The frame still holds the previous key at this point, so the place is built from the
        // parents plus the new key. In {"a": {"x": 1, "y": 2, "x": 3}} that gives "/a/x", where
        // current() would say "/a/y".
        if (!top.keys.insert(key).second)
          throw PatchError(m_file, childPlace(placeOfParent(), key),
                           "the key \"" + key + "\" appears twice in this object");
        top.key = key;
        break;
      }
      // A simple value is complete at once, whereas a nested object or array counts as one element
      // of its parent after its end event.
      case E::value: step(); break;
      case E::object_end:
      case E::array_end:
        // Pop before step: the index to advance belongs to the enclosing array, not to the one
        // that has just ended.
        frames.pop_back();
        step();
        break;
    }
    return true;
  }

  // The place of the value the parser reads now.
  std::string current() const {
    std::string place;
    for (const auto& f : *m_frames) place = f.array ? childPlace(place, f.index) : childPlace(place, f.key);
    return place;
  }

 private:
  // One open object or array. An array uses index, the element being read; an object uses key, the
  // member being read, and keys, those seen so far.
  struct Frame {
    bool array;
    size_t index;
    std::string key;
    std::set<std::string> keys;
  };
  void step() {
    // Members of an object are told apart by key, so nothing advances there. The stack is empty
    // once the outermost value has ended.
    if (!m_frames->empty() && m_frames->back().array) ++m_frames->back().index;
  }
  std::string placeOfParent() const {
    std::string place;
    const auto& frames = *m_frames;
    for (size_t i = 0; i + 1 < frames.size(); ++i)
      place = frames[i].array ? childPlace(place, frames[i].index) : childPlace(place, frames[i].key);
    return place;
  }

  std::string m_file;
  std::shared_ptr<std::vector<Frame>> m_frames;
};

std::string parseErrorText(const nlohmann::json::parse_error& e) {
  // "[json.exception.parse_error.101] parse error at line 3, column 6: ..."
  std::string what = e.what();
  const std::string marker = "parse error at ";
  const size_t at = what.find(marker);
  return at == std::string::npos ? what : what.substr(at + marker.size());
}

}  // namespace

// Failures of the JSON library and of the overrides are turned into PatchError here, so callers
// see them in one form. A PatchError thrown by ParsePlaces for a repeated key passes through both
// handlers unchanged.
PatchPlan parsePatch(const std::string& text, const std::string& file, const std::string& folder,
                     const PatchOverrides& overrides) {
  Json root;
  ParsePlaces places(file);
  try {
    root = Json::parse(text, places, /*allow_exceptions=*/true, /*ignore_comments=*/true);
  } catch (const nlohmann::json::parse_error& e) {
    // No place is given, as the message already holds the line and column.
    throw PatchError(file, "", parseErrorText(e));
  } catch (const nlohmann::json::out_of_range&) {
    // Thrown for a number that does not fit, before its value event arrives, so the frames still
    // point at that number.
    throw PatchError(file, places.current(), kBeyondRange);
  }
  try {
    // Applied to the tree before PatchParser reads it, so overridden values go through the same
    // checks as those in the file.
    applyOverrides(root, overrides);
  } catch (const std::invalid_argument& e) {
    throw PatchError(file, "", e.what());
  }
  PatchPlan plan = PatchParser(root, Reader(file, folder)).parse();
  plan.folder = folder;
  plan.overrides = overrides;
  return plan;
}

std::string readStandardInput() {
  std::ostringstream text;
  text << std::cin.rdbuf();
  return text.str();
}

// The patch's own folder, not the current one, is the base of relative paths, so a patch finds its
// files wherever the program is started.
PatchPlan readPatchFile(const std::string& path, const PatchOverrides& overrides) {
  if (path == "-") return parsePatch(readStandardInput(), "<stdin>", ".", overrides);
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  // Tested ahead of the stream's state because opening a folder succeeds on some platforms. The
  // error code keeps is_directory() from throwing its own exception; a path that does not exist
  // falls through to the next check.
  if (fs::is_directory(path, ec)) throw PatchError(path, "", "is a folder, not a patch file");
  if (!in) throw PatchError(path, "", "cannot open the patch file");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw PatchError(path, "", "cannot read the patch file");
  fs::path folder = fs::path(path).parent_path();
  // A bare file name such as "a.json" has an empty parent path, which means the current folder.
  if (folder.empty()) folder = ".";
  return parsePatch(text.str(), path, folder.string(), overrides);
}

}  // namespace cli
