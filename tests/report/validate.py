#!/usr/bin/env python3
"""Validates mervik-check's SARIF against the SARIF 2.1.0 schema shipped
beside this script, for every input named and for a run over all of them
with one that cannot be read.  Usage: validate.py MERVIK-CHECK INPUT...
Exits 77 (skipped) without the jsonschema and rfc3987 modules, unless MERVIK_REQUIRE_HOSTS
is set."""
import json
import os
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    jsonschema = None
# File names must be URI references, which the checker tells only with
# python3-rfc3987 installed.
if jsonschema is None or "uri-reference" not in jsonschema.FormatChecker.checkers:
    print("python3-jsonschema with python3-rfc3987 not found")
    sys.exit(1 if os.environ.get("MERVIK_REQUIRE_HOSTS") else 77)

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "sarif-2.1.0-rtm.5.json"), encoding="utf-8") as f:
    schema = json.load(f)
tool, inputs = sys.argv[1], sys.argv[2:]
validator = jsonschema.Draft4Validator(schema, format_checker=jsonschema.FormatChecker())
failed = 0
for args in [[i] for i in inputs] + [inputs + [os.path.join(here, "no such file")]]:
    run = subprocess.run([tool, "--output-format=sarif", *args], capture_output=True, check=False)
    if run.returncode not in (0, 1, 2) or run.stderr:
        print(args, "ended with", run.returncode, run.stderr.decode(errors="replace"))
        failed += 1
        continue
    doc = json.loads(run.stdout)
    errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.path))
    for e in errors:
        print(args, "/".join(map(str, e.path)), e.message)
    failed += bool(errors)
    if not doc["runs"][0]["results"] and len(args) == 1 and run.returncode != 0:
        print(args, "failed without a result")
        failed += 1
print(len(inputs) + 1, "runs,", failed, "invalid")
sys.exit(1 if failed else 0)
