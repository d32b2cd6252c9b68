# cmake -D WINE=<wine> -D PREFIX=<folder> -P wine_prefix.cmake
# Sets up the build tree's Wine prefix once; the Windows plug-ins' tests
# require this test, so that none of them races another to create it.
cmake_minimum_required(VERSION 3.25)
if(EXISTS "${PREFIX}/system.reg")
  message(STATUS "Wine prefix ${PREFIX} is set up")
  return()
endif()
file(MAKE_DIRECTORY "${PREFIX}")
set(ENV{WINEPREFIX} "${PREFIX}")
execute_process(COMMAND "${WINE}" wineboot -i RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT EXISTS "${PREFIX}/system.reg")
  message(FATAL_ERROR "wineboot could not set up the Wine prefix ${PREFIX} (exit ${rc})")
endif()
message(STATUS "Wine prefix ${PREFIX} set up")
