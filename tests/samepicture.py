#!/usr/bin/env python3
"""samepicture A B: whether two renderings show the same picture.

Each image (a binary PGM or PPM, as pdftoppm and Ghostscript's pgmraw and
ppmraw write them, or an 8-bit PNG, laid on white where it is transparent)
is cut to the box around its ink, the pixels darker than half grey.  The
two boxes must have the same size within two pixels, and every
ink pixel of one must have ink within two pixels in the other, but for a
thousandth of them.  Meant for renderings at 200 dpi: there, Ghostscript and
poppler draw the same EPS with edges up to two pixels apart (a few strays in
18000 ink pixels), while a single letter more or less in a label leaves
some 170 strays.  Prints the figures; exit status 1 when the pictures
differ."""
import struct
import sys
import zlib


def readpnm(path, data):
    """The width, the height, the channels (1 for a P5 PGM, 3 for a P6 PPM)
    and the samples, a byte each, of a binary PGM or PPM."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] not in (b'P5', b'P6') or int(fields[3]) > 255:
        sys.exit(path + ': not an 8-bit binary PGM or PPM')
    w, h, channels = int(fields[1]), int(fields[2]), 3 if fields[0] == b'P6' else 1
    return w, h, channels, data[pos + 1:pos + 1 + w * h * channels]


def grey(px):
    """One pixel's grey level from its samples: grey, or red, green and blue,
    each maybe followed by alpha."""
    return px[0] if len(px) < 3 else (px[0] * 3 + px[1] * 6 + px[2]) // 10


def readpng(path, data):
    pos, idat, head = 8, b'', None
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            head = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    w, h, depth, colour, _, _, interlace = head
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        sys.exit(path + ': only 8-bit, non-interlaced, non-palette PNG')
    raw, stride = zlib.decompress(idat), w * channels
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    pix = bytearray()
    for line in rows:
        for x in range(w):
            px = line[x * channels:(x + 1) * channels]
            alpha = px[-1] if channels in (2, 4) else 255
            pix.append((grey(px) * alpha + 255 * (255 - alpha)) // 255)
    return w, h, bytes(pix)


def ink(path):
    with open(path, 'rb') as f:
        data = f.read()
    png = data[:8] == b'\x89PNG\r\n\x1a\n'
    if png:
        w, h, pix = readpng(path, data)
    else:
        w, h, channels, samples = readpnm(path, data)
        pix = samples if channels == 1 else [grey(samples[i:i + 3])
                                             for i in range(0, len(samples), 3)]
    points = {(i % w, i // w) for i, v in enumerate(pix) if v < 128}
    if not points:
        sys.exit(path + ': no ink')
    x0 = min(x for x, _ in points)
    y0 = min(y for _, y in points)
    x1 = max(x for x, _ in points)
    y1 = max(y for _, y in points)
    return {(x - x0, y - y0) for x, y in points}, x1 - x0 + 1, y1 - y0 + 1


def strays(a, b):
    near = {(x + dx, y + dy) for x, y in b for dx in range(-2, 3) for dy in range(-2, 3)}
    return sum(1 for p in a if p not in near)


def main():
    a, aw, ah = ink(sys.argv[1])
    b, bw, bh = ink(sys.argv[2])
    sa, sb = strays(a, b), strays(b, a)
    print(f'box {aw}x{ah} and {bw}x{bh}; ink {len(a)} and {len(b)} pixels; '
          f'{sa} and {sb} without a counterpart')
    same = (abs(aw - bw) <= 2 and abs(ah - bh) <= 2
            and sa <= len(a) / 1000 and sb <= len(b) / 1000)
    sys.exit(0 if same else 1)


if __name__ == '__main__':
    main()
