// The processor's floating-point control state (the x87 control word and
// SSE's MXCSR) compared before and after every call into a module: a call
// that returns with the state changed is recorded, and the state the host
// had is put back so that the host and the next call start from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/call_log.h"

namespace validate {

struct FpState {
  uint16_t x87 = 0;    // control word: exception masks, precision, rounding
  uint32_t mxcsr = 0;  // without its six sticky exception flags
  bool operator==(const FpState& o) const { return x87 == o.x87 && mxcsr == o.mxcsr; }
  bool operator!=(const FpState& o) const { return !(*this == o); }
};

FpState readFpState();
void loadFpState(const FpState& state);
// What differs, eg: "MXCSR 0x1F80 became 0x9F80 (flush-to-zero set)".
std::string describeFpChange(const FpState& before, const FpState& after);

namespace fp_watch {

struct LeftChanged {
  FpState before, after;
  host::Half half = host::Half::Dsp;
  std::string step;  // what the validator was doing (setStep)
};

// Compares around every call into a half from start() to stop().
void start();
void stop();
// The name of what the validator drives now, carried by what it records.
void setStep(const std::string& step);
// The calls that left the state changed since the last take, in order.
std::vector<LeftChanged> take();
// Calls into a half compared since start().
uint64_t compared();

}  // namespace fp_watch
}  // namespace validate
