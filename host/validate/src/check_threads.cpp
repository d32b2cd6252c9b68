// Threads: instances of the module made, opened, driven and closed on
// several threads at once, each its own patch, each giving what one
// instance gives alone on one thread. A library-wide table built on the
// first open and freed after the last close without a lock shows here: as
// a crash, or as an instance that read the table half built.
#include <atomic>
#include <sstream>
#include <thread>

#include "checks.h"
#include "time_watch.h"
#include "watchdog.h"

namespace validate {
namespace {

constexpr uint32_t kSamples = 2048;
constexpr int32_t kBlock = 64;

using Outputs = std::vector<std::vector<float>>;  // per output pin

// All threads leave it at once.
class StartLine {
 public:
  explicit StartLine(int threads) : m_waiting(threads) {}
  void arrive() {
    m_waiting.fetch_sub(1);
    while (m_waiting.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> m_waiting;
};

// One instance's render in a patch of its own; the line is crossed before
// the open and again before the close, so that opens and closes overlap.
Outputs render(const std::shared_ptr<host::PluginFile>& file, const Scenario& s, StartLine* open_line,
               StartLine* close_line) {
  host::Patch patch(44100.0f, kBlock);
  host::Instance& m = patch.add(file);
  std::vector<int32_t> channels;
  for (int32_t pin : outputPins(m.pins())) channels.push_back(patch.recorder().add(m, pin, false, true));
  applyInitial(m, s);
  if (open_line) open_line->arrive();
  patch.open();
  applyChanges(m, s);
  patch.run(kSamples);
  Outputs out;
  for (int32_t c : channels) out.push_back(patch.recorder().channel(c).all);
  if (close_line) close_line->arrive();
  m.close();
  return out;
}

}  // namespace

CheckResult checkThreads(const CheckContext& context) {
  Findings f;
  auto file = context.load();
  const std::vector<host::PinInfo> pins = pinsOf(file);
  const auto outs = outputPins(pins);
  const int threads = context.plan.threads;
  const int rounds = context.plan.thread_rounds;
  uint64_t compared = 0;
  for (int round = 0; round < rounds; ++round) {
    Scenario s = randomScenario(pins, derive(context.seed, "threads", round), kSamples, 6);
    std::ostringstream where;
    where << "round " << round + 1 << " of " << rounds << ", " << threads << " threads, " << s.name;
    noteProgress("one instance alone, " + where.str());
    const Outputs alone = render(file, s, nullptr, nullptr);
    noteProgress(where.str());
    std::vector<Outputs> got(static_cast<size_t>(threads));
    StartLine open_line(threads), close_line(threads);
    time_watch::pause();  // its clock is the thread's own
    {
      std::vector<std::thread> running;
      for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] { got[t] = render(file, s, &open_line, &close_line); });
      for (auto& each : running) each.join();
    }
    time_watch::resume();
    for (int t = 0; t < threads; ++t)
      for (size_t k = 0; k < outs.size(); ++k) {
        ++compared;
        const long at = firstDifference(alone[k], got[t][k]);
        if (at < 0) continue;
        std::ostringstream m;
        m << where.str() << ": the instance of thread " << t + 1 << ", output \"" << pins[outs[k]].label
          << "\" differs from one instance alone from sample " << at << " (" << alone[k][at] << " alone, "
          << got[t][k][at] << ")";
        f.fail("differs:" + std::to_string(outs[k]), m.str())
            .pin(outs[k], pins[outs[k]].label)
            .sample(at)
            .expected(alone[k][at])
            .actual(got[t][k][at])
            .context(where.str())
            .stimulus(s.name + ": " + describeScenario(pins, s, at));
      }
  }
  if (compared == 0)
    f.warn("nothing", "the module has no output to compare: what its instances do on several threads was not seen");
  std::ostringstream ok;
  ok << rounds << " rounds of " << threads << " instances opened, run and closed on " << threads
     << " threads at once agree with one alone (" << compared << " outputs compared, " << kSamples
     << " samples each)";
  return f.result("threads", ok.str());
}

}  // namespace validate
