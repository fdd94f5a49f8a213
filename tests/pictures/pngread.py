#!/usr/bin/env python3
"""Reads a PNG with nothing but zlib, as another program would, and prints its size
and the colours of the pixels asked for:  pngread.py FILE [X,Y ...]  ->  W H RRGGBB ...
pngread.py --same A B exits 0 when the two show the same pixels, 1 when not.
Indexed, grey and RGB(A) images of 8 bits or fewer a sample; no interlacing."""
import struct
import sys
import zlib


def read(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    at, idat, palette, header = 8, b"", None, None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise SystemExit(f"{path}: bad CRC in {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if interlace or depth > 8:
        raise SystemExit(f"{path}: interlaced or deep images are not read here")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    stride = (width * channels * depth + 7) // 8
    bpp = max(1, channels * depth // 8)
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line

    def pixel(x, y):
        row = rows[y]
        if depth < 8:
            per = 8 // depth
            v = row[x // per] >> (8 - depth * (x % per + 1)) & ((1 << depth) - 1)
            return bytes(palette[v]) if colour == 3 else bytes([v * 255 // ((1 << depth) - 1)] * 3)
        v = row[x * channels:(x + 1) * channels]
        if colour == 3:
            return bytes(palette[v[0]])
        return bytes([v[0]] * 3) if channels <= 2 else bytes(v[:3])

    return width, height, pixel


def picture(path):
    w, h, pixel = read(path)
    return w, h, b"".join(pixel(x, y) for y in range(h) for x in range(w))


if __name__ == "__main__":
    if sys.argv[1] == "--same":
        sys.exit(0 if picture(sys.argv[2]) == picture(sys.argv[3]) else 1)
    w, h, pixel = read(sys.argv[1])
    out = [str(w), str(h)]
    for spot in sys.argv[2:]:
        x, y = (int(n) for n in spot.split(","))
        out.append(pixel(x, y).hex().upper())
    print(" ".join(out))
