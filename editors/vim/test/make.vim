" Runs :make on editors/test/broken.mervik and checks the quickfix list that
" the compiler plugin's errorformat builds from mervik-check's lines.

let s:failures = []
execute 'edit ' . fnameescape($MERVIK_BROKEN)
if get(b:, 'current_compiler', '') !=# 'mervik'
  call add(s:failures, 'the compiler is not set for the buffer')
endif
let g:mervik_check_program = $MERVIK_CHECK
" Only the quickfix list is of interest, not the program's output.
set shellpipe=>
compiler mervik
silent make!

" [line, column, type, the start of the message]; notes may come between.
let s:want = [
      \ [4, 7, 'w', "unexpected: 3b ';'"],
      \ [5, 3, 'e', 'srv used but not defined'],
      \ [7, 3, 'e', 'Srv used but not defined'],
      \ ]
let s:got = filter(getqflist(), 'v:val.valid && v:val.type !=# "n"')
if len(s:got) != len(s:want)
  call add(s:failures, 'want ' . len(s:want) . ' entries, got ' . string(getqflist()))
endif
for s:i in range(min([len(s:got), len(s:want)]))
  let [s:l, s:c, s:t, s:m] = s:want[s:i]
  let s:e = s:got[s:i]
  if s:e.lnum != s:l || s:e.col != s:c || s:e.type !=# s:t
        \ || stridx(s:e.text, s:m) != 0 || bufname(s:e.bufnr) !~# 'broken\.mervik$'
    call add(s:failures, printf('entry %d: want %d:%d %s %s, got %s', s:i + 1,
          \ s:l, s:c, s:t, s:m, string(s:e)))
  endif
endfor

" A file that cannot be read is an entry without a position.
let &l:makeprg = shellescape($MERVIK_CHECK) . ' no-such-file.mervik'
silent make!
let s:missing = filter(getqflist(), 'v:val.valid')
if len(s:missing) != 1 || s:missing[0].type !=# 'e' || s:missing[0].text !~# '^fopen: '
      \ || bufname(s:missing[0].bufnr) !=# 'no-such-file.mervik'
  call add(s:failures, 'unreadable file: ' . string(getqflist()))
endif

call writefile(s:failures, $MERVIK_RESULT)
qall!
