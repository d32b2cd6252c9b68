# CTest helpers for plug-ins built with add_plugin, for either target: the
# Linux plughost and plugval of the kit run the Linux files natively and
# hand the Windows files to their Windows builds under Wine, in a Wine
# prefix of the build tree's own (set up once, by the first test that needs
# it). Test names and plugval's JUnit reports carry the target, linux32 or
# win32, so that a dashboard merging both keeps them apart.
#
# add_plugval_test(TARGET <plug-in targets...> [NAME <test name>]
#                  [STRICTNESS n] [CONFIG <allowances.json>] [SEEDS a..b])
#   plugval over the plug-ins' files: one test, or one per seed from a to b.
#   Each writes its JUnit report beside the test, <test name>.xml.
# add_render_test(PATCH <patch.json> REFERENCE <file.wav> [NAME <test name>]
#                 [TOLERANCE x])
#   plughost renders the patch and compares the recording with the
#   reference (plughost compare; TOLERANCE as its --tolerance, default 0).
#   The patch is configured first: @PLUGIN_DIR@ in it is the folder the
#   plug-ins of this build land in, @PATCH_DIR@ the patch's own folder.
# The Linux program behind one of the kit's tools.
function(_se_kit_program out name)
  if(TARGET se_kit::${name})
    set(${out} "$<TARGET_FILE:se_kit::${name}>" PARENT_SCOPE)
  elseif(TARGET ${name} AND NOT WIN32)
    set(${out} "$<TARGET_FILE:${name}>" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "the kit has no ${name}: install the kit's linux32 build with its tools "
                        "(configured without SE_KIT_ONLY)")
  endif()
endfunction()

# Target name and environment of the tests of this build; on Windows, the
# Wine prefix's set-up test, which every Windows test requires.
function(_se_kit_test_setting system_out environment_out fixture_out)
  if(NOT WIN32)
    set(${system_out} linux32 PARENT_SCOPE)
    set(${environment_out} "" PARENT_SCOPE)
    set(${fixture_out} "" PARENT_SCOPE)
    return()
  endif()
  find_program(SE_KIT_WINE wine)
  if(NOT SE_KIT_WINE)
    message(FATAL_ERROR "the Windows plug-ins' tests run under Wine, and there is no wine on the PATH")
  endif()
  set(prefix "${CMAKE_BINARY_DIR}/wine-prefix")
  set(environment "WINE=${SE_KIT_WINE}" "WINEPREFIX=${prefix}" "WINEDEBUG=-all"
                  "WINEDLLOVERRIDES=mscoree,mshtml=")
  get_property(done GLOBAL PROPERTY SE_KIT_WINE_PREFIX_TEST)
  if(NOT done)
    add_test(NAME se_kit_wine_prefix.win32 COMMAND ${CMAKE_COMMAND}
      -D "WINE=${SE_KIT_WINE}" -D "PREFIX=${prefix}" -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine_prefix.cmake")
    set_tests_properties(se_kit_wine_prefix.win32 PROPERTIES
      FIXTURES_SETUP se_kit_wine_prefix ENVIRONMENT "${environment}" TIMEOUT 600)
    set_property(GLOBAL PROPERTY SE_KIT_WINE_PREFIX_TEST TRUE)
  endif()
  set(${system_out} win32 PARENT_SCOPE)
  set(${environment_out} "${environment}" PARENT_SCOPE)
  set(${fixture_out} se_kit_wine_prefix PARENT_SCOPE)
endfunction()

function(add_plugval_test)
  cmake_parse_arguments(V "" "NAME;STRICTNESS;CONFIG;SEEDS" "TARGET" ${ARGN})
  if(NOT V_TARGET)
    message(FATAL_ERROR "add_plugval_test: TARGET names the plug-in targets to validate")
  endif()
  _se_kit_program(plugval plugval)
  _se_kit_test_setting(system environment fixture)
  if(NOT V_NAME)
    list(JOIN V_TARGET "+" joined)
    set(V_NAME "plugval.${joined}")
  endif()
  set(options "")
  if(V_STRICTNESS)
    list(APPEND options --strictness ${V_STRICTNESS})
  endif()
  if(V_CONFIG)
    get_filename_component(config "${V_CONFIG}" ABSOLUTE)
    list(APPEND options --config "${config}")
  endif()
  set(files "")
  foreach(target ${V_TARGET})
    list(APPEND files "$<TARGET_FILE:${target}>")
  endforeach()

  set(seeds "default")
  if(V_SEEDS)
    if(NOT V_SEEDS MATCHES "^([0-9]+)\\.\\.([0-9]+)$" OR CMAKE_MATCH_1 GREATER CMAKE_MATCH_2)
      message(FATAL_ERROR "add_plugval_test: SEEDS is a range of seeds, first..last (\"1..30\")")
    endif()
    set(seeds "")
    foreach(seed RANGE ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
      list(APPEND seeds ${seed})
    endforeach()
  endif()
  foreach(seed ${seeds})
    set(name "${V_NAME}.${system}")
    set(seed_option "")
    if(NOT seed STREQUAL "default")
      string(APPEND name ".seed${seed}")
      set(seed_option --seed ${seed})
    endif()
    add_test(NAME ${name} COMMAND "${plugval}" ${options} ${seed_option}
      --junit "${CMAKE_CURRENT_BINARY_DIR}/${name}.xml" ${files})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT "${environment}")
    if(fixture)
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${fixture})
    endif()
  endforeach()
endfunction()

function(add_render_test)
  cmake_parse_arguments(R "" "NAME;PATCH;REFERENCE;TOLERANCE" "" ${ARGN})
  if(NOT R_PATCH OR NOT R_REFERENCE)
    message(FATAL_ERROR "add_render_test: PATCH and REFERENCE are needed")
  endif()
  _se_kit_program(plughost plughost)
  _se_kit_test_setting(system environment fixture)
  get_filename_component(patch "${R_PATCH}" ABSOLUTE)
  get_filename_component(reference "${R_REFERENCE}" ABSOLUTE)
  get_filename_component(patch_name "${R_PATCH}" NAME_WE)
  if(NOT R_NAME)
    set(R_NAME "render.${patch_name}")
  endif()
  if(NOT R_TOLERANCE)
    set(R_TOLERANCE 0)
  endif()
  if(DEFINED DIST_DIR)
    set(PLUGIN_DIR "${DIST_DIR}")
  else()
    set(PLUGIN_DIR "${CMAKE_BINARY_DIR}/dist")
  endif()
  get_filename_component(PATCH_DIR "${patch}" DIRECTORY)
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${R_NAME}.${system}")
  configure_file("${patch}" "${work}/${patch_name}.json" @ONLY)

  set(name "${R_NAME}.${system}")
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND}
    -D "PLUGHOST=${plughost}" -D "PATCH=${work}/${patch_name}.json" -D "REFERENCE=${reference}"
    -D "TOLERANCE=${R_TOLERANCE}" -D "OUTPUT=${work}/${patch_name}.wav"
    -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/render_test.cmake")
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "${environment}")
  if(fixture)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${fixture})
  endif()
endfunction()
