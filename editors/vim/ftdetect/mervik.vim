" Descriptions of mervik sequence diagrams end in .mervik.
autocmd BufNewFile,BufRead *.mervik setfiletype mervik
