#include "contour_shaper.h"

#include "contour_kernels.h"
#include "platform/fp_control.h"
#include "platform/simd_choice.h"

namespace contour_shaper {
namespace {

// The library's loops: SSE2 until the first open looks at the load's choice.
const CurveLoops* g_loops = &kSse2Loops;

// The square-root curves run with every exception masked; the state the
// calling thread came in with is put back after them.
void shapeMasked(ShapeLoop loop, const float* in, float* out, int32_t count) {
  const platform::FpStateScope<platform::withExceptionsMasked> masked;
  loop(in, out, count);
}

}  // namespace

Module::Module(HostCallback host, int32_t host_handle)
    : SEModule_base(host, host_handle, kMagic) {}

bool Module::getPinProperties(int32_t index, SEPinProperties* p) {
  switch (index) {
    case PIN_SIGNAL_IN:
      return describePin(p, &m_input, DR_IN, DT_FSAMPLE, "Signal_In", "0");
    case PIN_CONTOUR_TYPE:
      return describePin(p, &m_contour_type, DR_IN, DT_CHOICE, "Contour Type", "0",
                         "Linear,Exp,Inv.Exp,Exp2,Root,Inv.Root,Exp.Root,S_Crv,Inv.S_Crv,S_Crv2");
    case PIN_OUT:
      return describePin(p, &m_output, DR_OUT, DT_FSAMPLE, "Out");
    default:
      return false;
  }
}

void Module::open() {
  SEModule_base::open();
  m_out_pin = getPin(PIN_OUT);
  setProcessFunction(processRoutine<&Module::ProcessContour>());
  m_block_size = getBlockSize();
  g_loops = platform::forSimdPath(&kSse2Loops, &kAvx2Loops);
}

void Module::onPinStatusChange(SEPin* pin) {
  if (pin->getIndex() == PIN_SIGNAL_IN) m_input_streaming = pin->getStatus() == PS_STREAMING;
  const int32_t out_status = m_input_streaming ? PS_STREAMING : PS_CHANGED_ONCE;
  if (m_out_pin) m_out_pin->transmitStatus(SampleClock(), out_status);
  m_sleep_armed = out_status != PS_STREAMING;
  m_sleep_countdown = m_block_size;
}

void Module::ProcessContour(int32_t start, int32_t count) {
  const float* in = m_input + start;
  float* out = m_output + start;
  switch (m_contour_type) {
    case CONTOUR_LINEAR:
    case CONTOUR_EXP:
    case CONTOUR_INV_EXP:
    case CONTOUR_EXP2:
    case CONTOUR_S_CRV:
    case CONTOUR_INV_S_CRV:
    case CONTOUR_S_CRV2: g_loops->curve[m_contour_type](in, out, count); break;
    case CONTOUR_ROOT:
    case CONTOUR_INV_ROOT:
    case CONTOUR_EXP_ROOT: shapeMasked(g_loops->curve[m_contour_type], in, out, count); break;
    default: break;  // no such curve: the output keeps what it holds
  }
  if (m_sleep_armed) {
    m_sleep_countdown -= count;
    if (m_sleep_countdown <= 0) callHost(HOST_SLEEP);
  }
}

}  // namespace contour_shaper
