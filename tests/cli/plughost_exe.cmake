# plughost.exe as a Windows user runs it: list the deliverables, render the
# demo patch with the Windows plug-ins, hold renders against each other.
# -D EMULATOR, PLUGHOST, DIST_DIR, DEMO_PATCH, WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(plughost expected_code)
  execute_process(COMMAND ${EMULATOR} ${PLUGHOST} ${ARGN}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "plughost ${ARGN}: exit ${code}, not ${expected_code}\n${out}\n${err}")
  endif()
  set(out "${out}${err}" PARENT_SCOPE)
endfunction()

plughost(0 list ${DIST_DIR})
foreach(file MW-Dice.sep MW_Ticker.sep QV_Spoolwright.sem QV_Truthgate.sem ZT_Bendshaper.sem
             ZT_One_Tick.sem ZT_Song_Locator.sem ZT_Tally_Stepper.sem)
  if(NOT out MATCHES "${file}\n  file ")
    message(FATAL_ERROR "plughost list: ${file} is not listed\n${out}")
  endif()
endforeach()

# The demo patch with absolute paths to the Windows plug-ins and its sample.
get_filename_component(patches ${DEMO_PATCH} DIRECTORY)
file(READ ${DEMO_PATCH} patch)
string(REPLACE "../dist/linux32/" "${DIST_DIR}/" patch "${patch}")
string(REPLACE "\"audio/" "\"${patches}/audio/" patch "${patch}")
file(WRITE ${WORK}/demo.json "${patch}")

plughost(0 render ${WORK}/demo.json -q --no-progress --wav ${WORK}/a.wav --audio ${WORK}/a16.wav)
foreach(made a.wav a.wav.json a16.wav)
  if(NOT EXISTS ${WORK}/${made})
    message(FATAL_ERROR "render wrote no ${made}")
  endif()
endforeach()
file(SIZE ${WORK}/a16.wav size)
if(NOT size EQUAL 705644)
  message(FATAL_ERROR "a16.wav: ${size} bytes, not 44 + 2 * 352800 (8 s)")
endif()
plughost(0 render ${WORK}/demo.json -q --no-progress --wav ${WORK}/b.wav)
plughost(0 compare ${WORK}/a.wav ${WORK}/b.wav)
# Standard output takes the file's bytes as they are (no text mode).
execute_process(COMMAND ${EMULATOR} ${PLUGHOST} render ${WORK}/demo.json -q --no-progress --wav -
  RESULT_VARIABLE code OUTPUT_FILE ${WORK}/stdout.wav)
file(SHA256 ${WORK}/b.wav expected)
file(SHA256 ${WORK}/stdout.wav actual)
if(NOT code EQUAL 0 OR NOT expected STREQUAL actual)
  message(FATAL_ERROR "render --wav -: exit ${code}; the bytes on standard output are not the file's")
endif()
plughost(0 render ${WORK}/demo.json -q --no-progress --set delay.Active=OFF --wav ${WORK}/c.wav)
plughost(1 compare ${WORK}/a.wav ${WORK}/c.wav)

# A stream read back from a render: the Windows reader of the WAV code.
file(WRITE ${WORK}/stream.json "{
  \"sample_rate\": 44100, \"block_size\": 64, \"length\": \"8s\",
  \"plugins\": {\"one_tick\": \"${DIST_DIR}/ZT_One_Tick.sem\"},
  \"instances\": {\"delay\": {\"plugin\": \"one_tick\", \"pins\": {\"Active\": \"OFF\",
    \"Signal In\": {\"stream\": \"wav\", \"file\": \"${WORK}/a.wav\", \"channel\": 0}}}},
  \"record\": [\"delay.Signal In\"]
}")
plughost(0 render ${WORK}/stream.json -q --no-progress --wav ${WORK}/stream.wav)
# The stream as the delay's input saw it: delay.Out of the render, which the
# 16-bit file holds within half a step.
plughost(0 compare ${WORK}/stream.wav ${WORK}/a16.wav --tolerance 1e-4)

# No gnuplot on Windows: plots are the Linux build's.
plughost(1 plot ${WORK}/a.wav)
if(NOT out MATCHES "Linux build")
  message(FATAL_ERROR "plughost plot: no word of the Linux build\n${out}")
endif()
