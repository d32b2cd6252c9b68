// The build-time edition of the second-interface framework, set per plug-in
// by the framework variant it links (see sep_framework/CMakeLists.txt):
//   SEP_FRAMEWORK_EDITION  SEP_EDITION_HOST_PINS: pins counted by the host,
//                          each without a variable given storage of its own
//                          SEP_EDITION_DESCRIBED_PINS: pins counted from the
//                          description, storage only for repeated pins,
//                          DISP_QUERY_11 answers 0, a virtual main
//                          processing routine
#pragma once

#define SEP_EDITION_HOST_PINS 1
#define SEP_EDITION_DESCRIBED_PINS 2

#ifndef SEP_FRAMEWORK_EDITION
#error "link a sep_framework variant: SEP_FRAMEWORK_EDITION is not set"
#endif

static_assert(SEP_FRAMEWORK_EDITION == SEP_EDITION_HOST_PINS ||
                  SEP_FRAMEWORK_EDITION == SEP_EDITION_DESCRIBED_PINS,
              "known editions");
