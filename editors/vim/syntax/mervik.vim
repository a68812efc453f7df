" Vim syntax file
" Language:	mervik sequence-diagram descriptions
" Maintainer:	mervik developers
" Last Change:	2026 Dec 25
" Filenames:	*.mervik
"
" The groups follow mervik's scanner token for token: a # begins a comment
" only in the first column, and every other character that mervik would
" report as unexpected is shown as an error, so that it is seen before a run.

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

syn case match

" Defined first, so that every item below wins where it starts at the same
" column: what is left is a character mervik skips with a message.
syn match mervikError		/[^A-Za-z0-9 \t"&()*~]/
syn match mervikError		/<-\@!/

syn match mervikName		/[A-Za-z][A-Za-z0-9]*/
syn match mervikNumber		/[0-9]\+/
syn match mervikReturn		/<-/
syn match mervikNew		/\*/
syn match mervikDelete		/\~/
syn match mervikGap		/&/
syn match mervikParen		/[()]/
" The object a declaration names: the first word after its parenthesis.
syn match mervikDeclName	/\((\s*\)\@<=[A-Za-z][A-Za-z0-9]*/

" Only three escapes exist; any other backslash is kept with the character
" after it, and is plain text.
syn match mervikNoEscape	/\\./ contained transparent
syn match mervikEscape		/\\[n\\"]/ contained
syn region mervikString		start=/"/ skip=/\\./ end=/"/ contains=mervikNoEscape,mervikEscape

syn match mervikComment		/^#.*/ contains=@Spell

syn sync minlines=200

hi def link mervikError		Error
hi def link mervikName		Identifier
hi def link mervikDeclName	Type
hi def link mervikNumber	Number
hi def link mervikReturn	Operator
hi def link mervikNew		Operator
hi def link mervikDelete	Operator
hi def link mervikGap		Operator
hi def link mervikParen		Delimiter
hi def link mervikEscape	Special
hi def link mervikString	String
hi def link mervikComment	Comment

let b:current_syntax = "mervik"

let &cpo = s:cpo_save
unlet s:cpo_save
