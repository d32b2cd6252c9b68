# add_plugin(<target> FILE <deliverable name> KIND sem|sep
#            FRAMEWORK <library> SOURCES <files...> [OUTPUT_DIR <dir>]
#            [PLATFORM <object library>] [EXPORTS <version script>])
# Builds one plug-in file into DIST_DIR (or OUTPUT_DIR, for plug-ins that
# only tests load) under its deliverable name, exporting only the
# interface's entry points. Test builds may link another platform layer
# (PLATFORM, default platform) and export more (EXPORTS, a version script
# that replaces the interface's on Linux).
set(PLUGIN_COMPILE_OPTIONS -fno-exceptions -fvisibility=hidden -fvisibility-inlines-hidden)

function(add_plugin target)
  cmake_parse_arguments(P "" "FILE;KIND;FRAMEWORK;OUTPUT_DIR;PLATFORM;EXPORTS" "SOURCES" ${ARGN})
  if(NOT P_OUTPUT_DIR)
    set(P_OUTPUT_DIR "${DIST_DIR}")
  endif()
  if(NOT P_PLATFORM)
    set(P_PLATFORM platform)
  endif()
  if(NOT P_EXPORTS)
    set(P_EXPORTS ${PROJECT_SOURCE_DIR}/cmake/exports_${P_KIND}.map)
  endif()
  add_library(${target} MODULE ${P_SOURCES} $<TARGET_OBJECTS:${P_PLATFORM}>)
  target_link_libraries(${target} PRIVATE ${P_FRAMEWORK} platform_headers)
  target_compile_options(${target} PRIVATE ${PLUGIN_COMPILE_OPTIONS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${P_FILE}" PREFIX "" SUFFIX ".${P_KIND}"
    LIBRARY_OUTPUT_DIRECTORY "${P_OUTPUT_DIR}")
  if(WIN32)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:platform_allocation>)
    target_link_options(${target} PRIVATE -Wl,--exclude-all-symbols)
  else()
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${P_EXPORTS} -Wl,--no-undefined)
  endif()
endfunction()
