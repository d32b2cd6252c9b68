// The build-time variations of the framework, set per plug-in by the
// framework variant it links (see se_sdk2/CMakeLists.txt):
//   SE_SDK2_EDITION            2230, or 2080 for the earlier edition
//   SE_SDK2_CHECKED            1: contract checks end the process with a report
//   SE_SDK2_PROCESS_REF_WORDS  3, or 4 in the sample player's build
#pragma once

#ifndef SE_SDK2_EDITION
#error "link a se_sdk2 variant: SE_SDK2_EDITION is not set"
#endif
#ifndef SE_SDK2_CHECKED
#error "link a se_sdk2 variant: SE_SDK2_CHECKED is not set"
#endif
#ifndef SE_SDK2_PROCESS_REF_WORDS
#error "link a se_sdk2 variant: SE_SDK2_PROCESS_REF_WORDS is not set"
#endif

static_assert(SE_SDK2_EDITION == 2230 || SE_SDK2_EDITION == 2080, "known editions");
static_assert(SE_SDK2_PROCESS_REF_WORDS == 3 || SE_SDK2_PROCESS_REF_WORDS == 4,
              "three or four words");
#if SE_SDK2_EDITION == 2080 && SE_SDK2_CHECKED
#error "the earlier edition makes no checks"
#endif
