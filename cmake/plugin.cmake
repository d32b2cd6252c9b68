# add_plugin(<target> FILE <file name> KIND sem|sep FRAMEWORK <variant>
#            SOURCES <files...> [ENTRY <file>] [OUTPUT_DIR <dir>]
#            [PLATFORM <object library>] [EXPORTS <version script>])
#
# Builds one plug-in file, <file name>.sem or .sep, into DIST_DIR (or
# OUTPUT_DIR; without either, <build>/dist), the same way for the project's
# own modules, in its build tree, and for a module developer's, through
# find_package(se_kit CONFIG). FRAMEWORK names a framework variant (the
# table in docs/framework_guide.md), with or without the se_kit:: prefix.
# The file exports only the interface's entry points, links the platform
# layer (PLATFORM: another object library, for test builds), and on Windows
# carries its own runtime and is refused when it imports more than KERNEL32
# and the C runtime or pulls in the runtime's thread support. ENTRY names
# the source that defines the second interface's main (default: the source
# named entry.cpp), compiled freestanding. EXPORTS replaces the interface's
# version script on Linux, for test builds that export more.
set(PLUGIN_COMPILE_OPTIONS -fno-exceptions -fvisibility=hidden -fvisibility-inlines-hidden)
set_property(GLOBAL PROPERTY SE_KIT_BOUNDARY_OPTIONS ${PLUGIN_COMPILE_OPTIONS})

# Per-file release steps of the shipped files, where the project has them:
# the file defines shipped_file(<target>), which add_plugin calls last. It is
# installed with the kit, beside this file, and runs for a module
# developer's plug-ins too.
include("${CMAKE_CURRENT_LIST_DIR}/shipped_file.cmake" OPTIONAL)

# The kit's target behind a name: se_kit::<name> (installed kit, or the
# project's own alias), else a target of the caller's own (test builds).
function(_se_kit_resolve out name what)
  string(REGEX REPLACE "^se_kit::" "" bare "${name}")
  if(TARGET se_kit::${bare})
    set(${out} se_kit::${bare} PARENT_SCOPE)
  elseif(TARGET ${name})
    set(${out} ${name} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "add_plugin: no ${what} named \"${name}\"; the variants are listed "
                        "in the kit's framework guide (se_sdk2_checked, sep_framework_host_pins, ...)")
  endif()
endfunction()

function(add_plugin target)
  cmake_parse_arguments(P "" "FILE;KIND;FRAMEWORK;OUTPUT_DIR;PLATFORM;EXPORTS;ENTRY" "SOURCES" ${ARGN})
  if(NOT P_KIND MATCHES "^(sem|sep)$")
    message(FATAL_ERROR "add_plugin(${target}): KIND is sem (first interface) or sep (second)")
  endif()
  if(NOT P_FILE OR NOT P_FRAMEWORK OR NOT P_SOURCES)
    message(FATAL_ERROR "add_plugin(${target}): FILE, FRAMEWORK and SOURCES are needed")
  endif()
  if(NOT P_OUTPUT_DIR)
    if(DEFINED DIST_DIR)
      set(P_OUTPUT_DIR "${DIST_DIR}")
    else()
      set(P_OUTPUT_DIR "${CMAKE_BINARY_DIR}/dist")
    endif()
  endif()
  if(NOT P_PLATFORM)
    set(P_PLATFORM platform)
  endif()
  # Read here, not from variables of the including directory: a project
  # that adds this one as a subdirectory calls add_plugin from its own.
  set(kit_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  get_property(boundary_options GLOBAL PROPERTY SE_KIT_BOUNDARY_OPTIONS)
  if(NOT P_EXPORTS)
    set(P_EXPORTS "${kit_dir}/exports_${P_KIND}.map")
  endif()
  _se_kit_resolve(framework "${P_FRAMEWORK}" "framework variant")
  _se_kit_resolve(platform "${P_PLATFORM}" "platform layer")
  _se_kit_resolve(platform_headers platform_headers "platform layer")

  # The second interface's entry is called main but is no program's main:
  # only a freestanding unit may define it with the interface's signature.
  if(P_KIND STREQUAL "sep")
    if(NOT P_ENTRY)
      foreach(source ${P_SOURCES})
        get_filename_component(name "${source}" NAME)
        if(name STREQUAL "entry.cpp")
          set(P_ENTRY "${source}")
        endif()
      endforeach()
    endif()
    if(NOT P_ENTRY)
      message(FATAL_ERROR "add_plugin(${target}): name the source that defines main with "
                          "ENTRY <file>; it is compiled with -ffreestanding")
    endif()
    set_property(SOURCE "${P_ENTRY}" APPEND PROPERTY COMPILE_OPTIONS -ffreestanding)
  endif()

  add_library(${target} MODULE ${P_SOURCES} $<TARGET_OBJECTS:${platform}>)
  target_link_libraries(${target} PRIVATE ${framework} ${platform_headers})
  target_compile_options(${target} PRIVATE ${boundary_options} -Wall -Wextra)
  target_compile_features(${target} PRIVATE cxx_std_17)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${P_FILE}" PREFIX "" SUFFIX ".${P_KIND}"
    LIBRARY_OUTPUT_DIRECTORY "${P_OUTPUT_DIR}")
  if(WIN32)
    # The plug-ins' own operator new and delete, the runtime inside the file,
    # no symbol exported but the entry points.
    _se_kit_resolve(allocation platform_allocation "platform layer")
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${allocation}>)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
                                          -Wl,--exclude-all-symbols)
    if(NOT CMAKE_OBJDUMP)
      message(FATAL_ERROR "add_plugin(${target}): no objdump for the import check (CMAKE_OBJDUMP)")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -D "FILE=$<TARGET_FILE:${target}>" -D "OBJDUMP=${CMAKE_OBJDUMP}"
              -P "${kit_dir}/check_imports.cmake"
      VERBATIM)
  else()
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${P_EXPORTS} -Wl,--no-undefined)
  endif()
  if(COMMAND shipped_file)
    shipped_file(${target})
  endif()
endfunction()
