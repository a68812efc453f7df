" Checks the ALE linter definition with ALE itself (Debian's vim-ale): its
" handler on a table of mervik-check's lines, then a lint of the broken
" fixture in the background, whose entries must be the program's findings.

let s:failures = []
packadd ale
let g:ale_linters = {'mervik': ['mervik_check']}
let g:ale_mervik_mervik_check_executable = $MERVIK_CHECK
let g:ale_lint_on_enter = 0
let g:ale_lint_on_text_changed = 'never'
let g:ale_set_signs = 0
let g:ale_echo_cursor = 0
runtime ale_linters/mervik/mervik_check.vim

let s:lines = [
      \ "<stdin>:4:7: warning: unexpected: 3b ';'",
      \ '<stdin>:5:3: error: srv used but not defined',
      \ '<stdin>:1:2: note: the head box of ''c'' is declared here',
      \ 'other.mervik:2:2: error: not this buffer',
      \ '3 errors',
      \ ]
let s:want = [
      \ {'lnum': 4, 'col': 7, 'type': 'W', 'text': "unexpected: 3b ';'"},
      \ {'lnum': 5, 'col': 3, 'type': 'E', 'text': 'srv used but not defined'},
      \ {'lnum': 1, 'col': 2, 'type': 'I', 'text': 'the head box of ''c'' is declared here'},
      \ ]
let s:got = ale_linters#mervik#mervik_check#Handle(0, s:lines)
if s:got != s:want
  call add(s:failures, 'handler: ' . string(s:got))
endif

function s:Lint(file) abort
  execute 'edit! ' . fnameescape(a:file)
  ALELint
  let l:waited = 0
  while (l:waited == 0 || ale#engine#IsCheckingBuffer(bufnr(''))) && l:waited < 200
    sleep 50m
    let l:waited += 1
  endwhile
  return map(copy(get(get(g:ale_buffer_info, bufnr(''), {}), 'loclist', [])),
        \ '[v:val.lnum, v:val.col, v:val.type, v:val.linter_name, v:val.text[:23]]')
endfunction

let s:got = s:Lint($MERVIK_BROKEN)
let s:want = [
      \ [4, 7, 'W', 'mervik_check', "unexpected: 3b ';'"],
      \ [5, 3, 'E', 'mervik_check', 'srv used but not defined'],
      \ [7, 3, 'E', 'mervik_check', 'Srv used but not defined'],
      \ ]
if s:got != s:want
  call add(s:failures, 'lint of the broken file: ' . string(s:got))
endif
if s:Lint($MERVIK_GOOD) != []
  call add(s:failures, 'lint of a good file: ' . string(s:Lint($MERVIK_GOOD)))
endif

call writefile(s:failures, $MERVIK_RESULT)
qall!
