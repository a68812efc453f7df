" Checks the syntax groups of the shared fixture editors/test/tokens.mervik.
" Its assertion lines are those of vscode-tmgrammar-test: a run of ^ under
" the columns of the line above (or <- for column 1) and the scopes they
" must have.  The innermost scope is mapped to the Vim group that stands for
" it, so both grammars are held to the same answer.

let s:groups = {
      \ 'comment.line.number-sign.mervik': 'mervikComment',
      \ 'string.quoted.double.mervik': 'mervikString',
      \ 'constant.character.escape.mervik': 'mervikEscape',
      \ 'constant.numeric.integer.mervik': 'mervikNumber',
      \ 'entity.name.type.mervik': 'mervikDeclName',
      \ 'variable.other.object.mervik': 'mervikName',
      \ 'keyword.operator.return.mervik': 'mervikReturn',
      \ 'keyword.operator.new.mervik': 'mervikNew',
      \ 'keyword.operator.delete.mervik': 'mervikDelete',
      \ 'keyword.operator.gap.mervik': 'mervikGap',
      \ 'punctuation.section.parens.begin.mervik': 'mervikParen',
      \ 'punctuation.section.parens.end.mervik': 'mervikParen',
      \ 'invalid.illegal.character.mervik': 'mervikError',
      \ }

let s:failures = []
let s:checked = 0

function s:Fail(msg) abort
  call add(s:failures, a:msg)
endfunction

execute 'edit ' . fnameescape($MERVIK_FIXTURE)
if &filetype !=# 'mervik'
  call s:Fail('filetype is "' . &filetype . '", not mervik')
endif
if &commentstring !=# '#%s'
  call s:Fail('commentstring is "' . &commentstring . '"')
endif

let s:source = 0
for s:lnum in range(1, line('$'))
  let s:line = getline(s:lnum)
  let s:m = matchlist(s:line, '^#\s*\(<\(\~*\)\(-\+\)\|\^\+\)\s*\(.*\)$')
  if empty(s:m)
    let s:source = s:lnum
    continue
  endif
  if s:m[1][0] ==# '<'
    let s:first = len(s:m[2])
    let s:cols = range(s:first, s:first + len(s:m[3]) - 1)
  else
    let s:first = match(s:line, '\^')
    let s:cols = range(s:first, s:first + len(s:m[1]) - 1)
  endif
  let s:scopes = split(split(s:m[4], ' - ')[0])
  let s:want = get(s:groups, s:scopes[-1], '')
  if s:want ==# '' && s:scopes[-1] !=# 'source.mervik'
    call s:Fail(s:lnum . ': no Vim group for ' . s:scopes[-1])
    continue
  endif
  let s:text = getline(s:source)
  for s:c in s:cols
    if s:c >= strchars(s:text)
      call s:Fail(s:lnum . ': column ' . (s:c + 1) . ' is past the end of line ' . s:source)
      continue
    endif
    " The assertions count characters; Vim counts bytes.
    let s:col = byteidx(s:text, s:c) + 1
    let s:got = synIDattr(synID(s:source, s:col, 1), 'name')
    let s:checked += 1
    if s:got !=# s:want
      call s:Fail(printf('%d:%d (%s): want %s, got %s', s:source, s:c + 1,
            \ strcharpart(s:text, s:c, 1), s:want ==# '' ? 'none' : s:want,
            \ s:got ==# '' ? 'none' : s:got))
    endif
  endfor
endfor

" Every group is linked to a standard one, so colour schemes colour it.
for s:g in uniq(sort(values(s:groups)))
  if synIDattr(synIDtrans(hlID(s:g)), 'name') ==# s:g
    call s:Fail(s:g . ' is not linked to a standard group')
  endif
endfor

if s:checked < 50
  call s:Fail('only ' . s:checked . ' positions were checked: the fixture was not read')
endif
call writefile(s:failures, $MERVIK_RESULT)
qall!
