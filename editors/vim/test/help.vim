" Checks :help mervik: the tags file shipped beside the help file is what
" :helptags makes of it (run on a copy), and each tag opens the help file
" at its own line.

let s:failures = []
let s:doc = $MERVIK_VIM . '/doc'
let s:copy = tempname()
call mkdir(s:copy)
call writefile(readfile(s:doc . '/mervik.txt'), s:copy . '/mervik.txt')
execute 'helptags ' . fnameescape(s:copy)
let s:made = readfile(s:copy . '/tags')
if s:made != readfile(s:doc . '/tags')
  call add(s:failures, 'doc/tags is not what :helptags makes: ' . string(s:made))
endif

for s:line in s:made
  let s:tag = split(s:line, "\t")[0]
  try
    execute 'help ' . s:tag
  catch
    call add(s:failures, ':help ' . s:tag . ': ' . v:exception)
    continue
  endtry
  if expand('%:t') !=# 'mervik.txt' || stridx(getline('.'), '*' . s:tag . '*') < 0
    call add(s:failures, ':help ' . s:tag . ' shows ' . expand('%:t') . ': ' . getline('.'))
  endif
  helpclose
endfor

call writefile(s:failures, $MERVIK_RESULT)
qall!
