/*
 * Turns a stream's plan into a function from sample clock to buffer value. Lists and files are
 * loaded while the signal is made, so a file error surfaces before rendering. The closures keep no
 * running position: each value follows from the clock alone.
 */
#include "signal_source.h"

#include <cmath>
#include <memory>
#include <vector>

#include "plugin_interface/host_limits.h"
#include "wav_file.h"

namespace cli {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The phase in cycles, in [0, 1), of the stream's sample k.
double cyclePhase(double frequency, double rate, double phase, uint32_t k) {
  // Computed afresh from k, so rounding errors don't add up over a long render. At 1000 Hz and
  // 48000 samples per second, k = 60 gives 1.25 cycles, hence 0.25; floor also brings a phase of
  // -0.25 to 0.75.
  const double cycles = frequency * static_cast<double>(k) / rate + phase;
  return cycles - std::floor(cycles);
}

}  // namespace

// The closures capture by value, which copies the plan behind the reference.
host::Signal makeSignal(const StreamPlan& s, double rate, uint64_t length, uint32_t start) {
  const double amplitude = s.amplitude / SE_VOLTS_PER_UNIT;
  const double offset = s.offset / SE_VOLTS_PER_UNIT;
  switch (s.shape) {
    case StreamPlan::Shape::Sine:
      return [=](uint32_t clock) {
        const double p = cyclePhase(s.frequency, rate, s.phase, clock - start);
        return static_cast<float>(offset + amplitude * std::sin(kTwoPi * p));
      };
    case StreamPlan::Shape::Square: {
      const double duty = s.duty;
      return [=](uint32_t clock) {
        const double p = cyclePhase(s.frequency, rate, s.phase, clock - start);
        return static_cast<float>(offset + (p < duty ? amplitude : -amplitude));
      };
    }
    case StreamPlan::Shape::Saw:
      return [=](uint32_t clock) {
        const double p = cyclePhase(s.frequency, rate, s.phase, clock - start);
        return static_cast<float>(offset + amplitude * (2.0 * p - 1.0));
      };
    case StreamPlan::Shape::Ramp: {
      const double from = s.from / SE_VOLTS_PER_UNIT;
      const double to = s.to / SE_VOLTS_PER_UNIT;
      // A duration of 0 stands for the whole render.
      const double duration = static_cast<double>(s.duration ? s.duration : length);
      return [=](uint32_t clock) {
        const double k = static_cast<double>(clock - start);
        // Tested before the division, so a zero duration goes straight to the end value, which is
        // then held.
        if (duration <= 0.0 || k >= duration) return static_cast<float>(to);
        return static_cast<float>(from + (to - from) * k / duration);
      };
    }
    case StreamPlan::Shape::Samples: {
      auto values = std::make_shared<std::vector<float>>();
      for (double v : s.values) values->push_back(static_cast<float>(v / SE_VOLTS_PER_UNIT));
      return [=](uint32_t clock) {
        const uint32_t k = clock - start;
        // Past the list its last value is held.
        return k < values->size() ? (*values)[k] : values->back();
      };
    }
    case StreamPlan::Shape::Wav: {
      auto samples = std::make_shared<std::vector<float>>(readWavChannel(s.file, s.channel));
      const float gain = static_cast<float>(s.gain);
      const bool loop = s.loop;
      return [=](uint32_t clock) {
        // An empty file must leave here, before the modulo by its size.
        if (samples->empty()) return 0.0f;
        uint32_t k = clock - start;
        if (loop) k %= static_cast<uint32_t>(samples->size());
        return k < samples->size() ? (*samples)[k] * gain : 0.0f;
      };
    }
  }
  return [](uint32_t) { return 0.0f; };
}

}  // namespace cli
