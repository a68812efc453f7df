;;; mervik-mode.el --- Major mode for mervik sequence diagram descriptions -*- lexical-binding: t -*-

;; Copyright (c) the mervik developers
;; SPDX-License-Identifier: MIT
;; Keywords: languages
;; Package-Requires: ((emacs "27.1"))

;;; Commentary:

;; Font lock, comments and a compile command for .mervik files, the text
;; descriptions that mervik draws as UML sequence diagrams.  A comment is a
;; line that begins with "#" in its first column; a "#" anywhere else is
;; no comment.  M-x compile runs mervik-check on the file, whose messages
;; compilation mode reads.  With eglot, M-x eglot (or eglot-ensure in
;; `mervik-mode-hook') starts the language server mervik-lsp.

;;; Code:

(defgroup mervik nil
  "Descriptions of sequence diagrams for mervik."
  :group 'languages)

(defcustom mervik-check-program "mervik-check"
  "The program that `compile' runs on a description."
  :type 'string)

(defcustom mervik-lsp-program "mervik-lsp"
  "The language server that eglot starts for `mervik-mode'."
  :type 'string)

(defvar mervik-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?\" "\"" table)
    (modify-syntax-entry ?\\ "\\" table)
    ;; "#" starts a comment only in the first column, which
    ;; `mervik-syntax-propertize' decides; a line feed ends one.
    (modify-syntax-entry ?# "." table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?\( "()" table)
    (modify-syntax-entry ?\) ")(" table)
    (dolist (c '(?< ?- ?* ?~ ?&))
      (modify-syntax-entry c "." table))
    table)
  "Syntax table of `mervik-mode'.")

(defconst mervik-syntax-propertize
  (syntax-propertize-rules ("^\\(#\\)" (1 "<")))
  "Marks each \"#\" in the first column as the start of a comment.")

(defconst mervik-font-lock-keywords
  `(;; The declared name: "(" and a name.
    ("(\\s-*\\([A-Za-z][A-Za-z0-9]*\\)" 1 font-lock-variable-name-face)
    ;; Returns, creations, deletes and spacers.
    ("<-\\|[*~&]" . font-lock-keyword-face)
    ;; A callee or deleted object before its label or on its own.
    ("\\_<[A-Za-z][A-Za-z0-9]*\\_>" . font-lock-function-name-face)
    ("\\_<[0-9]+\\_>" . font-lock-constant-face))
  "What `mervik-mode' highlights besides comments and strings.")

;;;###autoload
(define-derived-mode mervik-mode prog-mode "mervik"
  "Major mode for mervik descriptions of sequence diagrams."
  (setq-local syntax-propertize-function mervik-syntax-propertize)
  (setq-local font-lock-defaults '(mervik-font-lock-keywords))
  (setq-local comment-start "#")
  (setq-local comment-start-skip "^#+[ \t]*")
  (setq-local comment-end "")
  (setq-local comment-column 0)
  ;; A "#" after the indent is no comment: comment commands start in column 0.
  (setq-local comment-style 'plain)
  (setq-local indent-tabs-mode nil)
  (setq-local compile-command
              (concat mervik-check-program " "
                      (if buffer-file-name
                          (shell-quote-argument (file-name-nondirectory buffer-file-name))
                        ""))))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.mervik\\'" . mervik-mode))

;;;###autoload
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               `(mervik-mode . ,(lambda (&rest _) (list mervik-lsp-program)))))

(provide 'mervik-mode)

;;; mervik-mode.el ends here
