// Time: what the module's process routine costs per sample, beside what a
// plain copy of the same buffers costs on the same machine at the same
// moment, reported always; a module many times slower than the copy fails.
// (That no single call takes more than its share of the check's time limit
// is watched in every check.) Many blocks, without the slowest quarter, so that a
// block the system interrupted does not count.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

#include "checks.h"
#include "host/instance.h"
#include "time_watch.h"
#include "watchdog.h"
#include "watched_calls.h"

namespace validate {
namespace {

constexpr int32_t kBlock = 256;
constexpr int kMeasuredBlocks = 64;
constexpr int kCopies = 16;  // per block, for a copy long enough to time

using Clock = std::chrono::steady_clock;

// The mean of the fastest three quarters: blocks the system interrupted
// drop out, and a clock of coarse ticks (Windows' is 100 ns under Wine)
// averages out.
double fastMean(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = std::max<size_t>(1, v.size() * 3 / 4);
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += v[i];
  return sum / static_cast<double>(n);
}

// Seconds per sample of copying every sample buffer of the instance.
double copySeconds(host::Instance& m, const std::vector<int32_t>& buffers, std::vector<float>& into, int32_t count) {
  const auto started = Clock::now();
  for (int copy = 0; copy < kCopies; ++copy)
    for (size_t b = 0; b < buffers.size(); ++b) {
      std::memcpy(into.data() + b * static_cast<size_t>(count), m.buffer(buffers[b]), count * sizeof(float));
      __asm__ volatile("" : : "r"(into.data()) : "memory");  // the copy stays
    }
  return std::chrono::duration<double>(Clock::now() - started).count() / kCopies / count;
}

std::vector<Scenario> timedStimuli(const std::vector<host::PinInfo>& pins, const CheckContext& context) {
  std::vector<Scenario> stimuli = {everyInputStreaming(pins, derive(context.seed, "time", 0)),
                                   everyInputAt(pins, 0.0, "every input at 0"),
                                   everyInputAt(pins, 1.0, "every input at 1")};
  for (int k = 0; k < context.plan.time_random_stimuli; ++k) {
    stimuli.push_back(randomScenario(pins, derive(context.seed, "time", k + 1), 0, 0));
    stimuli.back().name += drawName(k, context.plan.time_random_stimuli);
  }
  return stimuli;
}

struct BlockTimes {
  std::vector<double> module_per_sample, copy_per_sample;
  uint64_t asleep = 0;
};

// Blocks with events pending or the module asleep run untimed.
void timeBlocks(const CheckContext& context, const std::shared_ptr<host::PluginFile>& file, Findings& f,
                const Scenario& s, BlockTimes& times) {
  Rig rig(file, 44100.0f, kBlock, 1, f, context.rigOptions());
  rig.setContext("block " + std::to_string(kBlock) + ", " + s.name);
  noteProgress(rig.context());
  host::Instance& m = rig.at(0);
  std::vector<int32_t> buffers;
  for (const auto& p : rig.pins())
    if (p.datatype == DT_FSAMPLE) buffers.push_back(p.index);
  std::vector<float> into(buffers.size() * kBlock + 1);
  rig.applyInitialAll(s);
  rig.open();
  rig.run(2 * static_cast<uint64_t>(kBlock));  // the host delivers the statuses of open
  for (int b = 0; b < kMeasuredBlocks; ++b) {
    if (m.hasPendingEvents() || m.sleeping()) {
      times.asleep += m.sleeping();
      rig.runBlock(kBlock);
      continue;
    }
    const double before = time_watch::moduleSeconds();
    rig.patch().runBlock(kBlock);
    times.module_per_sample.push_back((time_watch::moduleSeconds() - before) / kBlock);
    times.copy_per_sample.push_back(copySeconds(m, buffers, into, kBlock));
  }
}

// The figures are the machine's: "(measured: ...)" sets them apart.
std::string measuredCost(double module, double copy) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(1);
  s << "(measured: " << module * 1e9 << " ns per sample, " << module / copy << " times the copy's " << copy * 1e9
    << " ns)";
  return s.str();
}

}  // namespace

CheckResult checkTime(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  const std::vector<host::PinInfo> pins = pinsOf(file);
  BlockTimes times;
  for (const Scenario& s : timedStimuli(pins, context)) timeBlocks(context, file, f, s, times);
  if (times.module_per_sample.empty()) {
    f.warn("asleep", "the module slept through every measured block: its cost was not measured");
    return f.result("time", "no block measured (" + std::to_string(times.asleep) + " asleep)");
  }
  const double module = fastMean(times.module_per_sample);
  // A module without sample buffers is held to a copy of one.
  const double copy = std::max(fastMean(times.copy_per_sample), 1e-12);
  const double factor = module / copy;
  const int limit = static_cast<int>(context.plan.time_factor);
  std::ostringstream ok;
  ok << "the process routine within " << limit << " times a plain copy of its buffers over "
     << times.module_per_sample.size() << " blocks of " << kBlock << " samples " << measuredCost(module, copy);
  if (factor > context.plan.time_factor) {
    std::ostringstream s;
    s << "the process routine costs more than " << limit
      << " times a plain copy of the same buffers, the most it may cost at strictness " << context.plan.level << " "
      << measuredCost(module, copy);
    f.fail("cost", s.str()).expected("at most " + std::to_string(limit) + " times a copy")
        .actual(std::to_string(static_cast<int>(factor)) + " times a copy");
  }
  return f.result("time", ok.str());
}

}  // namespace validate
