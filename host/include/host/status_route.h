// The routes of statuses from outputs to the inputs they feed, owned by
// the patch: one route per connected output, made as the patch connects
// it, handed to that output's side, which gives it every status it routes.
// A route only passes statuses on; what an input does with one is its
// feed's.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "host/input_feed.h"
#include "host/pending_events.h"

namespace host {

// The inputs one output's statuses go to, in the order connected.
class StatusRoute {
 public:
  void add(InputFeed& feed, int32_t input) { m_inputs.emplace_back(&feed, input); }
  // An EV_PIN_CHANGE for each input, at the status's stamp.
  void deliver(PendingEvent e) const {
    for (const auto& [feed, input] : m_inputs) {
      e.ptr = input;
      feed->receiveStatus(e);
    }
  }

 private:
  std::vector<std::pair<InputFeed*, int32_t>> m_inputs;
};

// Every route of the patch, where they stay as long as the patch does.
class StatusRoutes {
 public:
  StatusRoute& make() { return m_routes.emplace_back(); }

 private:
  std::deque<StatusRoute> m_routes;
};

}  // namespace host
