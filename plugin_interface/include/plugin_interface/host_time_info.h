// The host's transport record, answered to HOST_TIME_INFO. The module reads
// only the fields named here; the rest belongs to the host. Valid C and C++.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plugin_interface/calling_convention.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HostTimeInfo {
  double sample_pos;         // song position in samples, eg: 44100.0
  uint8_t reserved8[16];     // not read
  double ppq_pos;            // song position in quarter notes, eg: 2.0
  double tempo;              // beats per minute, eg: 120.0
  uint8_t reserved40[24];    // not read
  int32_t time_sig_numerator;    // beats per bar, eg: 4
  int32_t time_sig_denominator;  // note value of one beat, eg: 4
  uint8_t reserved72[12];    // not read
  int32_t flags;             // bit 1 (HOST_TIME_PLAYING) while the transport plays
} HostTimeInfo;

#ifdef __cplusplus
}  // extern "C"
#endif

// Value of HOST_TIME_INFO's request: quarter-note position, tempo and time
// signature wanted.
static const int32_t HOST_TIME_INFO_REQUEST = 0x2600;
static const int32_t HOST_TIME_PLAYING = 2;

#if SE_ABI_32
static_assert(sizeof(HostTimeInfo) == 88, "HostTimeInfo layout");
static_assert(offsetof(HostTimeInfo, sample_pos) == 0, "HostTimeInfo layout");
static_assert(offsetof(HostTimeInfo, reserved8) == 8, "HostTimeInfo layout");
static_assert(offsetof(HostTimeInfo, ppq_pos) == 24, "HostTimeInfo layout");
static_assert(offsetof(HostTimeInfo, tempo) == 32, "HostTimeInfo layout");
static_assert(offsetof(HostTimeInfo, reserved40) == 40, "HostTimeInfo layout");
static_assert(offsetof(HostTimeInfo, time_sig_numerator) == 64, "HostTimeInfo layout");
static_assert(offsetof(HostTimeInfo, time_sig_denominator) == 68, "HostTimeInfo layout");
static_assert(offsetof(HostTimeInfo, reserved72) == 72, "HostTimeInfo layout");
static_assert(offsetof(HostTimeInfo, flags) == 84, "HostTimeInfo layout");
#endif
