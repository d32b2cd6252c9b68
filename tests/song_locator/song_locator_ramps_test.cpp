// The transport reporter's ramps against the per-sample routines they
// replace: the same plug-in built with those routines (the reference build)
// and the shipped one run side by side on random host time records, block
// sizes, connections and input events, and every output sample and every
// status message must be the same, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/patch.h"
#include "host/sem_instance.h"

namespace {

using host::HostAnswers;
using host::Patch;
using host::SemInstance;

// Pin indexes of the module: two inputs that the test moves, with the six outputs it records lying
// between them.
constexpr int32_t kOffset = 0, kMode = 7;
constexpr int32_t kOutputs[] = {1, 2, 3, 4, 5, 6};
constexpr uint32_t kStartingValues = 300;

// One build of the plug-in in a patch of its own, so the two builds share no transport, timeline
// or buffers. `m` points at the instance added to `patch`; Side never deletes it, and it is used
// only while `patch` lives.
struct Side {
  Side(const char* plugin, float rate, int32_t block, const HostAnswers& answers)
      : patch(rate, block) {
    patch.logCalls();
    // The cast is unchecked: the plug-in passed in has to be one that the patch loads as a
    // SemInstance.
    m = static_cast<SemInstance*>(&patch.add(plugin, "", answers));
    for (int32_t pin : kOutputs) patch.record(*m, pin);
  }
  Patch patch;
  SemInstance* m;
};

// Values a host may put in its record, sane and not.
double hostileDouble(std::mt19937& rng, double usual) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double odd[] = {0.0, -0.0, kNaN, -kNaN, kInf, -kInf, 1e300, -1e300, 4.9e-324,
                        2147483648.0, -2147483649.0, 1e17, 0.9999999999999999};
  // One draw in eight takes an odd value, one in eight anything within a million of zero, and the
  // other six a plausible value from 0 to twice `usual`: a usual tempo of 120 gives 0 to 240.
  switch (rng() % 8) {
    case 0:
      return odd[rng() % (sizeof odd / sizeof odd[0])];
    case 1:
      return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    default:
      return usual * std::uniform_real_distribution<double>(0.0, 2.0)(rng);
  }
}

int32_t hostileInt(std::mt19937& rng) {
  const int32_t odd[] = {0, -1, 1, 3, 4, 7, 8, 16, INT32_MAX, INT32_MIN, -4};
  // A third of the draws are raw 32-bit values; the rest come from the list of edge cases.
  return (rng() % 3 == 0) ? static_cast<int32_t>(rng())
                          : odd[rng() % (sizeof odd / sizeof odd[0])];
}

// Times a change of the transport at the coming stretch's start, or of an
// input at a time inside it, on the side's timeline.
void change(Side& side, uint32_t now, uint32_t next, uint32_t pick,
            double value, int32_t a, int32_t b) {
  host::Timeline& timeline = side.patch.timeline();
  // `b` must not be negative; the caller masks off its sign bit. Both ends of the stretch can be
  // hit: with now 100, next 110 and b 25, 25 % 11 = 3 gives 103.
  const uint32_t inside = now + static_cast<uint32_t>(b) % (next - now + 1);
  using host::Transport;
  switch (pick) {
    // The functions capture by value, so they hold their own copies once this call has returned.
    case 0: timeline.changeTransport(now, [value](Transport& t, uint32_t at) { t.setTempo(value, at); }); break;
    case 1: timeline.changeTransport(now, [a, b](Transport& t, uint32_t) { t.setTimeSignature(a, b); }); break;
    case 2: timeline.changeTransport(now, [a](Transport& t, uint32_t at) { t.setPlaying(a & 1, at); }); break;
    case 3: timeline.changeTransport(now, [value](Transport& t, uint32_t at) { t.locate(value, at); }); break;
    case 4: timeline.changeTransport(now, [value](Transport& t, uint32_t at) { t.setPpqPosition(value, at); }); break;
    // The host answers null when `a` is a multiple of 4; other values restore the answer.
    case 5: timeline.changeTransport(now, [a](Transport& t, uint32_t) { t.setAnswerNull((a & 3) == 0); }); break;
    // Folds any integer into -4 to 4. The second remainder is needed because % keeps the sign in
    // C++: -1 gives -1, then 8, then 4.
    case 6: timeline.set(*side.m, kOffset, (a % 9 + 9) % 9 - 4, inside); break;
    default: timeline.set(*side.m, kMode, a & 1, inside); break;
  }
}

// Everything random comes from this one seed, so the seed in a failure message is enough to repeat
// the run.
void expectSameRun(uint32_t seed) {
  std::mt19937 rng(seed);
  const float rates[] = {44100.0f, 48000.0f, 1000.0f, 96000.0f, 8000.0f, 192000.0f};
  const float rate = rates[rng() % 6];
  const uint32_t size_class = rng() % 4;
  // Class 0 gives blocks of 1 to 8 samples, class 1 gives 513 to 2049, and the other two give 1 to
  // 512.
  const int32_t block = 1 + static_cast<int32_t>(size_class == 0   ? rng() % 8
                                                 : size_class == 1 ? 512 + rng() % 1537
                                                                   : rng() % 512);
  HostAnswers answers;
  for (int32_t pin : kOutputs) answers.connected[pin] = rng() % 4 != 0;

  Side fast(PLUGIN_SONG_LOCATOR, rate, block, answers);
  Side reference(PLUGIN_SONG_LOCATOR_REFERENCE, rate, block, answers);
  for (Side* s : {&fast, &reference}) {
    s->patch.transport().setPlaying(true, 0);
    s->patch.transport().setTempo(128.0, 0);
  }
  fast.patch.open();
  reference.patch.open();

  uint32_t now = 0;
  const uint32_t total = 3000 + rng() % 6000;
  while (now < total) {
    // A stretch has at least one sample, so the loop advances, and at most three blocks plus 50,
    // so it can end in mid-block. The last one may run past `total`.
    const uint32_t next = now + 1 + rng() % (3 * static_cast<uint32_t>(block) + 50);
    const uint32_t changes = rng() % 3;
    for (uint32_t k = 0; k < changes; ++k) {
      // Each value is drawn once and handed to both sides; drawing inside change() would give the
      // two builds different input.
      const uint32_t pick = rng() % 8;
      const double value = hostileDouble(rng, pick == 0 ? 120.0 : pick == 3 ? 44100.0 : 8.0);
      const int32_t a = hostileInt(rng);
      const int32_t b = static_cast<int32_t>(rng() & 0x7FFFFFFF);
      change(fast, now, next, pick, value, a, b);
      change(reference, now, next, pick, value, a, b);
    }
    fast.patch.run(next - now);
    reference.patch.run(next - now);
    now = next;
  }

  for (int32_t pin : kOutputs) {
    const auto& f = fast.patch.recording(*fast.m, pin);
    const auto& r = reference.patch.recording(*reference.m, pin);
    ASSERT_EQ(f.size(), r.size()) << "seed " << seed << " pin " << pin;
    for (size_t k = 0; k < f.size(); ++k) {
      // The bits are compared because float equality would reject two identical NaNs and accept
      // 0.0 against -0.0.
      uint32_t fb, rb;
      std::memcpy(&fb, &f[k], 4);
      std::memcpy(&rb, &r[k], 4);
      ASSERT_EQ(fb, rb) << "seed " << seed << " block " << block << " rate " << rate << " pin "
                        << pin << " sample " << k << ": " << f[k] << " vs " << r[k];
    }
  }
  const auto fs = fast.m->calls().withOpcode(HOST_PIN_STATUS);
  const auto rs = reference.m->calls().withOpcode(HOST_PIN_STATUS);
  ASSERT_EQ(fs.size(), rs.size()) << "seed " << seed;
  for (size_t k = 0; k < fs.size(); ++k) {
    EXPECT_EQ(fs[k].index, rs[k].index) << "seed " << seed << " status " << k;
    EXPECT_EQ(fs[k].value, rs[k].value) << "seed " << seed << " status " << k;
    EXPECT_EQ(fs[k].ptr, rs[k].ptr) << "seed " << seed << " status " << k;
    EXPECT_EQ(fs[k].clock, rs[k].clock) << "seed " << seed << " status " << k;
  }
  // Equal counts show that both builds ask the host for its time equally often, which the outputs
  // alone would not reveal.
  EXPECT_EQ(fast.m->calls().count(HOST_TIME_INFO), reference.m->calls().count(HOST_TIME_INFO))
      << "seed " << seed;
}

TEST(SongLocatorRamps, MatchThePerSampleRoutinesBitForBit) {
  for (uint32_t seed = 1; seed <= kStartingValues; ++seed) {
    expectSameRun(seed);
    // A fatal assertion leaves only expectSameRun, so the loop has to stop itself. Failed EXPECTs
    // are not fatal and let the next seed run.
    if (HasFatalFailure()) return;
  }
}

// The fraction ramp wraps at exactly 1.0 and carries its sum across calls:
// long runs at tempos whose step is no exact binary fraction.
TEST(SongLocatorRamps, LongRampsWrapAsThePerSampleSum) {
  for (double bpm : {128.0, 333.3, 1e-3, 7777.7, 60.0}) {
    HostAnswers answers;
    for (int32_t pin : kOutputs) answers.connected[pin] = true;
    Side fast(PLUGIN_SONG_LOCATOR, 44100.0f, 1024, answers);
    Side reference(PLUGIN_SONG_LOCATOR_REFERENCE, 44100.0f, 1024, answers);
    for (Side* s : {&fast, &reference}) {
      s->patch.transport().setPlaying(true, 0);
      s->patch.transport().setTempo(bpm, 0);
      s->patch.open();
      // One block with the host answering lets the module take up the tempo before the answers
      // stop.
      s->patch.run(1024);
      s->patch.transport().setAnswerNull(true);  // the ramps run on by themselves
      s->patch.run(200000);
    }
    // Only these two outputs are compared here, over 1024 + 200000 samples; memcmp makes it a
    // comparison of bits.
    for (int32_t pin : {5, 6}) {
      const auto& f = fast.patch.recording(*fast.m, pin);
      const auto& r = reference.patch.recording(*reference.m, pin);
      ASSERT_EQ(0, std::memcmp(f.data(), r.data(), f.size() * sizeof(float)))
          << bpm << " BPM, pin " << pin;
    }
  }
}

}  // namespace
