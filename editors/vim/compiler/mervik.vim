" Vim compiler file
" Compiler:	mervik-check, the checker of mervik descriptions
" Maintainer:	mervik developers
" Last Change:	2026 Dec 25
"
" mervik-check prints one GNU-style line per problem, FILE:LINE:COL: KIND:
" MESSAGE, and FILE: error: MESSAGE when the file cannot be read.  Set
" g:mervik_check_program to run another binary.

if exists("current_compiler")
  finish
endif
let current_compiler = "mervik"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

" %:S quotes the file name for the shell, whatever characters it holds.
execute "CompilerSet makeprg=" .
      \ escape(shellescape(get(g:, "mervik_check_program", "mervik-check")), ' \|"') .
      \ '\ %:S'
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,
      \%f:%l:%c:\ %tarning:\ %m,
      \%f:%l:%c:\ %tote:\ %m,
      \%f:\ %trror:\ %m,
      \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
