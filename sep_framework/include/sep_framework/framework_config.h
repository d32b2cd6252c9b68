// The build-time edition of the second-interface framework, set per plug-in
// by the framework variant it links (see sep_framework/CMakeLists.txt):
//   SEP_FRAMEWORK_EDITION  SEP_EDITION_CLOCK: the base as the clock uses it
//                          SEP_EDITION_DICE: the random generator's edition
//                          (pin count from the description, storage only
//                          for repeated pins, DISP_QUERY_11 answers 0, a
//                          virtual main processing routine)
#pragma once

#define SEP_EDITION_CLOCK 1
#define SEP_EDITION_DICE 2

#ifndef SEP_FRAMEWORK_EDITION
#error "link a sep_framework variant: SEP_FRAMEWORK_EDITION is not set"
#endif

static_assert(SEP_FRAMEWORK_EDITION == SEP_EDITION_CLOCK ||
                  SEP_FRAMEWORK_EDITION == SEP_EDITION_DICE,
              "known editions");
