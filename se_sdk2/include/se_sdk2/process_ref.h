// A process-routine reference: the routine the record's process entry points
// at, followed by words that are 0 for every routine of these modules. Its
// size is what DISP_GET_PROCESS_REF reports (12 bytes, or 16 in the sample
// player's build).
#pragma once

#include "plugin_interface/first_interface.h"
#include "se_sdk2/framework_config.h"

class SEModule_base;

struct ProcessRef {
  SemProcess routine;
  uint32_t zero[SE_SDK2_PROCESS_REF_WORDS - 1];
};

#if SE_ABI_32
static_assert(sizeof(ProcessRef) == 4 * SE_SDK2_PROCESS_REF_WORDS, "ProcessRef layout");
#endif

namespace se_sdk2 {

template <auto Routine>
struct ProcessThunk;

// The plain C-callable entry the host calls for Module::Routine: one direct
// member call, no virtual dispatch in between.
template <class M, void (M::*Routine)(int32_t, int32_t)>
struct ProcessThunk<Routine> {
  SE_ENTRY static void SE_CALL call(void* module, int32_t start, int32_t count) {
    (static_cast<M*>(static_cast<SEModule_base*>(module))->*Routine)(start, count);
  }
};

}  // namespace se_sdk2

// processRoutine<&Module::ProcessDelay>() is the reference a module installs.
template <auto Routine>
constexpr ProcessRef processRoutine() {
  return ProcessRef{&se_sdk2::ProcessThunk<Routine>::call, {}};
}
