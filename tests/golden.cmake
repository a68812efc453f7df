# Runs the tool on one golden case, once with the file as its argument and
# once on standard input, and compares standard output, standard error and
# the exit status with the expected files beside the input:
#   NAME.txt     the description
#   NAME.eps     expected standard output (absent: must be empty); with
#                -DOUTEXT=svg, NAME.svg

#   NAME.err     expected standard error (absent: must be empty)
#   NAME.status  expected exit status (absent: 0)
# With -DUPDATE=1 the expected files are written from the file-argument run
# instead; read every changed file before committing it.
foreach(var TOOL CASE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "golden.cmake needs -D${var}=...")
  endif()
endforeach()

if(NOT DEFINED OUTEXT)
  set(OUTEXT eps)
endif()
get_filename_component(name "${CASE}" NAME)
set(prefix "${WORK}/${name}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${TOOL}" "${CASE}.txt"
  OUTPUT_FILE "${prefix}.arg.out" ERROR_FILE "${prefix}.arg.err" RESULT_VARIABLE argstatus)
execute_process(COMMAND "${TOOL}" INPUT_FILE "${CASE}.txt"
  OUTPUT_FILE "${prefix}.in.out" ERROR_FILE "${prefix}.in.err" RESULT_VARIABLE instatus)

if(UPDATE)
  foreach(kind ${OUTEXT} err)
    if(kind STREQUAL "${OUTEXT}")
      set(got "${prefix}.arg.out")
    else()
      set(got "${prefix}.arg.err")
    endif()
    file(SIZE "${got}" size)
    if(size GREATER 0)
      file(COPY_FILE "${got}" "${CASE}.${kind}")
    else()
      file(REMOVE "${CASE}.${kind}")
    endif()
  endforeach()
  if(argstatus EQUAL 0)
    file(REMOVE "${CASE}.status")
  else()
    file(WRITE "${CASE}.status" "${argstatus}\n")
  endif()
  return()
endif()

set(expectstatus 0)
if(EXISTS "${CASE}.status")
  file(STRINGS "${CASE}.status" expectstatus LIMIT_COUNT 1)
endif()
set(failures "")
foreach(run arg in)
  if(NOT "${${run}status}" STREQUAL "${expectstatus}")
    string(APPEND failures "  ${run}: exit status ${${run}status}, expected ${expectstatus}\n")
  endif()
  foreach(stream out err)
    if(stream STREQUAL "out")
      set(expect "${CASE}.${OUTEXT}")
    else()
      set(expect "${CASE}.err")
    endif()
    set(got "${prefix}.${run}.${stream}")
    if(EXISTS "${expect}")
      execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${got}" "${expect}"
        RESULT_VARIABLE differ)
    else()
      file(SIZE "${got}" differ)
    endif()
    if(NOT differ EQUAL 0)
      string(APPEND failures "  ${run}: std${stream} differs from ${expect} (got ${got})\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "golden case ${name}:\n${failures}")
endif()
