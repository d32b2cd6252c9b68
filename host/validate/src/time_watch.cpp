/*
 * A hook on the host's crossings keeps a depth count: the clock starts when the depth leaves zero
 * and stops when it comes back to it. Each such span adds to the count and the total, and one over
 * the limit competes to be the slowest. start clears the results and adds the hook; they stay
 * readable after stop.
 */
#include "time_watch.h"

#include <chrono>

#include "crossing_watch.h"

namespace validate::time_watch {
namespace {

using Clock = std::chrono::steady_clock;

double g_limit = 0.0;
const std::string& (*g_step)() = nullptr;
volatile bool g_paused = false;
int g_depth = 0;
Clock::time_point g_entered;
host::Half g_half = host::Half::Dsp;
uint64_t g_calls = 0;
double g_inside = 0.0;
bool g_slow = false;
SlowCall g_slowest;

void crossingHook(host::Crossing crossing) {
  if (g_paused) return;
  if (crossing == host::Crossing::IntoModule) {
    // A module entered again from inside a call only raises the depth: 1, 2, 1, 0 is one timed
    // span.
    if (g_depth++ == 0) {
      const host::HalfLink* link = host::CalledHalf::get();
      g_half = link ? link->half : host::Half::Dsp;
      g_entered = Clock::now();
    }
  } else if (crossing == host::Crossing::OutOfModule && g_depth > 0 && --g_depth == 0) {
    const double seconds = std::chrono::duration<double>(Clock::now() - g_entered).count();
    ++g_calls;
    g_inside += seconds;
    if (seconds > g_limit && (!g_slow || seconds > g_slowest.seconds)) {
      g_slow = true;
      g_slowest = SlowCall{seconds, g_step ? g_step() : std::string(), g_half};
    }
  }
}

}  // namespace

void start(double limit_seconds, const std::string& (*step)()) {
  g_limit = limit_seconds;
  g_step = step;
  g_paused = false;
  g_depth = 0;
  g_calls = 0;
  g_inside = 0.0;
  g_slow = false;
  crossing_watch::add(&crossingHook);
}

void stop() { crossing_watch::remove(&crossingHook); }

void pause() { g_paused = true; }

void resume() {
  // Crossings were ignored while paused, so a depth kept from before could be out of step.
  g_depth = 0;
  g_paused = false;
}

double limit() { return g_limit; }
uint64_t calls() { return g_calls; }

bool tooSlow(SlowCall* slowest) {
  if (g_slow && slowest) *slowest = g_slowest;
  return g_slow;
}

double moduleSeconds() { return g_inside; }

}  // namespace validate::time_watch
