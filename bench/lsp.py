#!/usr/bin/env python3
"""How long mervik-lsp takes to publish the diagnostics of a 10,000-line
description after a change, against mervik-check's own time on the same
file: the server's work per change is the check plus its outline and the
protocol, which should add only a small constant.

usage: bench/lsp.py BUILD-DIR [--rounds N]

BUILD-DIR holds mervik-check and mervik-lsp (a Release build gives the
figures worth comparing).  Times are wall-clock medians over N rounds
(default 15), in milliseconds."""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "lsp"))
from client import Reader, frame  # noqa: E402


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    build = argv[1]
    rounds = int(argv[argv.index("--rounds") + 1]) if "--rounds" in argv else 15
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "wide50.mervik")
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), "wide50", path], check=True)
        text = open(path, encoding="utf-8").read()
        lines = text.count("\n")

        def checktime():
            t = time.perf_counter()
            subprocess.run([os.path.join(build, "mervik-check"), path], stdout=subprocess.DEVNULL, check=False)
            return time.perf_counter() - t

        check = [checktime() for _ in range(rounds)]

        server = subprocess.Popen([os.path.join(build, "mervik-lsp")], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        reader = Reader(server.stdout)
        uri = "file://" + path

        def send(message):
            server.stdin.write(frame(message))
            server.stdin.flush()

        def diagnostics():
            while True:
                m = reader.message()
                if m.get("method") == "textDocument/publishDiagnostics":
                    return m

        send({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
        reader.message()
        t = time.perf_counter()
        send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
              "params": {"textDocument": {"uri": uri, "languageId": "mervik", "version": 1, "text": text}}})
        diagnostics()
        opened = time.perf_counter() - t
        # Each change types or removes one letter at the end of the first
        # declaration's label, as an author would.
        line = next(i for i, l in enumerate(text.split("\n")) if l.startswith("("))
        col = text.split("\n")[line].index('"') + 1
        changes = []
        for k in range(rounds):
            edit = ({"range": {"start": {"line": line, "character": col}, "end": {"line": line, "character": col}},
                     "text": "x"} if k % 2 == 0 else
                    {"range": {"start": {"line": line, "character": col}, "end": {"line": line, "character": col + 1}},
                     "text": ""})
            t = time.perf_counter()
            send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                  "params": {"textDocument": {"uri": uri, "version": k + 2}, "contentChanges": [edit]}})
            diagnostics()
            changes.append(time.perf_counter() - t)
        t = time.perf_counter()
        send({"jsonrpc": "2.0", "id": 2, "method": "textDocument/formatting",
              "params": {"textDocument": {"uri": uri}, "options": {"tabSize": 2, "insertSpaces": True}}})
        reader.message()
        formatting = time.perf_counter() - t
        send({"jsonrpc": "2.0", "id": 3, "method": "shutdown"})
        reader.message()
        send({"jsonrpc": "2.0", "method": "exit"})
        server.wait(timeout=30)

    ms = lambda s: f"{1000 * s:8.1f}"  # noqa: E731
    print(f"description: wide50, {lines} lines, {len(text)} bytes; {rounds} rounds")
    print(f"mervik-check, whole process      {ms(statistics.median(check))} ms")
    print(f"mervik-lsp, didOpen to diagnostics {ms(opened)} ms")
    print(f"mervik-lsp, didChange to diagnostics {ms(statistics.median(changes))} ms "
          f"(median; max {ms(max(changes)).strip()} ms)")
    print(f"  over the check                 {ms(statistics.median(changes) - statistics.median(check))} ms")
    print(f"mervik-lsp, formatting           {ms(formatting)} ms")


if __name__ == "__main__":
    main(sys.argv)
