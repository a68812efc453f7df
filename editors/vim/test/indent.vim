" Checks the indent plugin: gg=G gives every example back after its indent
" was taken away, and turns the mixed-up fixture into the expected file
" (strings over two lines, several calls on one line, deletes, spacers,
" comments and free texts); typing a line that begins with <- moves it out.

let s:failures = []

function s:Reindent(lines) abort
  %delete _
  call setline(1, a:lines)
  silent normal! gg=G
  return getline(1, '$')
endfunction

function s:Same(what, want, got) abort
  if a:got != a:want
    call add(s:failures, a:what . ': got')
    call extend(s:failures, map(copy(a:got), '"  |" . v:val'))
  endif
endfunction

" The plugins come with the file type, as for a user.
enew
setfiletype mervik
if &l:indentexpr !~# 'GetMervikIndent' || &l:shiftwidth != 2 || !&l:expandtab
  call add(s:failures, 'the buffer has indentexpr=' . &l:indentexpr . ' sw=' . &l:shiftwidth)
endif

for s:file in glob($MERVIK_EXAMPLES . '/*.mervik', 0, 1)
  let s:want = readfile(s:file)
  call s:Same(s:file, s:want, s:Reindent(map(copy(s:want), 'substitute(v:val, "^\\s*", "", "")')))
endfor
call s:Same('indent.mervik', readfile($MERVIK_INDENT_EXPECTED), s:Reindent(readfile($MERVIK_INDENT_INPUT)))

" While typing: a new line in a body is indented, and <- at its start takes
" it back to the call's level.
call s:Reindent(['a "x"'])
execute "normal! Gob \"y\"\<Esc>"
execute "normal! Go<- \"r\"\<Esc>"
call s:Same('typing', ['a "x"', '  b "y"', '  <- "r"'], getline(1, '$'))

" What the plugin keeps between lines must not outlive a change above:
" reindent line 3, change line 2 alone, reindent line 4.
call s:Reindent(['a "x"', '<-', 'b "y"', 'c "z"'])
3normal! ==
call setline(2, '&')
4normal! ==
call s:Same('a change above', ['a "x"', '&', 'b "y"', '    c "z"'], getline(1, '$'))

call writefile(s:failures, $MERVIK_RESULT)
qall!
