/*
 * Turns a finished render's plan, channels and figures into the JSON kept beside the WAV, and
 * turns such JSON back into what a plot needs. renderInfo and parseRenderInfo are the two
 * directions and must agree on keys and datatype names; the parser takes only part of what is
 * written. readRenderInfo adds the file access and a fallback, so its caller gets as many channels
 * as the WAV has.
 */
#include "render_info.h"

#include <fstream>

#include "host/sem_instance.h"
#include "plugin_interface/common.h"
#include "text_table.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

std::string pinLabel(const Channel& ch) {
  return ch.gui ? ch.instance->guiPin(ch.pin).name : ch.instance->pins()[static_cast<size_t>(ch.pin)].label;
}

Json readingJson(const Reading& r) { return Json{{"unit", r.unit}, {"scale", r.scale}}; }

Reading readingFrom(const nlohmann::json& j) { return Reading{j.at("unit").get<std::string>(), j.at("scale").get<double>()}; }

// Needs e.transport whenever e.setting is empty, as it is read unchecked. The parts that are set
// are appended in a fixed order: playing true with position 4800 gives "transport plays to sample
// 4800".
std::string eventText(const EventEntry& e) {
  if (e.setting) return e.setting->pin.text() + " = " + e.setting->value.dump();
  std::string text = "transport";
  const TransportSettings& t = *e.transport;
  if (t.playing) text += *t.playing ? " plays" : " stops";
  if (t.tempo) text += " tempo " + formatNumber(*t.tempo);
  if (t.time_signature)
    text += " " + std::to_string(t.time_signature->first) + "/" + std::to_string(t.time_signature->second);
  if (t.position) text += " to sample " + std::to_string(*t.position);
  if (t.quarter_notes) text += " to quarter note " + formatNumber(*t.quarter_notes);
  if (t.loop)
    text += t.loop->on ? " loops samples " + std::to_string(t.loop->start) + " to " + std::to_string(t.loop->end)
                       : " loops no more";
  if (t.available) text += *t.available ? " answers again" : " answers no time information";
  return text;
}

// Compares with host::datatypeName, which renderInfo writes with, so the names need no second
// table here. A name outside this list reads as a sample pin.
int32_t datatypeNamed(const std::string& name) {
  for (int32_t d : {DT_CHOICE, DT_STRING, DT_BOOL, DT_FSAMPLE, DT_FLOAT, DT_WORD})
    if (name == host::datatypeName(d)) return d;
  return DT_FSAMPLE;
}

}  // namespace

std::vector<Reading> channelReadings(const std::vector<Channel>& channels, Units units) {
  std::vector<Reading> out;
  for (const auto& ch : channels)
    out.push_back(pinReading(ch.instance->moduleId(), pinLabel(ch), ch.datatype, units));
  return out;
}

// summary must run parallel to channels, since both are read with the same index and no check.
// Both unit scales are stored whatever units the render was asked to show, so a plot can pick
// either later.
Json renderInfo(const PatchPlan& plan, const std::vector<Channel>& channels, const std::vector<ChannelSummary>& summary) {
  Json j;
  j["patch"] = plan.file;
  // With the patch, the arguments that repeat the render.
  j["overrides"] = overrideArguments(plan.overrides);
  j["sample_rate"] = plan.sample_rate;
  j["block_size"] = plan.block_size;
  j["frames"] = plan.length;
  j["channels"] = Json::array();
  const auto volts = channelReadings(channels, Units::Volts);
  const auto host_scale = channelReadings(channels, Units::Host);
  for (size_t c = 0; c < channels.size(); ++c) {
    const Channel& ch = channels[c];
    Json entry{{"name", ch.name},
               {"instance", ch.instance->name()},
               {"pin", pinLabel(ch)},
               {"gui", ch.gui},
               {"datatype", host::datatypeName(ch.datatype)},
               {"direction", host::directionName(ch.direction)},
               {"min", summary[c].min},
               {"max", summary[c].max},
               {"rms", summary[c].rms}};
    // An absent count is written as null, which keeps it apart from a count of 0.
    entry["status_changes"] = summary[c].status_changes ? Json(*summary[c].status_changes) : Json();
    entry["samples_slept"] = summary[c].samples_slept;
    entry["readings"] = Json{{"volts", readingJson(volts[c])}, {"host", readingJson(host_scale[c])}};
    entry["items"] = Json::array();
    for (const auto& item : ch.items) entry["items"].push_back(Json{{"label", item.label}, {"value", item.value}});
    j["channels"].push_back(entry);
  }
  j["events"] = Json::array();
  for (const auto& e : plan.events)
    j["events"].push_back(Json{{"at", e.at}, {"seconds", static_cast<double>(e.at) / plan.sample_rate},
                               {"what", eventText(e)}});
  return j;
}

// Only "channels" and each channel's "name" are required. The other keys may be absent, but one
// that is there must be whole, or at throws.
RenderInfo parseRenderInfo(const nlohmann::json& j) {
  RenderInfo info;
  for (const auto& c : j.at("channels")) {
    ChannelInfo ch;
    ch.name = c.at("name").get<std::string>();
    if (c.contains("datatype")) ch.datatype = datatypeNamed(c.at("datatype").get<std::string>());
    if (c.contains("readings")) {
      ch.volts = readingFrom(c.at("readings").at("volts"));
      ch.host = readingFrom(c.at("readings").at("host"));
    } else if (ch.datatype != DT_FSAMPLE) {
      // Without stored readings, the 10 V default of ChannelInfo stands for sample pins only;
      // other datatypes take the plain Reading on both scales.
      ch.volts = ch.host = Reading{};
    }
    if (c.contains("items"))
      for (const auto& item : c.at("items"))
        ch.items.push_back({item.at("label").get<std::string>(), item.at("value").get<int32_t>()});
    info.channels.push_back(std::move(ch));
  }
  if (j.contains("events"))
    for (const auto& e : j.at("events")) info.events.push_back({e.at("at").get<uint64_t>(), e.at("what").get<std::string>()});
  return info;
}

RenderInfo readRenderInfo(const std::string& wav, int channels) {
  RenderInfo info;
  std::ifstream file(wav + ".json");
  if (file) {
    try {
      info = parseRenderInfo(nlohmann::json::parse(file));
    } catch (const nlohmann::json::exception&) {
      info = RenderInfo{};
    }
  }
  // Also catches a missing or unreadable file, whose info has no channels. A file of 3 channels
  // beside a WAV of 2 is dropped whole, events included, and the names become "channel 0" and
  // "channel 1".
  if (static_cast<int>(info.channels.size()) != channels) {
    info = RenderInfo{};
    for (int i = 0; i < channels; ++i) {
      ChannelInfo ch;
      ch.name = "channel " + std::to_string(i);
      info.channels.push_back(std::move(ch));
    }
  }
  return info;
}

std::vector<std::string> channelNames(const std::string& wav, int channels) {
  std::vector<std::string> names;
  for (const auto& c : readRenderInfo(wav, channels).channels) names.push_back(c.name);
  return names;
}

}  // namespace cli
