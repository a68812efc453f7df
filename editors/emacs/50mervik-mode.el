;;; 50mervik-mode.el --- mervik-mode for .mervik files, loaded at start-up -*- lexical-binding: t -*-
;; Installed into Emacs's site-start.d, so that every user gets the mode
;; for .mervik files and eglot knows mervik-lsp, without loading either
;; before a .mervik file is opened.
(autoload 'mervik-mode "mervik-mode" "Major mode for mervik descriptions." t)
(add-to-list 'auto-mode-alist '("\\.mervik\\'" . mervik-mode))
(with-eval-after-load 'eglot
  (require 'mervik-mode))
