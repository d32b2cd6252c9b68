# cmake -D PLUGHOST=<plughost> -D PATCH=<patch.json> -D REFERENCE=<file.wav>
#       -D TOLERANCE=<x> -D OUTPUT=<file.wav> -P render_test.cmake
# Renders the patch and holds the recording to the reference.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${PLUGHOST}" render "${PATCH}" --wav "${OUTPUT}" -q --no-progress
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "plughost render ${PATCH} failed (exit ${rc})")
endif()
execute_process(COMMAND "${PLUGHOST}" compare "${OUTPUT}" "${REFERENCE}" --tolerance "${TOLERANCE}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the render ${OUTPUT} differs from ${REFERENCE} beyond ${TOLERANCE} "
                      "(a new reference: plughost render ${PATCH} --wav <reference>)")
endif()
