;;; lsp.el --- mervik-mode and eglot in batch mode, on d.mervik -*- lexical-binding: t -*-
;; Each step prints "ok ..." or "FAIL ..." and a failure ends Emacs with status 1.

(unless (require 'eglot nil t)
  (princ "SKIP eglot\n")
  (kill-emacs 0))
(require 'mervik-mode)

(defun mervik-test-fail (fmt &rest args)
  (princ (concat "FAIL " (apply #'format fmt args) "\n"))
  (kill-emacs 1))

(defun mervik-test-ok (fmt &rest args)
  (princ (concat "ok " (apply #'format fmt args) "\n")))

(defun mervik-test-wait (what test)
  (let ((deadline (+ (float-time) 30)))
    (while (and (not (funcall test)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (unless (funcall test) (mervik-test-fail "%s" what))))

(setq eglot-sync-connect t)
(find-file "d.mervik")
(unless (eq major-mode 'mervik-mode) (mervik-test-fail "mode %s" major-mode))
(font-lock-ensure)
(goto-char (point-min))
(unless (nth 4 (syntax-ppss (1+ (point)))) (mervik-test-fail "line 1 is no comment"))
(search-forward "\"c:Client\"")
(unless (nth 3 (syntax-ppss (1- (point)))) (mervik-test-fail "the label is no string"))
(unless (string-match-p "mervik-check d.mervik" compile-command)
  (mervik-test-fail "compile-command %s" compile-command))
;; Commenting an indented line puts the "#" in column 1, where it is one.
(with-temp-buffer
  (mervik-mode)
  (insert "  s \"request\"\n")
  (comment-region (point-min) (point-max))
  (unless (string-prefix-p "#" (buffer-string)) (mervik-test-fail "commented: %S" (buffer-string))))
(mervik-test-ok "mode, comments, strings, compile command")

;; The server of `eglot-server-programs', as mervik-mode registers it.
(setq mervik-lsp-program (getenv "MERVIK_LSP"))
(apply #'eglot (eglot--guess-contact))
(mervik-test-wait "the server attaches" (lambda () (eglot-current-server)))
(mervik-test-ok "attached")

(mervik-test-wait "diagnostics arrive" (lambda () (flymake-diagnostics)))
(let ((d (car (flymake-diagnostics))))
  (unless (string-match-p "db used but not defined" (flymake-diagnostic-text d))
    (mervik-test-fail "diagnostic %s" (flymake-diagnostic-text d)))
  (mervik-test-ok "diagnostic line %d: %s" (line-number-at-pos (flymake-diagnostic-beg d))
                  (flymake-diagnostic-text d)))

;; On the s of line 5, "  s "request"": its declaration is on line 3.
(goto-char (point-min))
(forward-line 4)
(forward-char 2)
(call-interactively #'xref-find-definitions)
(unless (= (line-number-at-pos) 3) (mervik-test-fail "definition at line %d" (line-number-at-pos)))
(mervik-test-ok "definition line %d column %d" (line-number-at-pos) (current-column))

(eglot-rename "server")
(goto-char (point-min))
(forward-line 2)
(let ((line (buffer-substring (line-beginning-position) (line-end-position))))
  (unless (equal line "(server \"s:Server\" 200 100)") (mervik-test-fail "rename left %s" line))
  (unless (save-excursion (goto-char (point-min)) (search-forward "  server \"request\"" nil t))
    (mervik-test-fail "the call was not renamed"))
  (mervik-test-ok "rename %s" line))
(princ "ok all\n")
(let ((eglot-autoshutdown nil)) (eglot-shutdown (eglot-current-server)))
(kill-emacs 0)
