// The events the host holds for one instance until their time stamps come:
// kept in stamp order, equal stamps in the order queued. Taking the head and
// queueing into room already reserved allocate nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace host {

struct PendingEvent {
  uint32_t time_stamp = 0;
  int32_t type = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  intptr_t ptr = 0;
  bool has_value = false;  // written into the pin's variable just before delivery
  double value = 0.0;
  int32_t text = -1;       // index of the pin's new text in the instance's texts
  bool initial = false;    // the host's own status for a connected input at open
  uint64_t order = 0;
};

class PendingEvents {
 public:
  void reserve(size_t n) { m_events.reserve(n); }
  bool empty() const { return m_head == m_events.size(); }
  size_t size() const { return m_events.size() - m_head; }
  const PendingEvent& front() const { return m_events[m_head]; }
  // Due at or before the clock (stamps compared modulo 2^32).
  bool dueBy(uint32_t clock) const {
    return !empty() && static_cast<int32_t>(front().time_stamp - clock) <= 0;
  }
  PendingEvent take() {
    PendingEvent e = m_events[m_head++];
    if (m_head == m_events.size()) {
      m_events.clear();
      m_head = 0;
    }
    return e;
  }
  // The host's open-time status event for the pin at that stamp, if still queued.
  PendingEvent* findInitial(intptr_t pin, uint32_t stamp) {
    for (size_t k = m_head; k < m_events.size(); ++k)
      if (m_events[k].initial && m_events[k].ptr == pin && m_events[k].time_stamp == stamp) return &m_events[k];
    return nullptr;
  }
  void add(PendingEvent e) {
    // Taken events leave room at the front: reuse it before growing.
    if (m_head > 0 && m_head * 2 >= m_events.size()) {
      m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(m_head));
      m_head = 0;
    }
    e.order = m_next_order++;
    auto later = std::upper_bound(m_events.begin() + static_cast<std::ptrdiff_t>(m_head), m_events.end(), e,
                                  [](const PendingEvent& a, const PendingEvent& b) {
                                    const int32_t d = static_cast<int32_t>(a.time_stamp - b.time_stamp);
                                    return d != 0 ? d < 0 : a.order < b.order;
                                  });
    m_events.insert(later, e);
  }

 private:
  std::vector<PendingEvent> m_events;
  size_t m_head = 0;
  uint64_t m_next_order = 0;
};

}  // namespace host
