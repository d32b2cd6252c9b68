// The host has one hook for the crossings of the plug-in boundary; the
// validator's watches (counts, floating-point state, call times) each add
// theirs here, and every crossing reaches them in the order they were added.
#pragma once

#include "host/callback_router.h"

namespace validate::crossing_watch {

using Hook = void (*)(host::Crossing crossing);
// A hook already added is not added twice.
void add(Hook hook);
void remove(Hook hook);

}  // namespace validate::crossing_watch
