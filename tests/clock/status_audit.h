// What a host may do with an output announced changed once or quiet: go on
// using the samples last written. A recording through the engine holds what
// the host kept, asleep or not, so an announcement that lies shows there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/engine_observer.h"

struct SentStatus {
  int32_t pin;
  int32_t status;
  uint32_t stamp;
  uint32_t clock;  // when it was sent
};

struct StatusLog : host::EngineObserver {
  void onStatusSent(const host::Instance&, int32_t pin, int32_t status, uint32_t stamp,
                    uint32_t clock) override {
    sent.push_back(SentStatus{pin, status, stamp, clock});
  }
  void onSleepAsked(const host::Instance&, uint32_t clock) override { sleeps.push_back(clock); }
  std::vector<SentStatus> sent;
  std::vector<uint32_t> sleeps;
};

// From an announcement of changed once or quiet on, up to the next one, the
// recorded output holds the value of the announcement's own sample; between
// an announcement's sending and a later stamp the output may still move.
// held counts the samples checked against a held value.
inline testing::AssertionResult holdsWhatWasAnnounced(const std::vector<SentStatus>& sent, int32_t pin,
                                                      const std::vector<float>& recording, size_t& held) {
  std::vector<SentStatus> mine;
  for (const SentStatus& s : sent)
    if (s.pin == pin) mine.push_back(s);
  std::stable_sort(mine.begin(), mine.end(),
                   [](const SentStatus& a, const SentStatus& b) { return a.stamp < b.stamp; });
  size_t next = 0;
  int32_t status = PS_STREAMING;  // nothing announced: nothing promised
  bool have_value = false;
  float value = 0.0f;
  held = 0;
  for (uint32_t t = 0; t < recording.size(); ++t) {
    for (; next < mine.size() && mine[next].stamp <= t; ++next) {
      status = mine[next].status;
      have_value = false;
    }
    bool moving = status == PS_STREAMING;
    for (size_t k = next; k < mine.size() && !moving; ++k) moving = mine[k].clock <= t;
    if (moving) {
      have_value = false;
      continue;
    }
    if (!have_value) {
      value = recording[t];
      have_value = true;
      continue;
    }
    if (recording[t] != value)
      return testing::AssertionFailure() << "pin " << pin << " announced " << status << " holds " << value
                                         << " but is " << recording[t] << " at sample " << t;
    ++held;
  }
  return testing::AssertionSuccess();
}
