// What a strictness level asks of each check: its matrices of rates, block
// sizes, stimuli, hostile values and instances. Level 5, the default, is the
// validator's long-standing battery; lower levels are quicker, higher ones
// wider. `plugval --list-checks` prints what each level changes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace validate {

struct Plan {
  int level = 5;
  // lifecycle
  int warm_cycles = 12;
  int cold_cycles = 6;
  int crowd = 200;  // instances alive at once
  // gui
  int gui_values = 16;          // values set on each GUI input
  bool gui_hostile = true;      // NaN, infinities, denormals, -0.0 into GUI inputs
  int gui_hostile_messages = 4; // kinds of hostile messages sent to the GUI half
  int gui_random_messages = 0;  // further messages of random sizes and bytes
  // rates
  std::vector<float> rates{8000, 22050, 44100, 48000, 96000, 192000};
  std::vector<int32_t> blocks{1, 2, 3, 7, 16, 64, 512, 1024, 2027, 4096};
  int random_size_renders = 1;  // per rate, in calls of random sizes
  // hygiene
  std::vector<int32_t> hygiene_blocks{1, 7, 64, 333};
  int hygiene_stimuli = 3;      // every third in calls of random sizes
  // events
  int event_settings = 2;       // quiet; last items; first items
  // status
  std::vector<int32_t> status_blocks{16, 64};
  int status_stimuli = 4;
  // sleep
  int sleep_settings = 3;
  // determinism
  int determinism_stimuli = 3;
  int determinism_instances = 2;
  // realtime
  std::vector<int32_t> realtime_blocks{64, 7};
  int realtime_stimuli = 3;
  // robustness
  int robustness_settings = 2;
  bool more_hostile_values = false;  // FLT_MAX, FLT_MIN, the smallest denormal, ±1e10
  bool more_hostile_texts = false;   // no extension, control characters, deep folders
  // constants
  int constants_settings = 1;        // kinds of random settings beside the held input
  // fpstate: random stimuli, beside every choice at its last and its first item
  int fpstate_stimuli = 2;
  // time: random stimuli beside every input streaming, at 0 and at 1; how
  // many times a plain copy of its buffers a process routine may cost
  int time_random_stimuli = 1;
  double time_factor = 1000.0;
  // leaks: open/close and load/unload cycles measured, each
  int leak_cycles = 8;
  // threads: instances on as many threads at once, rounds of it
  int threads = 4;
  int thread_rounds = 2;
};

Plan planFor(int level);

// The plan's matrices as lines "check: what", for --list-checks.
std::vector<std::pair<std::string, std::string>> describePlan(const Plan& plan);

}  // namespace validate
