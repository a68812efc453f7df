" Vim filetype detection file
" Language:	mervik sequence-diagram descriptions
" Maintainer:	mervik developers
" Last Change:	2026 Dec 25
" Descriptions of mervik sequence diagrams end in .mervik.
autocmd BufNewFile,BufRead *.mervik setfiletype mervik
