# The committed glyph table is what its script makes of the font's AFM file,
# so that neither can change without the other.  Skipped where the font
# (Debian's fonts-urw-base35, which comes with ghostscript) or Python is
# missing.
#   cmake -DPYTHON=... -DSCRIPT=src/glyphmetrics.py -DTABLE=src/glyphmetrics.h -P glyphmetrics.cmake
set(afm /usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.afm)
if(NOT PYTHON OR NOT EXISTS "${afm}")
  message("font metrics not found: glyph table not checked")
  return()
endif()
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${afm}"
  OUTPUT_VARIABLE made RESULT_VARIABLE status)
file(READ "${TABLE}" committed)
if(NOT status EQUAL 0 OR NOT made STREQUAL committed)
  message(FATAL_ERROR "${TABLE} is not what ${SCRIPT} makes of ${afm}; run it again")
endif()
