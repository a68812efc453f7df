" Vim filetype plugin file
" Language:	mervik sequence-diagram descriptions
" Maintainer:	mervik developers
" Last Change:	2026 Dec 25

if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1

let s:cpo_save = &cpo
set cpo&vim

" A # is a comment only in the first column: comment plugins that put the
" marker after the indent produce a character mervik rejects there.
setlocal commentstring=#%s
setlocal comments=:#
setlocal formatoptions-=t
" The examples indent each call's body by two spaces; the indent plugin
" does the same with these.
setlocal shiftwidth=2 softtabstop=2 expandtab

let b:undo_ftplugin = "setlocal commentstring< comments< formatoptions< shiftwidth< softtabstop< expandtab<"

" :make checks the description with mervik-check, unless the user chose
" another compiler for the buffer.
if !exists("b:current_compiler")
  compiler mervik
  let b:undo_ftplugin .= " | setlocal makeprg< errorformat< | unlet! b:current_compiler"
endif

let &cpo = s:cpo_save
unlet s:cpo_save
