#!/usr/bin/env python3
"""Seeded random sessions with the real mervik-lsp: every example and golden
input, mangled and then changed at random places (in UTF-16 positions,
with letters beyond the basic plane), and every request at random
positions.  Each request must get its own answer and no error but a refused
rename; the formatting edits, applied as a client applies them, must give
exactly what mervik-fmt prints; the server must end with status 0 and say
nothing on standard error.

usage: edits.py MERVIK-LSP MERVIK-FMT SOURCE-DIR [--seed N] [--rounds N]"""
import glob
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client import Reader, frame  # noqa: E402

REQUESTS = ["definition", "references", "documentHighlight", "prepareRename", "rename", "hover",
            "completion", "documentSymbol", "foldingRange", "inlayHint", "semanticTokens/full",
            "codeAction"]


def linestarts(text):
    starts = [0]
    i = 0
    while i < len(text):
        if text[i] == "\n" or (text[i] == "\r" and text[i + 1:i + 2] != "\n"):
            starts.append(i + 1)
        i += 1
    return starts


def index(text, pos):
    """The index in `text` of an LSP position in UTF-16 code units."""
    starts = linestarts(text)
    if pos["line"] >= len(starts):
        return len(text)
    i, units = starts[pos["line"]], 0
    while i < len(text) and units < pos["character"] and text[i] not in "\r\n":
        units += 2 if ord(text[i]) > 0xFFFF else 1
        i += 1
    return i


def apply(text, edits):
    spans = sorted(((index(text, e["range"]["start"]), index(text, e["range"]["end"]), e["newText"])
                    for e in edits), reverse=True)
    for a, b, new in spans:
        text = text[:a] + new + text[b:]
    return text


def main():
    server, fmt, source = sys.argv[1:4]
    seed = int(sys.argv[sys.argv.index("--seed") + 1]) if "--seed" in sys.argv else 20
    rounds = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 120
    rng = random.Random(seed)
    files = sorted(glob.glob(os.path.join(source, "examples", "*.mervik")) +
                   glob.glob(os.path.join(source, "tests", "golden", "*.txt")))
    docs = [open(f, encoding="utf-8", errors="replace").read() for f in files]
    proc = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    reader = Reader(proc.stdout)
    failures = []

    def send(m):
        proc.stdin.write(frame(m))
        proc.stdin.flush()

    ids = iter(range(1, 1 << 30))
    formatted = 0

    def request(method, params):
        n = next(ids)
        send({"jsonrpc": "2.0", "id": n, "method": method, "params": params})
        while True:
            m = reader.message()
            if "id" in m:
                break
        if m["id"] != n:
            failures.append("request %d answered as %r" % (n, m.get("id")))
        return m

    def pos(text):
        lines = max(1, len(linestarts(text)))
        return {"line": rng.randint(0, lines), "character": rng.randint(0, 30)}

    request("initialize", {"capabilities": {}})
    uri = "file:///random.mervik"
    for r in range(rounds):
        chars = list(rng.choice(docs))
        clean = r % 2 == 0  # then only blanks are typed, and it mostly still parses
        for _ in range(0 if clean else rng.randint(0, 4)):
            i = rng.randrange(len(chars) + 1)
            chars[i:i + rng.randint(0, 2)] = rng.choice(["", '"', "<-", "(", ")", "é", "\U0001F600", "\r", "#", "x", "\n", " "])
        text = "".join(chars)
        send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
              "params": {"textDocument": {"uri": uri, "languageId": "mervik", "version": 1, "text": text}}})
        for v in range(2, 4):
            ends = sorted((pos(text), pos(text)), key=lambda q: index(text, q))
            if clean:
                ends[1] = ends[0]
            change = {"range": {"start": ends[0], "end": ends[1]},
                      "text": rng.choice([" ", "\n", "\n\n  "] if clean else
                                         ["", "a", "<-", '"', "\U0001F600é", "\n  "])}
            a, b = index(text, ends[0]), index(text, ends[1])
            text = text[:a] + change["text"] + text[b:]
            send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                  "params": {"textDocument": {"uri": uri, "version": v}, "contentChanges": [change]}})
        for method in rng.sample(REQUESTS, 6):
            p = pos(text)
            m = request("textDocument/" + method, {
                "textDocument": {"uri": uri}, "position": p, "newName": rng.choice(["q", "2q", "a"]),
                "range": {"start": p, "end": pos(text)}, "context": {"diagnostics": [], "includeDeclaration": True}})
            if "error" in m and not (method == "rename" and m["error"]["code"] == -32803):
                failures.append("round %d: %s: %s" % (r, method, m["error"]))
        m = request("textDocument/formatting", {"textDocument": {"uri": uri}, "options": {"tabSize": 2, "insertSpaces": True}})
        want = subprocess.run([fmt], input=text.encode(), capture_output=True)
        if want.returncode == 0:
            formatted += 1
            got = apply(text, m.get("result") or [])
            if got.encode() != want.stdout:
                failures.append("round %d: the formatting edits give %r, mervik-fmt %r" % (r, got[:200], want.stdout[:200]))
        elif "error" not in m:
            failures.append("round %d: formatted what mervik-fmt refuses" % r)
        send({"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": uri}}})
    request("shutdown", None)
    send({"jsonrpc": "2.0", "method": "exit"})
    proc.stdin.close()
    status = proc.wait(timeout=60)
    err = proc.stderr.read()
    if status != 0:
        failures.append("status %d" % status)
    if err:
        failures.append("standard error: %r" % err[:500])
    for f in failures[:20]:
        print(f)
    print("%d rounds (%d formatted), seed %d: %s" % (rounds, formatted, seed, "FAIL" if failures else "ok"))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
