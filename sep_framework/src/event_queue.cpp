/*
 * Keeps the list sorted at insertion, so the head is the next event due.
 */
#include "sep_framework/event_queue.h"

void SepEventQueue::insert(SepEvent* e) {
  // Walks the links rather than the nodes, so inserting at the head or into an empty list needs no
  // case of its own.
  SepEvent** link = &m_head;
  while (*link && (*link)->time_stamp <= e->time_stamp) link = &(*link)->next;
  e->next = *link;
  *link = e;
}

SepEvent* SepEventQueue::popHead() {
  SepEvent* e = m_head;
  if (e) {
    m_head = e->next;
    e->next = nullptr;
  }
  return e;
}

void SepEventQueue::restampBefore(uint32_t clock) {
  // The list is sorted, so the restamped events stay in front, in order.
  for (SepEvent* e = m_head; e && e->time_stamp < clock; e = e->next) e->time_stamp = clock;
}

void SepEventQueue::clear() {
  while (SepEvent* e = popHead()) destroy(e);
}

void SepEventQueue::destroy(SepEvent* e) {
  if (e->event_type == sep::EV_DEFERRED_CALL)
    delete reinterpret_cast<SepDeferredCall*>(e->ptr_field);
  delete e;
}
