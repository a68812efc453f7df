# Runs Vim's :make over mervik-check with the errorformat that README.md
# shows and compares the quickfix list with the lines the check printed:
# file, line, column, kind and message of each.
#   cmake -DVIM=... -DCHECK=... -DWORK=... -P vim.cmake
if(NOT VIM)
  message("vim not found: errorformat not checked")
  return()
endif()
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/broken.mervik" "(a \"a:A\" 60)\na\n  b \"x\"\n  <-\n")
# The same two settings as README.md, in a script; then one line per entry.
file(WRITE "${WORK}/make.vim" [[
let &makeprg = $CHECK . ' %'
set errorformat=%f:%l:%c:\ %t%*[^:]:\ %m,%f:\ %t%*[^:]:\ %m
silent make!
let out = []
for e in getqflist()
  call add(out, bufname(e.bufnr) . '|' . e.lnum . '|' . e.col . '|' . e.type . '|' . e.text)
endfor
call writefile(out, 'quickfix.txt')
qa!
]])
set(ENV{CHECK} "${CHECK}")
execute_process(COMMAND "${VIM}" -Nu NONE -i NONE -es -S make.vim broken.mervik
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
file(READ "${WORK}/quickfix.txt" got)
set(want "broken.mervik|5|1|e|parse error; found the end of the input, expected a name, '<-', '~', '&', '*' or a string
broken.mervik|2|1|n|this call of 'a' has no '<-'; every call needs its own
")
if(NOT got STREQUAL want)
  message(FATAL_ERROR "quickfix list (vim status ${status}):\n${got}\nexpected:\n${want}")
endif()
