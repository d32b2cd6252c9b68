# find_package(se_kit CONFIG): the module developers' kit for the target
# being configured (32-bit Linux or 32-bit Windows), as imported targets
# se_kit::<name>, with add_plugin, add_plugval_test and add_render_test.
if(WIN32)
  set(_se_kit_system win32)
else()
  set(_se_kit_system linux32)
endif()
get_filename_component(_se_kit_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(se_kit_FOUND FALSE)
  set(se_kit_NOT_FOUND_MESSAGE "the kit's libraries are 32-bit: configure with one of its "
      "toolchain files, ${CMAKE_CURRENT_LIST_DIR}/toolchains/linux32.cmake or win32.cmake")
  return()
endif()
if(NOT EXISTS "${CMAKE_CURRENT_LIST_DIR}/se_kit-${_se_kit_system}-targets.cmake")
  set(se_kit_FOUND FALSE)
  set(se_kit_NOT_FOUND_MESSAGE "the kit in ${_se_kit_prefix} has no ${_se_kit_system} build: "
      "cmake --install build/${_se_kit_system} --prefix ${_se_kit_prefix}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/se_kit-${_se_kit_system}-targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/se_kit-programs.cmake" OPTIONAL)
include("${CMAKE_CURRENT_LIST_DIR}/plugin.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/plugin_tests.cmake")
unset(_se_kit_system)
unset(_se_kit_prefix)
