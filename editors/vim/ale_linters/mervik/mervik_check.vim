" ALE linter definition: mervik-check on the buffer as it is typed
" Language:	mervik sequence-diagram descriptions
" Maintainer:	mervik developers
" Last Change:	2026 Dec 25
"
" ALE runs mervik-check in the background with the buffer on its standard
" input and reads its lines, <stdin>:LINE:COLUMN: KIND: MESSAGE, into the
" buffer's signs and location list.  g:ale_mervik_mervik_check_executable
" (or the :make setting, g:mervik_check_program) runs another binary.

call ale#Set('mervik_mervik_check_executable', get(g:, 'mervik_check_program', 'mervik-check'))

" A note belongs to the finding above it (where a name was first declared,
" say): it becomes an entry of its own, of type I, so that a jump lands on
" the place it names.
function! ale_linters#mervik#mervik_check#Handle(buffer, lines) abort
  let pattern = '\v^\<stdin\>:(\d+):(\d+): (error|warning|note): (.*)$'
  let types = {'error': 'E', 'warning': 'W', 'note': 'I'}
  let output = []
  for match in ale#util#GetMatches(a:lines, pattern)
    call add(output, {
          \ 'lnum': str2nr(match[1]),
          \ 'col': str2nr(match[2]),
          \ 'type': types[match[3]],
          \ 'text': match[4],
          \})
  endfor
  return output
endfunction

call ale#linter#Define('mervik', {
      \ 'name': 'mervik_check',
      \ 'executable': {b -> ale#Var(b, 'mervik_mervik_check_executable')},
      \ 'command': '%e',
      \ 'output_stream': 'stdout',
      \ 'callback': 'ale_linters#mervik#mervik_check#Handle',
      \})
