# The module developers' kit as an installed CMake package, se_kit: the
# interface records, the platform layer and every framework variant as
# imported targets se_kit::<name>, add_plugin and the test helpers, the
# toolchain files, and the Linux plughost and plugval (the Windows builds
# beside them, for the relay). The linux32 and win32 builds install into
# one prefix side by side; find_package(se_kit CONFIG) picks the one of the
# target being configured.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SE_KIT_VERSION 1.0.0)
if(WIN32)
  set(SE_KIT_SYSTEM win32)
else()
  set(SE_KIT_SYSTEM linux32)
endif()
set(SE_KIT_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/se_kit)
set(SE_KIT_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/se_kit/${SE_KIT_SYSTEM})

# kit_library(<target>...): part of the kit, named se_kit::<target> in this
# build as where the kit is installed, so that add_plugin and the modules
# use one name for it.
function(kit_library)
  foreach(target ${ARGN})
    add_library(se_kit::${target} ALIAS ${target})
    install(TARGETS ${target} EXPORT se_kit_${SE_KIT_SYSTEM}
      ARCHIVE DESTINATION ${SE_KIT_LIBRARY_DIR}
      OBJECTS DESTINATION ${SE_KIT_LIBRARY_DIR}/objects
      INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endforeach()
endfunction()

# kit_headers(<folder>): a public include folder, for this build and the kit.
function(kit_headers target folder)
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope}
    $<BUILD_INTERFACE:${folder}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(DIRECTORY ${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# After every kit library is declared: the export set, the package files,
# the helpers and the toolchains.
function(kit_install_package)
  install(EXPORT se_kit_${SE_KIT_SYSTEM} NAMESPACE se_kit::
    FILE se_kit-${SE_KIT_SYSTEM}-targets.cmake DESTINATION ${SE_KIT_PACKAGE_DIR})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/se_kitConfigVersion.cmake
    VERSION ${SE_KIT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(FILES cmake/kit/se_kitConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/se_kitConfigVersion.cmake
    cmake/plugin.cmake cmake/check_imports.cmake cmake/plugin_tests.cmake
    cmake/wine_prefix.cmake cmake/render_test.cmake
    cmake/exports_sem.map cmake/exports_sep.map
    DESTINATION ${SE_KIT_PACKAGE_DIR})
  # The release's per-file steps travel with add_plugin, where the project has them.
  install(FILES cmake/shipped_file.cmake DESTINATION ${SE_KIT_PACKAGE_DIR} OPTIONAL)
  install(FILES cmake/linux32.cmake DESTINATION ${SE_KIT_PACKAGE_DIR}/toolchains)
  install(FILES cmake/mingw-i686.cmake DESTINATION ${SE_KIT_PACKAGE_DIR}/toolchains
    RENAME win32.cmake)
endfunction()

# kit_programs(<target>...): plughost and plugval as programs. The Linux
# builds are imported targets se_kit::<name> of every configuration; the
# Windows builds land beside them, where the Linux ones look for them to
# run Windows plug-in files under Wine.
function(kit_programs)
  if(WIN32)
    install(TARGETS ${ARGN} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    install(TARGETS ${ARGN} EXPORT se_kit_programs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(EXPORT se_kit_programs NAMESPACE se_kit:: FILE se_kit-programs.cmake
      DESTINATION ${SE_KIT_PACKAGE_DIR})
  endif()
endfunction()
