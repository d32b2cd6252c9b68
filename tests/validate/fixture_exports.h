// The two exports of a faulty fixture: properties for index 0, the DSP
// half of CLASS for type 1, nothing else.
#pragma once

#include "se_sdk2/SEModule_base.h"

// NAME must be a string literal, because the id is made by joining it to the suffix at compile
// time: "Faulty_Leaker" becomes "Faulty_Leaker_validator_fixture". Use the macro once per library
// and outside any namespace, which is why callers write CLASS qualified, as in faulty::Leaker. A
// null properties pointer or another index returns 0 before anything is written, and makeModule
// builds no object unless both index and type match.
#define FIXTURE_EXPORTS(NAME, CLASS)                                                          \
  SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties) { \
    if (index != 0 || !properties) return 0;                                                  \
    properties->name = NAME;                                                                  \
    properties->id = NAME "_validator_fixture";                                               \
    properties->about = "A deliberately faulty module for the validator's tests.";            \
    properties->sdk_version = 2230;                                                           \
    return 1;                                                                                 \
  }                                                                                           \
  SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback host,          \
                                     int32_t host_handle) {                                   \
    if (index != 0 || type != 1) return nullptr;                                              \
    return makeHalf<CLASS>(host, host_handle);                                                \
  }
