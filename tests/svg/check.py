#!/usr/bin/env python3
"""The SVG that mervik-svg writes, held against mervik's EPS on the examples,
the golden inputs, hostile labels and seeded random descriptions:

- the same status and the same standard error as mervik, every time;
- byte for byte the same SVG on a second run;
- well-formed (xmllint) and valid against the SVG 1.1 DTD, to which only
  the two ARIA attributes of the root (role, aria-labelledby) are added;
- every text the EPS shows, in the same order, as the content of a <text>;
- <desc> exactly what `mervik-check --describe` writes;
- pictures: Ghostscript's rendering of the EPS and the SVG's by rsvg-convert
  and by headless Chromium (and, for the examples, Inkscape) at 144 dpi,
  compared pixel by pixel (see `compare`);
- on a page that prefers dark colours, light ink on a transparent ground.

  check.py MERVIK MERVIK_SVG MERVIK_CHECK SOURCE_DIR WORK_DIR

MERVIK_SVG_COUNT sets the number of random descriptions (300),
MERVIK_SVG_SEED their seed.  Hosts: xmllint, the SVG 1.1 DTD (w3c-sgml-lib),
gs, rsvg-convert, pngtopnm (netpbm), node with tests/svg/node_modules and
chromium, inkscape; a missing one skips its part, or fails the run when
MERVIK_REQUIRE_HOSTS is set.  Exit 77 when nothing could be checked."""

import glob
import os
import random
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import samepicture  # in tests/, the folder above this one

SVG = '{http://www.w3.org/2000/svg}'
DTD = '/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-SVG11-20110816/svg11.dtd'
DPI = 144

# How far two renderings may differ.  An ink pixel (darker than half grey)
# of one rendering is a stray when the other has no ink within one pixel of
# it.  Measured over the 308 drawings of the examples, the golden inputs,
# the hostile labels and 300 random descriptions at 144 dpi: Chromium at
# most 0.52% (median 0.13%), Inkscape 0.29% on the examples, rsvg-convert
# 2.8% (median 0.22%; librsvg 2.54 lays text out by itself, kerning and
# rounding to whole pixels).  The bounds stand above those with some room.
STRAYS = {'rsvg': 0.04, 'chromium': 0.01, 'inkscape': 0.01}

failures = []
skipped = []


def fail(what):
    failures.append(what)
    print('FAIL', what, flush=True)


def need(tool, ok):
    if ok:
        return True
    if os.environ.get('MERVIK_REQUIRE_HOSTS'):
        fail(f'{tool} is missing')
    elif tool not in skipped:
        skipped.append(tool)
        print(f'skipped: {tool} not found', flush=True)
    return False


def run(args, data=b''):
    p = subprocess.run(args, input=data, capture_output=True)
    return p.returncode, p.stdout, p.stderr


# ---------------------------------------------------------------------------
# The descriptions.

WORDS = ['request', 'ok', 'reply', 'check(x)', 'GET /items', 'café crème', 'Grüß Gott',
         '“quoted”', "it's", '`tick`', '5 €', 'naïve – ok', 'Ωμέγα', '日本', 'a\\"b', 'x\\\\y',
         '(paren)', 'ÆØÅ', '…', '<&>', ']]>', '  two  ', 'line\\nfeed', 'tab\tbed', '']


def label(rng):
    w = rng.choice(WORDS)
    return f' "{w}"' if w or rng.random() < 0.5 else ''


def generated(rng):
    n = rng.randint(1, 5)
    names = [f'o{i}' for i in range(n)]
    x, out = rng.randint(0, 120), []
    for name in names:
        width = rng.choice(['', ' 0', f' {rng.randint(40, 160)}'])
        out.append(f'({name} "{name}:{rng.choice(WORDS[:14])}" {x}{width})')
        x += rng.randint(60, 200)
    budget = [rng.randint(2, 14)]

    def actions(depth):
        lines = []
        while budget[0] > 0 and rng.random() < 0.75:
            budget[0] -= 1
            pad = '  ' * depth
            kind = rng.random()
            target = rng.choice(names)
            if kind < 0.1:
                lines.append(pad + '&')
            elif kind < 0.2:
                lines.append(f'{pad}~{target}{label(rng)}')
            else:
                star = '*' if kind < 0.3 else ''
                lines.append(f'{pad}{star}{target}{label(rng)}')
                if depth < 4:
                    lines += actions(depth + 1)
                lines.append(f'{pad}<-{label(rng)}')
        return lines

    acts = actions(0) or ['&']
    out += acts
    for _ in range(rng.choice([0, 0, 1, 2])):
        out.append(f'("{rng.choice(WORDS[:14])}" {rng.randint(-20, 300)} {rng.randint(-20, 200)})')
    return ('\n'.join(out) + '\n').encode()


def hostile():
    return [
        b'(a "<&]]>\\"\x01\x7f\xff\xc3" 60)\na "  two  spaces \x1b[31m"\n<- "it\'s `q`"\n',
        b'(a "\xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf" 60)\na "\x00nul"\n<- "&amp; &#38;"\n',
        b'(a "a" 60)\n(b "b" 200)\na "-->"\n  b "<!--"\n  <- "<![CDATA["\n<- "?>"\n',
    ]


def cases(src, count, seed):
    out = []
    for f in sorted(glob.glob(os.path.join(src, 'examples', '*.mervik'))):
        out.append((os.path.basename(f), open(f, 'rb').read(), True))
    for f in sorted(glob.glob(os.path.join(src, 'tests', 'golden', '*.txt'))):
        out.append(('golden/' + os.path.basename(f), open(f, 'rb').read(), False))
    for i, h in enumerate(hostile()):
        out.append((f'hostile{i}', h, False))
    rng = random.Random(seed)
    for i in range(count):
        out.append((f'random{i}', generated(rng), False))
    return out


# ---------------------------------------------------------------------------
# Texts as the EPS shows them.

UPPER = [0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
         0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
         0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178]


def glyph(b):
    """The character the EPS's font draws for byte b (a blank for .notdef)."""
    if b < 0x20 or b == 0x7F:
        return ' '
    if b == 0x27:
        return '\u2019'
    if b == 0x60:
        return '\u2018'
    if b < 0x80:
        return chr(b)
    if b < 0xA0:
        return chr(UPPER[b - 0x80]) if UPPER[b - 0x80] else ' '
    return {0xA0: ' ', 0xAD: '-'}.get(b, chr(b))


def pstext(line):
    """The shown text of one EPS text line: the PostScript string unescaped."""
    s = line[line.index(b'(') + 1:]
    out, i = bytearray(), 0
    while True:
        c = s[i]
        if c == 0x29:  # ')'
            break
        if c == 0x5C:  # backslash
            n = s[i + 1]
            if 0x30 <= n <= 0x37:
                out.append(int(s[i + 1:i + 4], 8))
                i += 4
                continue
            out.append({0x6E: 0x0A}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return ''.join(glyph(b) for b in out)


def epstexts(eps):
    return [pstext(l) for l in eps.split(b'\n') if l.startswith(b'newpath') and l.endswith(b' show')]


# ---------------------------------------------------------------------------
# Pictures.

def readpnm(path):
    """A binary PGM or PPM as grey levels: a PPM's the mean of its colours."""
    w, h, channels, samples = samepicture.readpnm(path, open(path, 'rb').read())
    a = np.frombuffer(samples, np.uint8).reshape(h, w, channels)
    return a.mean(axis=2) if channels == 3 else a[:, :, 0].astype(float)


def grey(png, work):
    """The PNG as grey levels, laid on white."""
    pnm = os.path.join(work, 'grey.pnm')
    with open(pnm, 'wb') as f:
        subprocess.run(['pngtopnm', '-mix', '-background', 'white', png], stdout=f, check=True,
                       stderr=subprocess.DEVNULL)
    return readpnm(pnm)


def near(ink):
    """Pixels with ink within one pixel."""
    p = np.pad(ink, 1)
    out = np.zeros_like(ink)
    h, w = ink.shape
    for dy in range(3):
        for dx in range(3):
            out |= p[dy:dy + h, dx:dx + w]
    return out


def compare(a, b):
    """The larger share of strays, one way or the other."""
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    ia, ib = a[:h, :w] < 128, b[:h, :w] < 128
    sa = np.count_nonzero(ia & ~near(ib)) / max(1, np.count_nonzero(ia))
    sb = np.count_nonzero(ib & ~near(ia)) / max(1, np.count_nonzero(ib))
    return max(sa, sb), (a.shape, b.shape)


# ---------------------------------------------------------------------------


def main():
    mervik, mervik_svg, mervik_check, src, work = sys.argv[1:6]
    os.makedirs(work, exist_ok=True)
    count = int(os.environ.get('MERVIK_SVG_COUNT', '300'))
    seed = int(os.environ.get('MERVIK_SVG_SEED', '19'))
    have_xmllint = need('xmllint', shutil.which('xmllint'))
    have_dtd = need('the SVG 1.1 DTD (w3c-sgml-lib)', os.path.exists(DTD))
    have_gs = need('gs', shutil.which('gs'))
    have_rsvg = need('rsvg-convert', shutil.which('rsvg-convert'))
    have_pnm = need('pngtopnm', shutil.which('pngtopnm'))
    here = os.path.dirname(os.path.abspath(__file__))
    have_chromium = need('chromium', shutil.which('chromium') or os.environ.get('CHROMIUM')) and \
        need('node and playwright-core (npm ci in tests/svg)',
             shutil.which('node') and os.path.isdir(os.path.join(here, 'node_modules', 'playwright-core')))
    have_inkscape = need('inkscape', shutil.which('inkscape'))

    dtd = os.path.join(work, 'svg11-aria.dtd')
    with open(dtd, 'w') as f:
        f.write('<!ATTLIST svg role CDATA #IMPLIED aria-labelledby IDREFS #IMPLIED>\n'
                f'<!ENTITY % svg11 SYSTEM "{DTD}">\n%svg11;\n')

    drawn = []  # (name, eps path, svg path, example?)
    written = []
    for name, text, example in cases(src, count, seed):
        base = os.path.join(work, name.replace('/', '-'))
        st, eps, err = run([mervik], text)
        st1, svg1, err1 = run([mervik_svg], text)
        st2, svg2, _ = run([mervik_svg], text)
        if (st1, err1) != (st, err):
            fail(f'{name}: status {st1} and {err1!r}, mervik {st} and {err!r}')
            continue
        if svg1 != svg2:
            fail(f'{name}: two runs differ')
        if st not in (0, 3):
            if svg1:
                fail(f'{name}: status {st} but wrote an SVG')
            continue
        with open(base + '.svg', 'wb') as f:
            f.write(svg1)
        written.append(base + '.svg')
        try:
            root = ET.fromstring(svg1)
        except ET.ParseError as e:
            fail(f'{name}: not XML: {e}')
            continue
        shown = [t.text or '' for t in root.iter(SVG + 'text')]
        if shown != epstexts(eps):
            fail(f'{name}: texts {shown} where the EPS shows {epstexts(eps)}')
        _, described, _ = run([mervik_check, '--describe'], text)
        desc = root.find(SVG + 'desc')
        if desc is None or desc.text != described.decode():
            fail(f'{name}: <desc> {desc.text if desc is not None else None!r}, '
                 f'--describe {described.decode()!r}')
        pt = float(root.get('width')[:-2]), float(root.get('height')[:-2])
        if st == 0 and max(pt) <= 2000:  # larger pages are left out of the pictures
            with open(base + '.eps', 'wb') as f:
                f.write(eps)
            drawn.append((name, base + '.eps', base + '.svg', example))
    print(f'{len(written)} SVG documents written, {len(drawn)} whole drawings', flush=True)

    if have_xmllint and written:
        st, _, err = run(['xmllint', '--noout'] + written)
        if st != 0:
            fail('not well-formed: ' + err.decode()[:2000])
        if have_dtd:
            st, _, err = run(['xmllint', '--noout', '--nonet', '--dtdvalid', dtd] + written)
            if st != 0:
                fail('not valid SVG 1.1: ' + err.decode()[:2000])

    if not (have_gs and have_pnm):
        return finish(bool(written))
    renderers = []
    if have_rsvg:
        renderers.append('rsvg')
    if have_chromium:
        renderers.append('chromium')
    if have_inkscape:
        renderers.append('inkscape')
    shots = {r: [] for r in renderers}
    for name, eps, svg, example in drawn:
        for r in renderers:
            if r != 'inkscape' or example:
                shots[r].append((name, eps, svg, svg[:-4] + '.' + r + '.png'))
    for name, eps, svg, png in shots.get('rsvg', []):
        subprocess.run(['rsvg-convert', '-d', str(DPI), '-p', str(DPI), '-b', 'white', svg, '-o', png],
                       check=True)
    if 'chromium' in shots:
        listing = ''.join(f'{svg} {png}\n' for _, _, svg, png in shots['chromium'])
        subprocess.run(['node', os.path.join(here, 'shoot.mjs'), str(DPI)], input=listing.encode(),
                       check=True)
    for name, eps, svg, png in shots.get('inkscape', []):
        subprocess.run(['inkscape', '--export-type=png', f'--export-dpi={DPI}',
                        '--export-background=white', '--export-background-opacity=1',
                        f'--export-filename={png}', svg], check=True, capture_output=True)
    worst = {r: (0.0, '') for r in renderers}
    shares = {r: [] for r in renderers}
    gsgrey = {}
    for r in renderers:
        for name, eps, svg, png in shots[r]:
            if eps not in gsgrey:
                pgm = eps[:-4] + '.gs.pgm'
                subprocess.run(['gs', '-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-dEPSCrop',
                                f'-r{DPI}', '-dTextAlphaBits=4', '-dGraphicsAlphaBits=4',
                                '-sDEVICE=pgmraw', f'-sOutputFile={pgm}', eps], check=True)
                gsgrey[eps] = readpnm(pgm)
            share, shapes = compare(gsgrey[eps], grey(png, work))
            if abs(shapes[0][0] - shapes[1][0]) > 2 or abs(shapes[0][1] - shapes[1][1]) > 2:
                fail(f'{name}: {r} draws {shapes[1]}, Ghostscript {shapes[0]}')
            if share > STRAYS[r]:
                fail(f'{name}: {r} differs from Ghostscript in {share:.2%} of the ink')
            shares[r].append(share)
            if share >= worst[r][0]:
                worst[r] = (share, name)
    for r in renderers:
        v = sorted(shares[r]) or [0.0]
        print(f'{r}: {len(v)} pictures; stray ink median {v[len(v) // 2]:.3%}, '
              f'95th percentile {v[len(v) * 95 // 100]:.3%}, at most {worst[r][0]:.3%} '
              f'({worst[r][1]}); bound {STRAYS[r]:.1%}', flush=True)

    if have_chromium and drawn:
        dark(drawn[0][2], here)
    return finish(True)


def dark(svg, here):
    """On a dark page: no dark ink, and the ground left transparent."""
    png = svg[:-4] + '.dark.png'
    subprocess.run(['node', os.path.join(here, 'shoot.mjs'), str(DPI), '--dark'],
                   input=f'{svg} {png}\n'.encode(), check=True)
    rgba = subprocess.run(['pngtopnm', '-alpha', png], capture_output=True, check=True).stdout
    alpha_path = png + '.alpha.pgm'
    open(alpha_path, 'wb').write(rgba)
    alpha = readpnm(alpha_path)
    colour_path = png + '.pnm'
    with open(colour_path, 'wb') as f:
        subprocess.run(['pngtopnm', png], stdout=f, check=True, stderr=subprocess.DEVNULL)
    colour = readpnm(colour_path)
    inked = alpha > 128
    if not inked.any() or np.count_nonzero(inked) > alpha.size / 4:
        fail(f'dark: {np.count_nonzero(inked)} of {alpha.size} pixels opaque')
    elif colour[inked].min() < 128:
        fail(f'dark: ink as dark as {colour[inked].min()}')
    else:
        print('dark: light ink on a transparent ground', flush=True)


def finish(anything):
    if failures:
        print(f'{len(failures)} failed')
        return 1
    if not anything:
        return 77
    print('all passed' + (f' (skipped: {", ".join(skipped)})' if skipped else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main())
