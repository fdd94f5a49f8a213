#!/usr/bin/env python3
"""A screen of all 256 codes drawn by `screenimage png --codepage=N` for every page,
compared dot for dot with the console fonts read here, through their own Unicode
tables and Python's codecs for the pages' characters: nothing of the renderer's reader
or of our code page tables is used to say what each cell should show. A font that lacks
a character of the page is refused, naming it and its code.
usage: codepages.py SCREENIMAGE"""
import gzip
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngread  # noqa: E402

FONTS = "/usr/share/consolefonts/"
# The PC's glyphs for the control codes, the same in every page.
LOW = "\u2400☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
COMPANION = {737: "iso07.f16.psf.gz"}  # the font for the characters the VGA font lacks
PAGES = [437, 850, 852, 857, 860, 863, 865, 866, 737]


def character(page, code):
    if code == 0:
        return " "  # a blank on the display
    if code < 0x20:
        return LOW[code]
    if code == 0x7F:
        return "⌂"
    if code < 0x80:
        return chr(code)
    try:
        return bytes([code]).decode(f"cp{page}")
    except UnicodeDecodeError:
        return "\ufffd"  # 857 leaves three codes empty: the font's replacement glyph


def readfont(path):
    """{character: 16 scan lines} from a PSF 1 or 2 font's Unicode table."""
    d = gzip.open(path).read()
    if d[:2] == b"\x36\x04":
        count, height, start = 512 if d[2] & 1 else 256, d[3], 4
        size, v2 = height, False
    else:
        magic, _, start, _, count, size, height, width = struct.unpack("<8I", d[:32])
        assert magic == 0x864AB572 and width == 8
        v2 = True
    glyphs = [d[start + g * size:start + g * size + height] for g in range(count)]
    table, at = {}, start + count * size
    for g in range(count):
        if v2:
            end = d.index(b"\xff", at)
            entry, at = d[at:end].split(b"\xfe")[0].decode("utf-8"), end + 1
        else:
            entry, seq = [], False
            while True:
                (u,) = struct.unpack("<H", d[at:at + 2])
                at += 2
                if u == 0xFFFF:
                    break
                if u == 0xFFFE:
                    seq = True
                elif not seq:
                    entry.append(chr(u))
        for ch in entry:
            table.setdefault(ch, glyphs[g])
    return height, table


def draw(tool, page, out, env):
    image = os.path.join(os.path.dirname(out), "all.s")
    with open(image, "wb") as f:
        f.write(b"".join(bytes([i if i < 256 else 0x20, 0x07]) for i in range(2000)))
    return subprocess.run([tool, "png", image, out, "--mono", f"--codepage={page}"], env=env,
                          capture_output=True, text=True)


def check(tool, page, fonts, dir, env):
    out = os.path.join(dir, f"{page}.png")
    run = draw(tool, page, out, env)
    if run.returncode:
        return [f"{page}: status {run.returncode}: {run.stderr.strip()}"]
    read = [readfont(f) for f in fonts]
    width, height, pixel = pngread.read(out)
    if (width, height) != (720, 400):
        return [f"{page}: a picture {width}x{height}"]
    lit = pixel(4, 16 * 4 + 8)  # a blank's dots are its background; the glyph's are not
    bad = []
    for code in range(256):
        ch = character(page, code)
        glyph = next((t[ch] for _, t in read if ch in t), None)
        if glyph is None:
            if code not in (0x20, 0xFF) and ch != "\ufffd":
                bad.append(f"{page}: no font here has {ch!r}")
            glyph = bytes(16)
        for y in range(16):
            for x in range(9):
                bit = x if x < 8 else 7
                on = glyph[y] >> (7 - bit) & 1 and (x < 8 or 0xC0 <= code <= 0xDF)
                if (pixel(code % 80 * 9 + x, code // 80 * 16 + y) != lit) != bool(on):
                    bad.append(f"{page}: code {code:#04x} ({ch!r}) differs at scan line {y}, dot {x}")
                    break
            else:
                continue
            break
    return bad


def main():
    tool = sys.argv[1]
    if not os.path.exists(FONTS + "default8x16.psf.gz"):
        print("the console-data fonts are missing")
        return 77
    env = {k: v for k, v in os.environ.items() if k != "TESK_FONT"}
    bad = []
    with tempfile.TemporaryDirectory() as dir:
        for page in PAGES:
            fonts = [FONTS + "default8x16.psf.gz"]
            if page != 437:
                fonts.append(FONTS + COMPANION.get(page, "LatArCyrHeb-16.psf.gz"))
            bad += check(tool, page, fonts, dir, env)
        # TESK_FONT names the fonts, the first that has a character drawing it.
        own = [FONTS + "lat2-sun16.psf.gz", FONTS + "default8x16.psf.gz"]
        bad += check(tool, 852, own, dir, dict(env, TESK_FONT=":".join(own)))
        # The VGA font alone lacks 852's letters: refused, naming the first.
        run = draw(tool, 852, os.path.join(dir, "refused.png"), dict(env, TESK_FONT=FONTS + "default8x16.psf.gz"))
        want = "not a code page 852 font: no glyph for U+016F 'ů' (code 0x85)"
        if run.returncode != 2 or want not in run.stderr:
            bad.append(f"the VGA font for 852: status {run.returncode}, {run.stderr.strip()!r}")
        if os.path.exists(os.path.join(dir, "refused.png")):
            bad.append("a picture drawn without the font")
    for line in bad[:20]:
        print(line)
    if not bad:
        print(f"all 256 codes of {len(PAGES)} code pages as their fonts draw them")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
