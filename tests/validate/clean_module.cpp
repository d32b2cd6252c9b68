// A module written from the interface's records alone, without the
// framework: "In" copied to "Out", the output's status that of the input.
// Nothing is allocated after creation and nothing is shared between
// instances: every check passes at every level without an allowance.
#include <new>

#include "plugin_interface/first_interface.h"

namespace {

constexpr uint32_t kMagic = 0xC1EA4001;
enum : int32_t { kIn = 0, kOut = 1 };

struct Clean {
  SEM_MODULE record;  // first: the record's address is the object's
  HostCallback host;
  float* in = nullptr;   // the host writes the buffers' addresses here
  float* out = nullptr;
};

Clean* of(SEM_MODULE* record) { return reinterpret_cast<Clean*>(record); }

void SE_CALL process(void* module, int32_t start, int32_t count) {
  Clean* c = static_cast<Clean*>(module);
  for (int32_t k = start; k < start + count; ++k) c->out[k] = c->in[k];
}

void SE_CALL event(void* module, SeEvent* e) {
  Clean* c = static_cast<Clean*>(module);
  if (e->event_type != EV_PIN_CHANGE || e->ptr_parm != kIn || !c->host) return;
  const int32_t status = e->int_parm1 == PS_STREAMING ? PS_STREAMING : PS_CHANGED_ONCE;
  c->host(&c->record, HOST_PIN_STATUS, kOut, status, reinterpret_cast<void*>(static_cast<uintptr_t>(e->time_stamp)),
          0.0f);
}

bool pinProperties(Clean* c, int32_t index, SEPinProperties* p) {
  if (!p || (index != kIn && index != kOut)) return false;
  p->variable_ptr = index == kIn ? &c->in : &c->out;
  p->direction = index == kIn ? DR_IN : DR_OUT;
  p->datatype = DT_FSAMPLE;
  p->name = index == kIn ? "In" : "Out";
  p->default_value = "0";
  return true;
}

int32_t SE_CALL dispatcher(SEM_MODULE* record, int32_t opcode, int32_t index, int32_t, void* ptr, float) {
  Clean* c = of(record);
  switch (opcode) {
    case DISP_CLOSE:
      delete c;
      return 1;
    case DISP_GET_PIN_PROPERTIES:
      return pinProperties(c, index, static_cast<SEPinProperties*>(ptr)) ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties) {
  if (index != 0 || !properties) return 0;
  properties->name = "Clean_Copy";
  properties->id = "Clean_Copy_validator_fixture";
  properties->about = "A module written from the interface alone, for the validator's tests.";
  properties->sdk_version = 2230;
  return 1;
}

SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host, int32_t host_handle) {
  if (index != 0 || type != 1) return nullptr;
  Clean* c = new (std::nothrow) Clean{};
  if (!c) return nullptr;
  c->host = host;
  c->record.magic = kMagic;
  c->record.version = 1;
  c->record.host_handle = host_handle;
  c->record.module = c;
  c->record.dispatcher = &dispatcher;
  c->record.process = &process;
  c->record.event = &event;
  return &c->record;
}
