#include "hold.h"

namespace hold {

Module::Module(HostCallback host) : SEPModule_base(host, kModuleNumber) {
  setProcessFunction(&Module::processSleeping);
}

bool Module::getModuleProperties(ModuleProperties* p) {
  p->name = "TPL_Hold";
  p->id = "TPL_Hold_template_2027";
  p->about = "TPL_Hold - a sample and hold\nOut holds Signal In from each rising Gate edge on.";
  return true;
}

bool Module::getPinProperties(int32_t index, SEPinProperties* p) {
  switch (index) {
    case PIN_SIGNAL_IN:
      return describePin(p, &m_in, DR_IN, DT_FSAMPLE, "Signal In");
    case PIN_GATE:
      return describePin(p, &m_gate, DR_IN, DT_FSAMPLE, "Gate");
    case PIN_OUT:
      return describePin(p, &m_out, DR_OUT, DT_FSAMPLE, "Out");
    default:
      return false;
  }
}

void Module::open() {
  SEPModule_base::open();
  m_held = 0.0f;
  m_gate_high = false;
  m_sleep_countdown = blockSize();
  if (SEPPin* out = getPin(PIN_OUT)) out->sendStatus(PS_CHANGED_ONCE);
}

// Out moves only at a Gate edge: while Gate streams it may move at any
// sample; a one-off change of Gate moves it at most once, at this sample,
// which the next stretch starts with. Signal In alone never moves it.
void Module::onPinStatusChange(SEPPin* pin) {
  if (pin->index() != PIN_GATE) return;
  SEPPin* out = getPin(PIN_OUT);
  if (!out) return;
  if (pin->status() == PS_STREAMING) {
    out->sendStatus(PS_STREAMING);
    setProcessFunction(&Module::processPlain);
  } else {
    out->sendStatus(PS_CHANGED_ONCE);
    m_sleep_countdown = blockSize();
    setProcessFunction(&Module::processSleeping);
  }
}

void Module::processPlain(int32_t start, int32_t count) {
  if (!m_in || !m_gate || !m_out) return;  // no buffers from the host
  for (int32_t k = start; k < start + count; ++k) {
    const bool high = m_gate[k] > 0.0f;
    if (high && !m_gate_high) m_held = m_in[k];
    m_gate_high = high;
    m_out[k] = m_held;
  }
}

void Module::processSleeping(int32_t start, int32_t count) {
  processPlain(start, count);
  countDownToSleep(m_sleep_countdown, count);
}

}  // namespace hold
