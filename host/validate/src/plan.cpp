/*
 * Turns a strictness level into the sizes of the validator's checks and describes the outcome in
 * words. planFor starts from the defaults of Plan, which stand for level 5, and lets a run of
 * independent conditions overwrite fields, so a level far from 5 gathers the changes of the levels
 * between. describePlan takes a finished Plan and formats its fields into pairs of check name and
 * text through the two helpers, list and count. It reads the fields rather than the level, so the
 * text follows the numbers set in planFor, while the wording around them is fixed here.
 */
#include "plan.h"

#include <sstream>

namespace validate {
namespace {

// Joins the values with commas and appends the unit once, after the last: {22050, 44100} with "
// Hz" gives "22050, 44100 Hz". An empty vector yields just the unit. Floats print with the
// stream's default six significant digits, enough for a rate such as 384000.
template <typename T>
std::string list(const std::vector<T>& v, const char* unit = "") {
  std::ostringstream s;
  for (size_t i = 0; i < v.size(); ++i) s << (i ? ", " : "") << v[i];
  s << unit;
  return s.str();
}

// Picks the singular for exactly 1, so 0 takes the plural: "0 renders", "1 render", "2 renders".
std::string count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The conditions are deliberately not chained with else: level 2 passes through the blocks for 4,
// 3 and 2, and the last assignment to a field wins. crowd at level 2 thus goes 200, 100, 50, 20.
// Within each direction the blocks must stay ordered from the level nearest 5 outward, or a milder
// level would overwrite a stricter or quicker one. Levels outside the tested range are not
// rejected; they land in the outermost blocks.
Plan planFor(int level) {
  Plan p;  // level 5
  p.level = level;
  if (level <= 4) {
    p.warm_cycles = 8, p.cold_cycles = 4, p.crowd = 100;
    p.gui_values = 12, p.gui_hostile = false, p.gui_hostile_messages = 0;
    p.rates = {22050, 44100, 96000};
    p.blocks = {1, 7, 64, 512, 4096};
    p.hygiene_blocks = {1, 64, 333};
    p.status_blocks = {16, 64};
    p.status_stimuli = 2;
    p.sleep_settings = 2;
    p.determinism_stimuli = 2;
  }
  if (level <= 3) {
    p.warm_cycles = 6, p.cold_cycles = 3, p.crowd = 50;
    p.gui_values = 8;
    p.hygiene_blocks = {7, 64};
    p.hygiene_stimuli = 2;
    p.event_settings = 1;
    p.status_blocks = {64};
    p.sleep_settings = 1;
  }
  // Nothing below distinguishes level 1 from level 2 except the stored level itself.
  if (level <= 2) {
    p.warm_cycles = 4, p.cold_cycles = 2, p.crowd = 20;
    p.gui_values = 4;
  }
  // From here on the blocks widen the plan. Vectors are replaced whole, not extended, so a longer
  // list must repeat the entries it wants to keep.
  if (level >= 6) {
    p.rates = {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000};
    p.blocks = {1, 2, 3, 5, 7, 13, 16, 64, 100, 512, 1000, 1024, 2027, 4096};
    p.random_size_renders = 2;
    p.hygiene_blocks = {1, 2, 7, 64, 128, 333};
    p.crowd = 300;
    p.gui_values = 24;
  }
  if (level >= 7) {
    p.more_hostile_values = true;
    p.more_hostile_texts = true;
    p.gui_random_messages = 32;
    p.crowd = 500;
    p.hygiene_stimuli = 6;
    p.robustness_settings = 3;
    p.constants_settings = 2;
  }
  if (level >= 8) {
    p.rates = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000};
    p.blocks = {1, 2, 3, 5, 7, 13, 16, 31, 64, 100, 333, 512, 1000, 1024, 2027, 4096, 8192};
    p.status_stimuli = 8;
    p.determinism_instances = 3;
    p.realtime_blocks = {64, 7, 1, 1024};
    p.event_settings = 3;
  }
  if (level >= 9) {
    p.crowd = 1000;
    p.random_size_renders = 4;
    p.determinism_stimuli = 6;
    p.hygiene_stimuli = 9;
    p.gui_values = 48;
    p.gui_random_messages = 128;
  }
  if (level >= 10) {
    p.random_size_renders = 8;
    p.determinism_instances = 4;
    p.status_stimuli = 12;
    p.realtime_stimuli = 6;
    p.warm_cycles = 24, p.cold_cycles = 12;
  }
  // These fields are set by no block above, so their place after level 10 does no harm; among
  // themselves the lines for one field still run from lower to higher level.
  if (level >= 8) p.fpstate_stimuli = 4;
  if (level >= 7) p.leak_cycles = 16, p.threads = 6, p.thread_rounds = 4;
  if (level >= 9) p.threads = 8, p.thread_rounds = 8;
  // Our slowest module costs under 100 times a copy on both targets.
  if (level >= 6) p.time_factor = 600.0, p.time_random_stimuli = 2;
  // The allowed cost shrinks as strictness grows: 1000 copies up to level 5, 600 for levels 6 to
  // 8, 400 from level 9. It has to follow the line for level 6, which would otherwise put 600
  // back.
  if (level >= 9) p.time_factor = 400.0, p.time_random_stimuli = 3;
  return p;
}

std::vector<std::pair<std::string, std::string>> describePlan(const Plan& p) {
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("lifecycle", count(p.warm_cycles, "warm cycle", "warm cycles") + " and " +
                                    count(p.cold_cycles, "cold cycle", "cold cycles") + ", " +
                                    std::to_string(p.crowd) + " instances alive at once");
  std::string gui = count(p.gui_values, "value", "values") + " set on each GUI input";
  // Parts that a plan switches off, by false or by a count of 0, are left out of the sentence
  // instead of being printed as zero.
  if (p.gui_hostile) gui += ", hostile values (NaN, infinities, denormals, -0.0) too";
  if (p.gui_hostile_messages) gui += ", " + count(p.gui_hostile_messages, "kind", "kinds") + " of hostile message";
  if (p.gui_random_messages) gui += ", " + std::to_string(p.gui_random_messages) + " messages of random bytes";
  out.emplace_back("gui", gui);
  out.emplace_back("rates", "rates " + list(p.rates, " Hz") + "; blocks " + list(p.blocks) + "; " +
                                count(p.random_size_renders, "render", "renders") +
                                " in calls of random sizes per rate");
  out.emplace_back("hygiene", "blocks " + list(p.hygiene_blocks) + ", " +
                                  count(p.hygiene_stimuli, "stimulus", "stimuli") +
                                  " each (every third in calls of random sizes)");
  static const char* settings[] = {"quiet settings", "every choice at its last item",
                                   "every choice at its first item"};
  std::string ev;
  // event_settings takes a prefix of the settings array, so the order of its entries is part of
  // the meaning: 1 gives the quiet settings alone, 2 adds the last items. The bound of 3 keeps the
  // index inside the array should a plan ask for more.
  for (int k = 0; k < p.event_settings && k < 3; ++k) ev += std::string(k ? "; " : "") + settings[k];
  out.emplace_back("events", ev);
  out.emplace_back("status", "blocks " + list(p.status_blocks) + ", " +
                                 count(p.status_stimuli, "stimulus", "stimuli") + " each");
  out.emplace_back("sleep", count(p.sleep_settings, "kind", "kinds") + " of quiet settings, a wake by every input");
  out.emplace_back("determinism", count(p.determinism_stimuli, "random stimulus", "random stimuli") +
                                      " and every input at 0, then each input at 0 with the others at 1, " + std::to_string(p.determinism_instances) +
                                      " instances in one patch against one alone and a second render");
  out.emplace_back("realtime", "blocks " + list(p.realtime_blocks) + ", " +
                                   count(p.realtime_stimuli, "stimulus", "stimuli") + " each");
  std::string rob = count(p.robustness_settings, "kind", "kinds") + " of settings";
  rob += p.more_hostile_values ? "; hostile values with FLT_MAX, FLT_MIN, the smallest denormal, ±1e10"
                               : "; hostile values NaN, ±infinity, ±1e30, denormals, -0.0";
  if (p.more_hostile_texts) rob += "; hostile texts with no extension, control characters, deep folders";
  out.emplace_back("robustness", rob);
  out.emplace_back("constants", "each input held at each constant over " + count(p.constants_settings, "kind", "kinds") +
                                    " of random settings for the others and once with every other choice at its last item, 256 samples each");
  out.emplace_back("leaks", count(p.leak_cycles, "open/close cycle", "open/close cycles") + " and " +
                                count(p.leak_cycles, "load/unload cycle", "load/unload cycles") + " measured");
  out.emplace_back("threads", count(p.thread_rounds, "round", "rounds") + " of " + std::to_string(p.threads) +
                                 " threads at once");
  out.emplace_back("time", count(p.time_random_stimuli, "random stimulus", "random stimuli") +
                               " beside every input streaming, at 0 and at 1; at most " +
                               std::to_string(static_cast<int>(p.time_factor)) + " times a plain copy");
  out.emplace_back("fpstate", count(p.fpstate_stimuli, "random stimulus", "random stimuli") +
                                  " and both extreme settings, in blocks of 64 and 7");
  return out;
}

}  // namespace validate
