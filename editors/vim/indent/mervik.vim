" Vim indent file
" Language:	mervik sequence-diagram descriptions
" Maintainer:	mervik developers
" Last Change:	2026 Dec 25
"
" The body of every call is one level deeper than the call, and a line
" that starts with the <- closing a call is at the call's own level.  That
" is all: declarations and free texts come out at level 0, comments stay
" in column 1 (mervik takes # as a comment only there), and a line that
" starts inside a string keeps its indent, which is part of the label.

if exists("b:did_indent")
  finish
endif
let b:did_indent = 1

setlocal indentexpr=GetMervikIndent(v:lnum)
" Reindent on a new line, on CTRL-F, and when a line begins with <-.
setlocal indentkeys=o,O,!^F,=<-
setlocal nolisp nosmartindent nocindent autoindent

let b:undo_indent = "setlocal indentexpr< indentkeys< lisp< smartindent< cindent< autoindent< | unlet! b:mervik_indent"

if exists("*GetMervikIndent")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" The scanner's state between lines: [open calls, inside a string, inside
" parentheses (a declaration or a free text), a ~ waiting for its name].
" STATE after reading LINE; a string may hold line breaks, # and
" parentheses, and an identifier is a letter and the letters and digits
" after it (12ab is 12 and ab).
function! s:Step(state, line) abort
  let [depth, instr, inparen, tilde] = a:state
  if !instr && a:line[0] ==# '#'
    return a:state
  endif
  let i = 0
  let n = len(a:line)
  while i < n
    if instr
      let e = matchend(a:line, '^\%([^"\\]\|\\.\)*"', i)
      if e < 0
        return [depth, 1, inparen, tilde]
      endif
      let [i, instr] = [e, 0]
      continue
    endif
    let c = a:line[i]
    if c ==# '"'
      let [instr, tilde] = [1, 0]
    elseif inparen
      let inparen = c !=# ')'
    elseif c ==# '('
      let [inparen, tilde] = [1, 0]
    elseif c ==# '~'
      let tilde = 1
    elseif c =~# '[A-Za-z]'
      " A delete names an object without calling it.
      let depth += tilde ? 0 : 1
      let tilde = 0
      let i = matchend(a:line, '^[A-Za-z][A-Za-z0-9]*', i)
      continue
    elseif a:line[i : i + 1] ==# '<-'
      let [depth, tilde] = [depth - 1, 0]
      let i += 2
      continue
    elseif c !~# '\s'
      let tilde = 0
    endif
    let i += 1
  endwhile
  return [depth, instr, inparen, tilde]
endfunction

" The state before line LNUM.  gg=G asks for every line in turn and changes
" only the indent of the line it asked for last, so the state before the
" previous line is kept and taken on by one line when nothing else changed
" (b:changedtick moved at most by that indent); otherwise the lines above
" are read again.
function! s:Before(lnum) abort
  let c = get(b:, 'mervik_indent', {})
  let tick = b:changedtick
  if get(c, 'lnum', 0) == a:lnum - 1 && a:lnum > 1
        \ && (tick == c.tick || (tick == c.tick + 1 && getline(c.lnum) !=# c.text
        \     && substitute(getline(c.lnum), '^\s*', '', '') ==# substitute(c.text, '^\s*', '', '')))
    let state = s:Step(c.state, getline(a:lnum - 1))
  else
    let state = [0, 0, 0, 0]
    for line in getline(1, a:lnum - 1)
      let state = s:Step(state, line)
    endfor
  endif
  let b:mervik_indent = {'lnum': a:lnum, 'tick': tick, 'text': getline(a:lnum), 'state': state}
  return state
endfunction

function! GetMervikIndent(lnum) abort
  let line = getline(a:lnum)
  let [depth, instr, inparen, tilde] = s:Before(a:lnum)
  if instr || inparen
    return -1
  endif
  if line =~# '^#'
    return 0
  endif
  let depth -= line =~# '^\s*<-' ? 1 : 0
  return max([0, depth]) * shiftwidth()
endfunction

let &cpo = s:cpo_save
unlet s:cpo_save
