# The Windows build's WAV code against libsndfile on Linux: the same demo
# render gives the same bytes from both, at every --bits, and each reads
# the other's files. -D PLUGHOST, PLUGHOST_RIFF, DEMO_PATCH, WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit ${code}\n${out}\n${err}")
  endif()
endfunction()

foreach(bits 16 24 32)
  foreach(side sndfile riff)
    if(side STREQUAL "riff")
      set(program ${PLUGHOST_RIFF})
    else()
      set(program ${PLUGHOST})
    endif()
    run(${program} render ${DEMO_PATCH} -q --no-progress --wav ${WORK}/${side}.wav
        --audio ${WORK}/${side}-${bits}.wav --bits ${bits})
  endforeach()
  foreach(made .wav -${bits}.wav)
    file(SHA256 ${WORK}/sndfile${made} expected)
    file(SHA256 ${WORK}/riff${made} actual)
    if(NOT expected STREQUAL actual)
      message(FATAL_ERROR "--bits ${bits}: ${made} differs between libsndfile and the RIFF code")
    endif()
  endforeach()
  run(${PLUGHOST_RIFF} compare ${WORK}/sndfile-${bits}.wav ${WORK}/riff-${bits}.wav)
  run(${PLUGHOST} compare ${WORK}/riff-${bits}.wav ${WORK}/sndfile-${bits}.wav)
endforeach()
