// The one HostCallback the host hands to every module: it finds the half by
// the record address the module passes first.
#pragma once

#include <functional>

#include "plugin_interface/common.h"

namespace host {

using CallbackHandler = std::function<intptr_t(int32_t opcode, int32_t index, int32_t value,
                                               void* ptr, float f)>;

intptr_t SE_CALL hostCallback(void* record, int32_t opcode, int32_t index, int32_t value,
                              void* ptr, float f);
void registerRecord(const void* record, CallbackHandler handler);
void unregisterRecord(const void* record);
// Runs with true before and false after every callback a module makes (a
// validator keeps the host's own work out of what it counts); null: none.
using CallbackHook = void (*)(bool entering);
void setCallbackHook(CallbackHook hook);
// Calls whose record the host did not know (a module passing a wrong address).
unsigned long strayCallbacks();

}  // namespace host
