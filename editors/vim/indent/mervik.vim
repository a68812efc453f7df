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

let b:undo_indent = "setlocal indentexpr< indentkeys< lisp< smartindent< cindent< autoindent<"

if exists("*GetMervikIndent")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" The text before line LNUM with its strings, comment lines and parenthesized
" declarations and free texts taken out, so that only actions are left; the
" patterns run over the whole text at once, so that a string may hold line
" breaks, # and parentheses.  Leftover " or ( means LNUM starts inside one.
function! s:Actions(lnum) abort
  let text = "\n" . join(getline(1, a:lnum - 1), "\n") . "\n"
  " Left to right, whichever comes first: a string, or a # in column 1.
  let text = substitute(text, '"\%(\_[^"\\]\|\\\_.\)*"\|\n\zs#[^\n]*', ' ', 'g')
  return substitute(text, '([^()"]*)', ' ', 'g')
endfunction

function! GetMervikIndent(lnum) abort
  let line = getline(a:lnum)
  let before = s:Actions(a:lnum)
  if before =~# '["(]'
    return -1
  endif
  if line =~# '^#'
    return 0
  endif
  " A delete names an object without calling it; an identifier is a letter
  " and the letters and digits after it (12ab is 12 and ab).
  let before = substitute(before, '\~\s*[A-Za-z][A-Za-z0-9]*', ' ', 'g')
  let calls = len(substitute(substitute(before, '[A-Za-z][A-Za-z0-9]*', 'C', 'g'), '[^C]', '', 'g'))
  let returns = len(substitute(substitute(before, '<-', 'R', 'g'), '[^R]', '', 'g'))
  let depth = calls - returns - (line =~# '^\s*<-' ? 1 : 0)
  return max([0, depth]) * shiftwidth()
endfunction

let &cpo = s:cpo_save
unlet s:cpo_save
