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

// The inputs one output's statuses go to, in the order connected. Most
// outputs feed one input: the first is held in place, the others beside.
class StatusRoute {
 public:
  using Input = std::pair<InputFeed*, int32_t>;
  void add(InputFeed& feed, int32_t input) {
    if (!m_first.first)
      m_first = Input{&feed, input};
    else
      m_more.emplace_back(&feed, input);
  }
  template <class Visit>
  void forEachInput(Visit visit) const {
    if (m_first.first) visit(m_first);
    for (const Input& input : m_more) visit(input);
  }
  // An EV_PIN_CHANGE for each input, at the status's stamp.
  void deliver(PendingEvent e) const {
    forEachInput([&e](const Input& input) {
      e.ptr = input.second;
      input.first->receiveStatus(e);
    });
  }

 private:
  Input m_first{nullptr, -1};
  std::vector<Input> m_more;  // the second input on
};

// Every route of the patch, where they stay as long as the patch does.
class StatusRoutes {
 public:
  StatusRoute& make() { return m_routes.emplace_back(); }

 private:
  std::deque<StatusRoute> m_routes;
};

}  // namespace host
