/*
 * Turns a PatchPlan into a patch with its instances, connections, values, recorded channels and
 * timed events, or throws PatchError at the first thing that does not fit. The steps in build
 * depend on their order, since each one looks up what earlier ones left in m_files, m_instances,
 * m_connected and m_edges. A DSP setting is checked by dspInput, turned by interpret into a
 * PinWrite, and then applied by write as a starting value or placed on the timeline by timeWrite.
 * GUI settings go through guiWrite instead, and the starting ones wait as callbacks in on_open.
 * Warnings gather along the way and are handed over at the end.
 */
#include "patch_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <filesystem>
#include <map>
#include <set>

#include "host/host_error.h"
#include "plugin_interface/host_limits.h"
#include "signal_source.h"
#include "wav_file.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

// For messages: a and b give "a", "b", and an empty list gives the bare word none.
std::string quotedList(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "\"" : ", \"") + i + "\"";
  return out.empty() ? "none" : out;
}

// A number, or one of the texts JSON has no number for.
std::optional<double> floatValue(const Json& v) {
  // The texts must match exactly, so "NaN" and "1.5" give no value, as do booleans and null. The
  // caller words the error, because it knows the pin.
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  const std::string t = v.get<std::string>();
  if (t == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (t == "inf") return std::numeric_limits<double>::infinity();
  if (t == "-inf") return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

// What a setting writes into a DSP input.
struct PinWrite {
  // kind tells which of the other fields counts. The stream pointer leads into the plan and is not
  // owned, so a PinWrite must not outlive the plan.
  enum class Kind { Value, Text, Stream } kind = Kind::Value;
  double value = 0.0;  // buffer units for sample pins
  std::string text;
  const StreamPlan* stream = nullptr;
};

// Good for one build: build moves the result out of m_built. The plan is held by reference and
// must stay alive until build returns.
class Builder {
 public:
  explicit Builder(const PatchPlan& plan) : m_plan(plan) {}

  BuiltPatch build() {
    m_built.patch = std::make_unique<host::Patch>(static_cast<float>(m_plan.sample_rate), m_plan.block_size);
    host::Patch& patch = *m_built.patch;
    patch.setFileFolder(m_plan.folder);
    // Clock 0 makes these the settings the render starts with; events call the same function with
    // a later clock.
    applyTransport(patch.transport(), m_plan.transport, 0);
    loadPlugins();
    addInstances();
    connect();
    // Needs the edges connect has collected. It comes before values are written, so a patch that
    // cannot run is refused before stream files are read.
    checkCycles();
    // Comes after connect because dspInput refuses a value for an input that is in m_connected.
    settings();
    record();
    events();
    // Moved last, since both settings and events can still add warnings.
    m_built.warnings = std::move(m_warnings);
    // The explicit move is needed because a member is not moved on return by itself, and the
    // patch's unique_ptr cannot be copied. The patch keeps its address, so the instance pointers
    // in on_open and the channels stay valid.
    return std::move(m_built);
  }

 private:
  [[noreturn]] void fail(const std::string& place, const std::string& message) const {
    throw PatchError(m_plan.file, place, message);
  }

  // A finite value past the float range would reach the module as infinity.
  void checkFloatRange(double value, const std::string& place, const std::string& name) const {
    // NaN and infinity pass, because a patch may ask for them by name; 1e39 is finite but beyond
    // the float range and is refused.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
      fail(place, name + ": " + formatValue(value) + " is too large for a float (at most 3.4e38)");
  }
  static std::string formatValue(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }

  // The tempo first, so that a position in quarter notes and its samples agree.
  static void applyTransport(host::Transport& transport, const TransportSettings& t, uint32_t clock) {
    if (t.tempo) transport.setTempo(*t.tempo, clock);
    if (t.time_signature) transport.setTimeSignature(t.time_signature->first, t.time_signature->second);
    if (t.playing) transport.setPlaying(*t.playing, clock);
    if (t.position) transport.locate(static_cast<double>(*t.position), clock);
    // Applied after the sample position, so when both are given the quarter notes have the last
    // word.
    if (t.quarter_notes) transport.setPpqPosition(*t.quarter_notes, clock);
    // There are three cases: no loop entry leaves the loop as it is, an entry that is on sets its
    // bounds, and one that is off clears it.
    if (t.loop) {
      if (t.loop->on) transport.setLoop(static_cast<double>(t.loop->start), static_cast<double>(t.loop->end), clock);
      else transport.clearLoop(clock);
    }
    // The sense is turned round: available false makes the transport answer null.
    if (t.available) transport.setAnswerNull(!*t.available);
  }

  void loadPlugins() {
    for (const auto& p : m_plan.plugins) {
      try {
        // Kept under the plan's name for it, so that several instances of one plug-in share a
        // single opened file.
        m_files[p.name] = host::PluginFile::open(p.path);
      } catch (const host::HostError& e) {
        fail(p.place, std::string("cannot load the plug-in: ") + e.what());
      }
    }
  }

  void addInstances() {
    for (const auto& i : m_plan.instances) {
      try {
        // The plan must name a plug-in it lists, since at() throws std::out_of_range for an
        // unknown name, which this handler does not catch. The stored address is used throughout
        // the build and later by the GUI callbacks, so the instance must stay where it is.
        m_instances[i.name] = &m_built.patch->add(m_files.at(i.plugin), i.name);
      } catch (const host::HostError& e) {
        fail(i.place, std::string("cannot create the instance: ") + e.what());
      }
    }
  }

  host::Instance& instance(const PinRef& ref) const { return *m_instances.at(ref.instance); }

  host::Instance& guiOwner(const PinRef& ref) const {
    host::Instance& owner = instance(ref);
    // Checked before GUI pins are counted or searched, so the message names the missing GUI half
    // rather than a missing label.
    if (!owner.hasGui())
      fail(ref.place, ref.instance + " (" + owner.moduleName() + ") has no GUI half, so no GUI pin \"" +
                          ref.label + "\"");
    return owner;
  }

  // Index of the DSP or GUI pin the reference names.
  int32_t resolve(const PinRef& ref) const {
    std::vector<std::string> labels;
    // Labels may repeat, so all matches are kept in pin order and the occurrence picks one. With
    // "In" on pins 1 and 4, occurrence 0 gives 1 and occurrence 1 gives 4.
    std::vector<int32_t> matches;
    if (ref.gui) {
      const host::Instance& owner = guiOwner(ref);
      for (int32_t i = 0; i < owner.guiPinCount(); ++i) {
        labels.push_back(owner.guiPin(i).name);
        if (owner.guiPin(i).name == ref.label) matches.push_back(i);
      }
    } else {
      for (const auto& p : instance(ref).pins()) {
        labels.push_back(p.label);
        // Callers use the returned index as a position in pins(), so a pin's index must equal its
        // place in that list.
        if (p.label == ref.label) matches.push_back(p.index);
      }
    }
    const std::string kind = ref.gui ? "GUI pin" : "pin";
    if (matches.empty()) {
      std::string hint;
      // The hint goes one way: a DSP label that is missing is looked up among the GUI pins, but
      // not the reverse.
      if (!ref.gui) {
        const host::Instance& owner = instance(ref);
        for (int32_t i = 0; i < owner.guiPinCount(); ++i)
          if (owner.guiPin(i).name == ref.label) hint = " (a GUI pin has that label: write \"gui:" + ref.label + "\")";
      }
      fail(ref.place, ref.instance + " (" + instance(ref).moduleName() + ") has no " + kind + " \"" + ref.label +
                          "\"" + hint + "; its " + kind + "s: " + quotedList(labels));
    }
    if (ref.occurrence >= static_cast<int32_t>(matches.size()))
      fail(ref.place, ref.instance + " has " + std::to_string(matches.size()) + " " + kind + "(s) labelled \"" +
                          ref.label + "\"; occurrence " + std::to_string(ref.occurrence) +
                          " does not exist (occurrences count from 0)");
    return matches[static_cast<size_t>(ref.occurrence)];
  }

  void connect() {
    // Remembers for each input the place of the connection that took it, for the message about a
    // second one. Outputs are not tracked, as one output may feed many inputs.
    std::map<std::pair<host::Instance*, int32_t>, std::string> connected_by;
    for (const auto& c : m_plan.connections) {
      host::Instance& from = instance(c.from);
      host::Instance& to = instance(c.to);
      const int32_t out = resolve(c.from);
      const int32_t in = resolve(c.to);
      const host::PinInfo& o = from.pins()[static_cast<size_t>(out)];
      const host::PinInfo& i = to.pins()[static_cast<size_t>(in)];
      if (o.direction != DR_OUT) fail(c.from.place, c.from.text() + " is an input; a connection starts at an output");
      if (i.direction != DR_IN) fail(c.to.place, c.to.text() + " is an output; a connection ends at an input");
      if (o.datatype != i.datatype)
        fail(c.place, std::string("cannot connect ") + c.from.text() + " (" + host::datatypeName(o.datatype) +
                          ") to " + c.to.text() + " (" + host::datatypeName(i.datatype) + "): the datatypes differ");
      // emplace leaves an existing entry untouched, so on a clash it->second is still the place of
      // the earlier connection.
      auto [it, fresh] = connected_by.emplace(std::make_pair(&to, in), c.place);
      if (!fresh) fail(c.to.place, "the input " + c.to.text() + " is connected already (by " + it->second + ")");
      try {
        m_built.patch->connect(from, out, to, in);
      } catch (const host::HostError& e) {
        fail(c.place, e.what());
      }
      // Recorded once the host has accepted the connection. The edge points into the plan's list
      // and is used later by checkCycles and listItems.
      m_connected.insert({&to, in});
      m_edges.push_back(&c);
    }
  }

  // The host runs every instance after the ones that feed it, within the
  // same block, so a loop of connections cannot run at all, even where a
  // module in it (the unit delay) only passes on what it took a sample
  // before: its whole block still waits for the block it is fed.
  void checkCycles() const {
    // A depth-first walk over instances, where `path` holds the connections leading to the current
    // one. For A -> B -> C -> A it stands at C with A -> B and B -> C on the path, and finds A
    // still in state 1.
    std::map<std::string, std::vector<const ConnectionEntry*>> out;
    for (const auto* c : m_edges) out[c->from.instance].push_back(c);
    std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
    std::vector<const ConnectionEntry*> path;
    std::function<void(const std::string&)> visit = [&](const std::string& node) {
      state[node] = 1;
      // The recursion may add entries to `out` while this list is being walked. That is fine with
      // std::map, whose references survive insertion; a container that moves its elements would
      // break the loop.
      for (const auto* c : out[node]) {
        const std::string& next = c->to.instance;
        if (state[next] == 1) {
          std::string loop;
          // The path may begin with connections that only lead up to the cycle, so the message
          // starts at the one leaving `next`. For an instance feeding itself there is none, and
          // the closing connection alone is printed.
          auto start = std::find_if(path.begin(), path.end(),
                                    [&](const ConnectionEntry* p) { return p->from.instance == next; });
          for (auto it = start; it != path.end(); ++it) loop += (*it)->from.text() + " -> " + (*it)->to.text() + ", ";
          loop += c->from.text() + " -> " + c->to.text();
          fail(c->place, "the connections form a cycle the engine cannot order (" + loop +
                             "): it runs every instance after the instances that feed it, within each block, " +
                             "so no loop of connections can run, not even one through a delay");
        }
        if (state[next] == 0) {
          path.push_back(c);
          visit(next);
          path.pop_back();
        }
      }
      // Everything reachable from here is free of cycles, so a second route to this instance need
      // not walk it again.
      state[node] = 2;
    };
    // The connections may form several separate groups, so each instance not yet reached starts a
    // walk of its own.
    for (const auto& i : m_plan.instances)
      if (state[i.name] == 0) visit(i.name);
  }

  PinWrite interpret(const PinSetting& s, const host::PinInfo& pin) const {
    // Tested before the datatype, since a setting with a stream is judged by streamWrite and its
    // JSON value is not read.
    if (s.stream) return streamWrite(s, pin);
    const std::string& place = s.place;
    const std::string name = s.pin.text();
    const Json& v = s.value;
    PinWrite w;
    switch (pin.datatype) {
      case DT_FSAMPLE:
        w.value = sampleValue(v, place, name);
        return w;
      case DT_FLOAT:
        w.value = floatPinValue(v, place, name);
        return w;
      case DT_BOOL:
        w.value = boolValue(v, place, name);
        return w;
      case DT_WORD:
        w.value = wordValue(v, place, name);
        return w;
      case DT_CHOICE:
        w.value = choiceValue(v, pin, place, name);
        return w;
      case DT_STRING:
        w.kind = PinWrite::Kind::Text;
        w.text = textValue(v, pin, place, name);
        return w;
      default:
        fail(place, name + " has a datatype (" + std::to_string(pin.datatype) + ") the patch file cannot set");
    }
  }

  PinWrite streamWrite(const PinSetting& s, const host::PinInfo& pin) const {
    if (pin.datatype != DT_FSAMPLE)
      fail(s.place, s.pin.text() + " is a " + std::string(host::datatypeName(pin.datatype)) +
                        " pin; only sample inputs take streams");
    PinWrite w;
    w.kind = PinWrite::Kind::Stream;
    w.stream = &*s.stream;
    // Opens the file already at this point, so that one that cannot be read is reported at the
    // stream's place and a rate warning can be given. Other shapes skip this check.
    if (s.stream->shape == StreamPlan::Shape::Wav) checkStreamFile(*s.stream);
    return w;
  }

  // In buffer units.
  double sampleValue(const Json& v, const std::string& place, const std::string& name) const {
    const auto volts = floatValue(v);
    if (!volts) fail(place, name + " is a sample input: give volts (a number, \"nan\", \"inf\" or \"-inf\") or a stream object");
    // The limit is applied to the volts as written, before the division, so the message shows the
    // number the user gave.
    checkFloatRange(*volts, place, name);
    return *volts / SE_VOLTS_PER_UNIT;
  }

  double floatPinValue(const Json& v, const std::string& place, const std::string& name) const {
    const auto value = floatValue(v);
    if (!value) fail(place, name + " is a float pin: give a number, \"nan\", \"inf\" or \"-inf\"");
    checkFloatRange(*value, place, name);
    return *value;
  }

  double boolValue(const Json& v, const std::string& place, const std::string& name) const {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    // The numbers 0 and 1 are accepted besides true and false; 2 or 0.5 is refused rather than
    // taken as true.
    if (v.is_number() && (v.get<double>() == 0.0 || v.get<double>() == 1.0)) return v.get<double>();
    fail(place, name + " is a bool pin: give true or false");
  }

  double wordValue(const Json& v, const std::string& place, const std::string& name) const {
    // The type is tested first because get<double> throws on a text. 2.5 fails the floor test, and
    // the limit is symmetric: -2147483647 passes and -2147483648 does not.
    if (!v.is_number() || v.get<double>() != std::floor(v.get<double>()) || std::fabs(v.get<double>()) > 2147483647.0)
      fail(place, name + " is a word pin: give a whole number");
    return v.get<double>();
  }

  // An item's label or its value.
  double choiceValue(const Json& v, const host::PinInfo& pin, const std::string& place, const std::string& name) const {
    const auto items = host::parseChoiceList(pin.list_text);
    std::vector<std::string> labels;
    for (const auto& item : items) labels.push_back(item.label);
    // A text is compared with labels alone, so "3" does not mean the value 3 unless an item is
    // labelled so. If two items share a label, the first one's value is taken.
    if (v.is_string()) {
      for (const auto& item : items)
        if (item.label == v.get<std::string>()) return item.value;
      fail(place, name + " has no list item \"" + v.get<std::string>() + "\"; its items: " + quotedList(labels));
    }
    if (!v.is_number() || v.get<double>() != std::floor(v.get<double>()) || std::fabs(v.get<double>()) > 32767.0)
      fail(place, name + " is a list pin: give an item (" + quotedList(labels) + ") or its value, a whole number");
    const double value = v.get<double>();
    // Reached by numbers only: a value found through its label comes from the list itself and
    // needs no such check.
    checkListValue(name, pin, value, place, m_warnings);
    return value;
  }

  std::string textValue(const Json& v, const host::PinInfo& pin, const std::string& place,
                        const std::string& name) const {
    if (!v.is_string()) fail(place, name + " is a text pin: give a text");
    const std::string text = v.get<std::string>();
    // The check gets the file in two spellings, while the pin receives the text as written, with
    // neither folder path put into it.
    checkSampleFile(name, pin, resolved(text), asTheHostResolves(text), m_plan.sample_rate, place, m_warnings);
    return text;
  }

  std::string resolved(const std::string& path) const {
    // With the folder "songs", "../a.wav" becomes "a.wav". An empty or absolute path is returned
    // unchanged.
    if (path.empty() || fs::path(path).is_absolute()) return path;
    // With "/" on Windows too: the paths the messages print are the same on both builds.
    return (fs::path(m_plan.folder) / path).lexically_normal().generic_string();
  }

  // The path HOST_RESOLVE_FILENAME hands a module for the text.
  std::string asTheHostResolves(const std::string& text) const {
    const fs::path path(text);
    // The joined path is not normalised, unlike in resolved: with the folder "songs", "../a.wav"
    // keeps its "..".
    if (text.empty() || !path.is_relative() || m_plan.folder.empty()) return text;
    return (fs::path(m_plan.folder) / path).string();
  }

  void checkStreamFile(const StreamPlan& stream) const {
    try {
      // The reader lives just long enough to give the sample rate; signalOf reads the samples
      // separately.
      const WavReader reader(stream.file);
      checkStreamRate(stream.file, reader.sampleRate(), m_plan.sample_rate, stream.place, m_warnings);
    } catch (const std::runtime_error& e) {
      fail(stream.place, e.what());
    }
  }

  const host::PinInfo& dspInput(const PinSetting& s, int32_t index) const {
    const host::PinInfo& pin = instance(s.pin).pins()[static_cast<size_t>(index)];
    // The direction is tested before the connection, so a value for an output is reported as such
    // even when that output is connected.
    if (pin.direction != DR_IN) fail(s.place, s.pin.text() + " is an output; only inputs take values");
    if (m_connected.count({&instance(s.pin), index}))
      fail(s.place, s.pin.text() + " is connected, so it takes its value from the connection");
    return pin;
  }

  // The stream's samples from the clock on; its file is read now.
  host::Signal signalOf(const PinWrite& w, uint32_t at) const {
    try {
      // `at` is the sample the stream starts from: write passes 0, and timeWrite the sample of its
      // event.
      return makeSignal(*w.stream, m_plan.sample_rate, m_plan.length, at);
    } catch (const std::runtime_error& e) {
      fail(w.stream->place, e.what());
    }
  }

  // Before open: the input's own value.
  void write(host::Instance& target, int32_t pin, const PinWrite& w) const {
    switch (w.kind) {
      case PinWrite::Kind::Value: target.set(pin, w.value); break;
      case PinWrite::Kind::Text: target.setText(pin, w.text); break;
      case PinWrite::Kind::Stream: target.stream(pin, signalOf(w, 0)); break;
    }
  }

  // An event: at its sample, within the block.
  void timeWrite(host::Instance& target, int32_t pin, const PinWrite& w, uint32_t at) const {
    host::Timeline& timeline = m_built.patch->timeline();
    switch (w.kind) {
      case PinWrite::Kind::Value: timeline.set(target, pin, w.value, at); break;
      case PinWrite::Kind::Text: timeline.setText(target, pin, w.text, at); break;
      case PinWrite::Kind::Stream: timeline.stream(target, pin, signalOf(w, at), at); break;
    }
  }

  // A GUI input's value, a float or a whole number by the pin's datatype.
  struct GuiWrite {
    // Copied whole into callbacks, so it holds plain values and an owner pointer rather than
    // references to the plan. is_float tells whether f or i counts.
    host::Instance* owner = nullptr;
    int32_t index = 0;
    bool is_float = true;
    float f = 0.0f;
    int32_t i = 0;
  };

  // Integer GUI pins take whole numbers or true/false.
  GuiWrite guiWrite(const PinSetting& s) const {
    // Throws when the instance has no GUI half, before its pins are touched.
    host::Instance& owner = guiOwner(s.pin);
    const int32_t index = resolve(s.pin);
    const std::string name = s.pin.text();
    if (s.stream) fail(s.place, "a GUI pin holds one value, not a stream");
    // The GUI half writes its outputs; the host only shows them.
    const int32_t datatype = owner.guiPin(index).datatype;
    const Json& v = s.value;
    if (datatype == DT_FLOAT) {
      const auto number = floatValue(v);
      if (!number) fail(s.place, name + " is a float GUI pin: give a number, \"nan\", \"inf\" or \"-inf\"");
      checkFloatRange(*number, s.place, name);
      // Narrowed after the range check, because converting a finite double beyond the float range
      // is undefined.
      return GuiWrite{&owner, index, true, static_cast<float>(*number), 0};
    }
    if (datatype == DT_BOOL || datatype == DT_CHOICE || datatype == DT_WORD) {
      int32_t value = 0;
      // true becomes 1 and false 0. Numbers must be whole and within the limit before the cast,
      // since converting a double outside int32_t is undefined.
      if (v.is_boolean()) value = v.get<bool>() ? 1 : 0;
      else if (v.is_number() && v.get<double>() == std::floor(v.get<double>()) && std::fabs(v.get<double>()) <= 2147483647.0)
        value = static_cast<int32_t>(v.get<double>());
      else fail(s.place, name + " is a " + host::datatypeName(datatype) + " GUI pin: give a whole number or true/false");
      return GuiWrite{&owner, index, false, 0.0f, value};
    }
    fail(s.place, name + " is a " + host::datatypeName(datatype) + " GUI pin, which the patch file cannot set");
  }

  void settings() {
    // The key holds the resolved index, so two ways of naming one pin count as the same pin. The
    // flag keeps DSP pin 3 and GUI pin 3 of one instance apart.
    std::set<std::pair<host::Instance*, std::pair<bool, int32_t>>> seen;
    for (const auto& i : m_plan.instances) {
      for (const auto& s : i.pins) {
        const int32_t index = resolve(s.pin);
        if (!seen.insert({&instance(s.pin), {false, index}}).second) fail(s.place, s.pin.text() + " is set twice");
        // dspInput runs first, so an output or a connected input is refused before the value is
        // interpreted or a stream file opened.
        write(instance(s.pin), index, interpret(s, dspInput(s, index)));
      }
      for (const auto& s : i.gui) {
        const int32_t index = resolve(s.pin);
        if (!seen.insert({&instance(s.pin), {true, index}}).second) fail(s.place, s.pin.text() + " is set twice");
        checkGuiDirection(s, index);
        const GuiWrite w = guiWrite(s);
        // GUI values wait until the patch is open. The callback copies w, but w.owner still points
        // into the built patch, so it may run only while that patch is alive.
        m_built.on_open.push_back([w] {
          if (w.is_float) w.owner->setGuiValueFloat(w.index, w.f);
          else w.owner->setGuiValueInt(w.index, w.i);
        });
      }
    }
  }

  void checkGuiDirection(const PinSetting& s, int32_t index) const {
    // Inputs and outputs are numbered together on the GUI side, so the direction has to be asked
    // for the resolved index.
    if (guiDirection(s.pin, index) == DR_OUT)
      fail(s.place, s.pin.text() + " is an output GUI pin: the module writes it");
  }

  // The direction the GUI half gave the pin when it added it.
  int32_t guiDirection(const PinRef& ref, int32_t index) const { return guiOwner(ref).guiPin(index).direction; }

  void record() {
    for (const auto& ref : m_plan.record) {
      // Channels keep the order of the plan's record list. Both branches fill in datatype and
      // direction and refuse text pins before the recorder is given the pin.
      Channel c;
      c.name = ref.text();
      c.instance = &instance(ref);
      c.pin = resolve(ref);
      c.gui = ref.gui;
      if (ref.gui) {
        c.datatype = guiOwner(ref).guiPin(c.pin).datatype;
        c.direction = guiDirection(ref, c.pin);
        if (c.datatype == DT_STRING) fail(ref.place, ref.text() + " is a text GUI pin; only numbers can be recorded");
      } else {
        const host::PinInfo& pin = c.instance->pins()[static_cast<size_t>(c.pin)];
        c.datatype = pin.datatype;
        c.direction = pin.direction;
        if (pin.datatype == DT_STRING) fail(ref.place, ref.text() + " is a text pin; only numbers can be recorded");
        // Looks through m_edges, which is why recording is set up after connect.
        if (pin.datatype == DT_CHOICE) c.items = listItems(*c.instance, pin);
      }
      // A recorded output is watched, as a scope on it would be in the host, so
      // modules that compute only their connected outputs compute it.
      c.channel = m_built.patch->recorder().add(*c.instance, c.pin, c.gui, false);
      // The channel is moved away, so everything read from c has to come before this line.
      m_built.channels.push_back(std::move(c));
    }
  }

  std::vector<host::ChoiceItem> listItems(host::Instance& owner, const host::PinInfo& pin) const {
    // The pin's own list wins. An output without one borrows the list of the first connected input
    // that has one, in the plan's connection order; an input without one gets no items.
    if (!pin.list_text.empty()) return host::parseChoiceList(pin.list_text);
    if (pin.direction != DR_OUT) return {};
    for (const auto* c : m_edges) {
      // Instances are compared by address and pins by resolved index, since the connection may
      // name the pin by another occurrence or label form.
      if (&instance(c->from) != &owner || resolve(c->from) != pin.index) continue;
      const host::PinInfo& in = instance(c->to).pins()[static_cast<size_t>(resolve(c->to))];
      if (!in.list_text.empty()) return host::parseChoiceList(in.list_text);
    }
    return {};
  }

  // GUI pin and transport changes end the block at their sample; pin
  // changes are delivered within it.
  void events() {
    host::Timeline& timeline = m_built.patch->timeline();
    for (const auto& e : m_plan.events) {
      const uint32_t at = static_cast<uint32_t>(e.at);
      if (e.transport) {
        // The settings are copied into the callback, because it runs during the render, when the
        // plan may be gone. The clock is supplied at that time.
        timeline.changeTransport(at, [t = *e.transport](host::Transport& transport, uint32_t clock) {
          applyTransport(transport, t, clock);
        });
        continue;
      }
      // An event without transport settings must carry a pin setting, as it is dereferenced
      // without a test.
      const PinSetting& s = *e.setting;
      const int32_t index = resolve(s.pin);
      if (s.pin.gui) {
        checkGuiDirection(s, index);
        const GuiWrite w = guiWrite(s);
        if (w.is_float) timeline.setGuiValue(*w.owner, w.index, w.f, at);
        else timeline.setGuiValue(*w.owner, w.index, w.i, at);
        continue;
      }
      // The same checks as for a starting value apply, but there is no test for duplicates: one
      // pin may be set by many events.
      timeWrite(instance(s.pin), index, interpret(s, dspInput(s, index)), at);
    }
  }

  const PatchPlan& m_plan;
  BuiltPatch m_built;
  std::map<std::string, std::shared_ptr<host::PluginFile>> m_files;
  std::map<std::string, host::Instance*> m_instances;
  // The inputs that a connection feeds, filled by connect and asked by dspInput.
  std::set<std::pair<host::Instance*, int32_t>> m_connected;
  std::vector<const ConnectionEntry*> m_edges;
  // Mutable because the checks that add warnings are called from const methods such as choiceValue
  // and checkStreamFile.
  mutable PatchWarnings m_warnings;
};

}  // namespace

BuiltPatch buildPatch(const PatchPlan& plan) { return Builder(plan).build(); }

}  // namespace cli
