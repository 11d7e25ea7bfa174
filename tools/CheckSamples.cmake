# Runs make_samples into a scratch folder and compares every file with the checked-in samples.
# Usage: cmake -DMAKE_SAMPLES=<exe> -DEXAMPLES=<examples dir> -DOUT=<scratch dir> -P CheckSamples.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${MAKE_SAMPLES}" "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_samples failed (${rc})")
endif()
file(GLOB_RECURSE generated RELATIVE "${OUT}" "${OUT}/*")
if(NOT generated)
  message(FATAL_ERROR "make_samples wrote nothing")
endif()
foreach(f IN LISTS generated)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${f}" "${EXAMPLES}/${f}"
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "examples/${f} is out of date: run make_samples examples (see examples/README.md)")
  endif()
endforeach()
