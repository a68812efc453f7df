# Formats the man page with all of groff's warnings turned on and fails on
# any message, so that a broken macro or a misplaced escape shows up here
# rather than on a user's terminal.
#   cmake -DGROFF=... -DPAGE=man/mervik.1 -P manpage.cmake
if(NOT GROFF)
  message("groff not found: man page not checked")
  return()
endif()
execute_process(COMMAND "${GROFF}" -man -Tutf8 -ww -z "${PAGE}"
  ERROR_VARIABLE messages RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (status ${status}):\n${messages}")
endif()
