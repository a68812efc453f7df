#!/usr/bin/env python3
"""A small client that plays a transcript to the real mervik-lsp.

usage: client.py SERVER TRANSCRIPT.json [--record]

The transcript is {"steps": [...]}, each step one of
  {"send": MESSAGE}      the message, framed with its Content-Length
  {"raw": TEXT}          these bytes as they are (broken frames)
  {"expect": MESSAGE}    the next message the server writes must equal this
  {"status": N}          stdin is closed; the server must end with status N
                         and must have written nothing more
With --record the messages the server writes are put into the expect steps
and the transcript is printed, to be read before it is saved.
"""
import json
import select
import subprocess
import sys


def frame(message):
    body = json.dumps(message, ensure_ascii=False).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Reader:
    def __init__(self, stream):
        self.stream = stream
        self.buf = b""

    def fill(self, timeout=10):
        ready, _, _ = select.select([self.stream], [], [], timeout)
        if not ready:
            raise SystemExit("no answer from the server within %ds" % timeout)
        chunk = self.stream.read1(65536)
        if not chunk:
            raise SystemExit("the server closed its output; had: %r" % self.buf)
        self.buf += chunk

    def message(self):
        while b"\r\n\r\n" not in self.buf:
            self.fill()
        head, _, rest = self.buf.partition(b"\r\n\r\n")
        fields = dict(line.split(b": ", 1) for line in head.split(b"\r\n"))
        if set(fields) != {b"Content-Length"}:
            raise SystemExit("unexpected header: %r" % head)
        n = int(fields[b"Content-Length"])
        while len(rest) < n:
            self.fill()
            head, _, rest = self.buf.partition(b"\r\n\r\n")
        self.buf = rest[n:]
        return json.loads(rest[:n].decode())


def main():
    server, path = sys.argv[1], sys.argv[2]
    record = "--record" in sys.argv[3:]
    with open(path, encoding="utf-8") as f:
        transcript = json.load(f)
    proc = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    reader = Reader(proc.stdout)
    failures = 0
    for i, step in enumerate(transcript["steps"]):
        if "send" in step:
            proc.stdin.write(frame(step["send"]))
            proc.stdin.flush()
        elif "raw" in step:
            proc.stdin.write(step["raw"].encode())
            proc.stdin.flush()
        elif "expect" in step:
            got = reader.message()
            if record:
                step["expect"] = got
            elif got != step["expect"]:
                failures += 1
                print("step %d: expected\n  %s\ngot\n  %s" % (
                    i, json.dumps(step["expect"], ensure_ascii=False),
                    json.dumps(got, ensure_ascii=False)))
        elif "status" in step:
            proc.stdin.close()
            rest = proc.stdout.read()
            status = proc.wait(timeout=10)
            err = proc.stderr.read()
            if record:
                step["status"] = status
            elif status != step["status"]:
                failures += 1
                print("status %d, expected %d" % (status, step["status"]))
            if reader.buf + rest:
                failures += 1
                print("more output than the transcript has: %r" % (reader.buf + rest)[:400])
            if err:
                failures += 1
                print("standard error: %r" % err[:400])
    if record:
        print(json.dumps(transcript, ensure_ascii=False, indent=1))
    if proc.poll() is None:
        proc.kill()
        print("the transcript ends without a status step")
        failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
