#!/usr/bin/env python3
"""extract-images PAGE.html PREFIX: writes every image that a self-contained
HTML page carries (data: URIs in base64, or inline <svg> elements, as newer
pandoc writes them) to PREFIX1.EXT, PREFIX2.EXT, ...; prints their names."""
import base64
import re
import sys

page = open(sys.argv[1], encoding='utf-8').read()
found = []
for m in re.finditer(r'data:image/(svg\+xml|png);base64,([A-Za-z0-9+/=]+)', page):
    found.append(('svg' if m.group(1).startswith('svg') else 'png', base64.b64decode(m.group(2))))
for m in re.finditer(r'<svg\b.*?</svg>', page, re.S):
    found.append(('svg', m.group(0).encode('utf-8')))
for i, (ext, data) in enumerate(found, 1):
    name = f'{sys.argv[2]}{i}.{ext}'
    open(name, 'wb').write(data)
    print(name)
