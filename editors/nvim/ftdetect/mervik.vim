" Descriptions of sequence diagrams for mervik.
autocmd BufRead,BufNewFile *.mervik setfiletype mervik
