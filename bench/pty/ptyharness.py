"""A program on a pseudo-terminal: start it at a given size and TERM, send it keys, read
everything it writes (with the time of each read), and follow the screen it draws.

Standard library only. The screen model understands what ncurses and slang write for the
xterm, screen/tmux and linux entries (cursor moves, erases, SGR, repeats, scroll regions,
the DEC line-drawing set); it is there to wait for a screen state, to check that a repaint
reproduces the screen, and to compute the lower bound of a repaint from the cells.
"""

import codecs
import os
import pty
import re
import select
import signal
import subprocess
import termios
import time

# ---- Keys -----------------------------------------------------------------------------

_capcache = {}


def cap(term, name):
    """A terminfo string capability as bytes (b'' when the entry has none)."""
    key = (term, name)
    if key not in _capcache:
        r = subprocess.run(["tput", "-T", term, name], capture_output=True)
        _capcache[key] = r.stdout if r.returncode == 0 else b""
    return _capcache[key]


_capnames = {"up": "kcuu1", "down": "kcud1", "left": "kcub1", "right": "kcuf1", "home": "khome",
             "end": "kend", "pgup": "kpp", "pgdn": "knp", "backspace": "kbs",
             **{f"f{n}": f"kf{n}" for n in range(1, 13)}}


def key(term, name, keypad=True):
    """What the terminal sends for a key. keypad=False: the program did not ask for the
    keypad transmit mode (smkx), so a VT100-style terminal sends CSI rather than SS3 for
    the cursor keys, Home and End."""
    if name == "enter":
        return b"\r"
    if name == "esc":
        return b"\x1b"
    if name == "tab":
        return b"\t"
    s = cap(term, _capnames[name])
    if not s:
        raise ValueError(f"{term} has no {name} key")
    if not keypad and re.fullmatch(rb"\x1bO[ABCDHF]", s):
        s = b"\x1b[" + s[2:]
    return s


# ---- Output tokens and what they cost ---------------------------------------------------

_token = re.compile(
    r"\x1b\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]"   # CSI
    r"|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)"          # OSC
    r"|\x1bP[^\x1b]*\x1b\\"                        # DCS
    r"|\x1b[\x20-\x2f]+[\x30-\x7e]"                # ESC with intermediates: charsets
    r"|\x1b[\x30-\x7e]"                            # other ESC
    r"|[\x00-\x1f\x7f]"                            # controls
    r"|[^\x00-\x1f\x7f\x1b]+",                     # text
    re.S)


def tokens(data):
    """Splits terminal output into sequences; an unfinished sequence at the end is kept
    as one token."""
    text = data.decode("utf-8", "replace") if isinstance(data, bytes) else data
    out, pos = [], 0
    while pos < len(text):
        m = _token.match(text, pos)
        if not m:
            out.append(text[pos:])
            break
        out.append(m.group(0))
        pos = m.end()
    return out


def kind(tok):
    """The class of a token, for the byte breakdowns."""
    if not tok:
        return "other"
    c = tok[0]
    if c != "\x1b":
        if c in "\r\n\b\t":
            return "move"
        if c in "\x0e\x0f":
            return "attribute"
        if c < " " or c == "\x7f":
            return "other"
        return "glyph"
    if tok.startswith("\x1b["):
        final = tok[-1]
        if tok[2:3] in ("?", ">", "<", "="):
            return "mode"
        if final == "m":
            return "attribute"
        if final in "HfABCDEFGd`ae":
            return "move"
        if final in "JKXPM@L":
            return "erase"
        if final == "b":
            return "glyph"   # a repeat of the last glyph
        if final == "r":
            return "mode"
        if final == "q":
            return "mode"    # cursor style
        return "other"
    if tok[1:2] in ("(", ")"):
        return "attribute"   # character set, part of ncurses' sgr0
    if tok[1:2] in ("7", "8", "M", "D", "E"):
        return "move"
    return "other"


def breakdown(data):
    """Bytes by class: glyph, attribute, move, erase, mode, other."""
    out = {}
    for t in tokens(data):
        k = kind(t)
        out[k] = out.get(k, 0) + len(t.encode("utf-8", "replace"))
    return out


# ---- The screen model ---------------------------------------------------------------------

# A rendition: (fg, bg, bold, dim, underline, blink, reverse, invisible); fg and bg are
# colour numbers or None for the terminal's default.
DEFAULT = (None, None, False, False, False, False, False, False)

_decgraphics = dict(zip("`abcdefghijklmnopqrstuvwxyz{|}~",
                        "◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·"))


class Screen:
    def __init__(self, rows=25, cols=80):
        self.rows, self.cols = rows, cols
        self._dec = codecs.getincrementaldecoder("utf-8")("replace")
        self._partial = ""
        self.reset()

    def reset(self):
        self.cells = [[(" ", DEFAULT) for _ in range(self.cols)] for _ in range(self.rows)]
        self.row = self.col = 0
        self.wrap = False
        self.rend = DEFAULT
        self.g = ["B", "B"]
        self.shifted = False
        self.top, self.bottom = 0, self.rows - 1
        self.autowrap = True
        self.saved = (0, 0, DEFAULT)
        self.last = " "
        self.cursorvisible = True

    # -- feeding
    def feed(self, data):
        text = self._partial + self._dec.decode(data)
        self._partial = ""
        toks = tokens(text)
        if toks and toks[-1].startswith("\x1b") and not _token.fullmatch(toks[-1]):
            self._partial = toks.pop()
        elif toks and toks[-1] == "\x1b":
            self._partial = toks.pop()
        for t in toks:
            self._apply(t)

    def text(self, row):
        return "".join(ch for ch, _ in self.cells[row])

    def alltext(self):
        return "\n".join(self.text(r) for r in range(self.rows))

    def has(self, s):
        return any(s in self.text(r) for r in range(self.rows))

    def snapshot(self):
        return [[normal(c) for c in r] for r in self.cells]

    def state(self):
        """What the terminal holds: the cells, the cursor and the rendition."""
        return (self.snapshot(), (self.row, self.cols if self.wrap else self.col), self.rend)

    def bound(self, since=None, pen=None, colours16=False):
        """lowerbound of going from the state since (None: unknown) to this screen, the
        cursor ending where it is now if it is shown. pen: the rendition the terminal
        has instead of since's (what an ideal renderer left set). colours16: priced with
        the basic 16 colour codes in place of the host's 256-colour ones."""
        final = (self.row, self.col) if self.cursorvisible else None
        now = basic16(self.cells) if colours16 else self.cells
        if since is None:
            return lowerbound(now, final=final)
        cells, cursor, rend = since
        if colours16:
            cells, rend = basic16(cells), basic16([[(" ", pen or rend)]])[0][0][1]
            pen = None
        return lowerbound(now, cells, cursor, pen or rend, final)

    # -- effects
    def _erased(self):
        return (" ", (None, self.rend[1], False, False, False, False, False, False))

    def _scrollup(self, n=1):
        for _ in range(n):
            del self.cells[self.top]
            self.cells.insert(self.bottom, [self._erased()] * self.cols)

    def _scrolldown(self, n=1):
        for _ in range(n):
            del self.cells[self.bottom]
            self.cells.insert(self.top, [self._erased()] * self.cols)

    def _linefeed(self):
        self.wrap = False
        if self.row == self.bottom:
            self._scrollup()
        elif self.row < self.rows - 1:
            self.row += 1

    def _put(self, ch):
        if self.wrap and self.autowrap:
            self.col = 0
            self._linefeed()
        self.wrap = False
        if self.g[1 if self.shifted else 0] == "0":
            ch = _decgraphics.get(ch, ch)
        self.cells[self.row][self.col] = (ch, self.rend)
        self.last = ch
        if self.col == self.cols - 1:
            self.wrap = True
        else:
            self.col += 1

    def _goto(self, r, c):
        self.row = max(0, min(self.rows - 1, r))
        self.col = max(0, min(self.cols - 1, c))
        self.wrap = False

    def _sgr(self, params):
        fg, bg, bold, dim, ul, blink, rev, inv = self.rend
        ps = params or [0]
        i = 0
        while i < len(ps):
            p = ps[i]
            if p == 0:
                fg, bg, bold, dim, ul, blink, rev, inv = DEFAULT
            elif p == 1: bold = True
            elif p == 2: dim = True
            elif p == 4: ul = True
            elif p == 5: blink = True
            elif p == 7: rev = True
            elif p == 8: inv = True
            elif p == 22: bold = dim = False
            elif p == 24: ul = False
            elif p == 25: blink = False
            elif p == 27: rev = False
            elif p == 28: inv = False
            elif 30 <= p <= 37: fg = p - 30
            elif p == 39: fg = None
            elif 40 <= p <= 47: bg = p - 40
            elif p == 49: bg = None
            elif 90 <= p <= 97: fg = p - 90 + 8
            elif 100 <= p <= 107: bg = p - 100 + 8
            elif p in (38, 48) and i + 2 < len(ps) and ps[i + 1] == 5:
                if p == 38: fg = ps[i + 2]
                else: bg = ps[i + 2]
                i += 2
            elif p in (38, 48) and i + 4 < len(ps) and ps[i + 1] == 2:
                rgb = ("rgb", ps[i + 2], ps[i + 3], ps[i + 4])
                if p == 38: fg = rgb
                else: bg = rgb
                i += 4
            i += 1
        self.rend = (fg, bg, bold, dim, ul, blink, rev, inv)

    def _apply(self, t):
        c = t[0]
        if c != "\x1b":
            if c >= " " and c != "\x7f":
                for ch in t:
                    self._put(ch)
            elif c == "\r":
                self.col = 0
                self.wrap = False
            elif c in "\n\x0b\x0c":
                self._linefeed()
            elif c == "\b":
                self.col = max(0, self.col - 1)
                self.wrap = False
            elif c == "\t":
                self.col = min(self.cols - 1, (self.col // 8 + 1) * 8)
            elif c == "\x0e":
                self.shifted = True
            elif c == "\x0f":
                self.shifted = False
            return
        if t.startswith("\x1b["):
            body, final = t[2:-1], t[-1]
            private = body[:1] if body[:1] in "?><=" else ""
            body = body[len(private):]
            inter = ""
            while body and "\x20" <= body[-1] <= "\x2f":
                inter = body[-1] + inter
                body = body[:-1]
            try:
                params = [int(p) if p else 0 for p in re.split("[;:]", body)] if body else []
            except ValueError:
                return
            n = params[0] if params and params[0] else 1
            if private == "?":
                for p in params:
                    if p in (1049, 47, 1047) and final in "hl":
                        self.cells = [[(" ", DEFAULT) for _ in range(self.cols)] for _ in range(self.rows)]
                    elif p == 7 and final in "hl":
                        self.autowrap = final == "h"
                    elif p == 25 and final in "hl":
                        self.cursorvisible = final == "h"
                return
            if private or inter:
                return
            if final in "Hf":
                r = params[0] if params else 1
                cc = params[1] if len(params) > 1 else 1
                self._goto((r or 1) - 1, (cc or 1) - 1)
            elif final == "A": self._goto(self.row - n, self.col)
            elif final in "Be": self._goto(self.row + n, self.col)
            elif final in "Ca": self._goto(self.row, self.col + n)
            elif final == "D": self._goto(self.row, self.col - n)
            elif final == "E": self._goto(self.row + n, 0)
            elif final == "F": self._goto(self.row - n, 0)
            elif final in "G`": self._goto(self.row, n - 1)
            elif final == "d": self._goto(n - 1, self.col)
            elif final == "J":
                mode = params[0] if params else 0
                rows = {0: range(self.row + 1, self.rows), 1: range(0, self.row), 2: range(self.rows), 3: range(0)}.get(mode, range(0))
                for r in rows:
                    self.cells[r] = [self._erased()] * self.cols
                if mode == 0:
                    for cc in range(self.col, self.cols): self.cells[self.row][cc] = self._erased()
                elif mode == 1:
                    for cc in range(0, self.col + 1): self.cells[self.row][cc] = self._erased()
            elif final == "K":
                mode = params[0] if params else 0
                span = {0: range(self.col, self.cols), 1: range(0, self.col + 1), 2: range(self.cols)}.get(mode, range(0))
                for cc in span:
                    self.cells[self.row][cc] = self._erased()
            elif final == "X":
                for cc in range(self.col, min(self.cols, self.col + n)):
                    self.cells[self.row][cc] = self._erased()
            elif final == "P":
                line = self.cells[self.row]
                del line[self.col:self.col + n]
                line.extend([self._erased()] * (self.cols - len(line)))
            elif final == "@":
                line = self.cells[self.row]
                for _ in range(n): line.insert(self.col, self._erased())
                del line[self.cols:]
            elif final in "LM":
                if self.top <= self.row <= self.bottom:
                    savedtop, self.top = self.top, self.row
                    (self._scrolldown if final == "L" else self._scrollup)(n)
                    self.top = savedtop
            elif final == "S": self._scrollup(n)
            elif final == "T": self._scrolldown(n)
            elif final == "r":
                top = (params[0] if params else 1) or 1
                bottom = (params[1] if len(params) > 1 else self.rows) or self.rows
                self.top, self.bottom = top - 1, min(self.rows, bottom) - 1
                self._goto(0, 0)
            elif final == "m": self._sgr(params)
            elif final == "b":
                for _ in range(n): self._put(self.last)
            elif final == "s": self.saved = (self.row, self.col, self.rend)
            elif final == "u":
                self.row, self.col, self.rend = self.saved
            return
        if t[1:2] in ("(", ")") and len(t) == 3:
            self.g[0 if t[1] == "(" else 1] = t[2]
        elif t == "\x1b7": self.saved = (self.row, self.col, self.rend)
        elif t == "\x1b8": self.row, self.col, self.rend = self.saved
        elif t == "\x1bM":
            if self.row == self.top: self._scrolldown()
            else: self._goto(self.row - 1, self.col)
        elif t == "\x1bD": self._linefeed()
        elif t == "\x1bE":
            self.col = 0
            self._linefeed()
        elif t == "\x1bc": self.reset()


# ---- The lower bound of a change -------------------------------------------------------------

def _colourparams(prefix, colour):
    if colour is None:
        return [str(prefix + 9)]
    if isinstance(colour, tuple):
        return [f"{prefix + 8};2;{colour[1]};{colour[2]};{colour[3]}"]
    if colour < 8:
        return [str(prefix + colour)]
    if colour < 16:
        return [str(prefix + 60 + colour - 8)]
    return [f"{prefix + 8};5;{colour}"]


_flagparams = ["1", "2", "4", "5", "7", "8"]


def sgrcost(prev, cur):
    """Bytes of the shortest single SGR sequence that goes from one rendition to another
    (0 when they are equal). Switching a flag off is paid as a reset and a full set."""
    if prev == cur:
        return 0
    params = []
    if any(p and not c for p, c in zip(prev[2:], cur[2:])):
        params.append("")   # reset: "\x1b[;...m" is "\x1b[0;...m" with the 0 left out
        prev = DEFAULT
    if cur[0] != prev[0] and (cur[0] is not None or prev[0] is not None):
        params += _colourparams(30, cur[0])
    if cur[1] != prev[1] and (cur[1] is not None or prev[1] is not None):
        params += _colourparams(40, cur[1])
    params += [f for f, p, c in zip(_flagparams, prev[2:], cur[2:]) if c and not p]
    return len("\x1b[" + ";".join(params) + "m")


def normal(cell):
    """A cell as it looks: a blank shows only its background (unless underlined or
    reversed), so its other colour and flags do not count."""
    ch, r = cell
    if ch == " " and not r[4] and not r[6]:
        return (" ", (None, r[1], False, False, False, False, False, False))
    return cell


def _horizontal(f, t):
    """Bytes of the cheapest move along a row from column f to column t."""
    if f == t:
        return 0
    if t == 0:
        return 1                                   # CR
    if t < f:
        return min(f - t, len(f"\x1b[{f - t}D"), len(f"\x1b[{t + 1}G"), 1 + len(f"\x1b[{t}C"))
    return min(len(f"\x1b[{t - f}C"), len(f"\x1b[{t + 1}G"))


def movecost(fr, fc, tr, tc, cols):
    """Bytes of the cheapest cursor move; fc == cols is the place just past the last
    column, from which the next glyph wraps to the next row by itself."""
    if (fr, fc) == (tr, tc):
        return 0
    if fc == cols:
        if (tr, tc) == (fr + 1, 0):
            return 0
        fc = cols - 1
    options = [len(f"\x1b[{tr + 1}H") if tc == 0 else len(f"\x1b[{tr + 1};{tc + 1}H")]
    if tr == fr:
        options.append(_horizontal(fc, tc))
    elif tr > fr:
        options.append((tr - fr) + _horizontal(fc, tc))            # LFs keep the column
        options.append(len(f"\x1b[{tr - fr}B") + _horizontal(fc, tc))
    else:
        options.append(len(f"\x1b[{fr - tr}A") + _horizontal(fc, tc))
    return min(options)


def lowerbound(cells, before=None, cursor=(0, 0), rend=DEFAULT, final=None):
    """The fewest bytes that change a terminal's screen into these cells, as glyphs,
    attribute changes and moves.

    before=None: the terminal's content is unknown (a full repaint): a home and a clear
    in the most common blank rendition, then every cell that differs from the cleared
    screen. Otherwise only the cells that differ from before, starting with the cursor
    and the rendition where the terminal has them. Each cell drawn costs its UTF-8 glyph
    (every glyph is written out: no repeat capability), except that a run of blanks may
    be erased (ECH) and stepped over where that is shorter; each change of rendition
    costs the shortest single SGR, each jump the cheapest cursor move (none where the
    previous row ended in its last column and wraps by itself); a gap of cells that need
    no drawing is crossed by a move or by rewriting it, whichever is shorter. final:
    where the cursor must end. Returns (total, parts, the rendition left set)."""
    cells = [[normal(c) for c in row] for row in cells]
    rows, cols = len(cells), len(cells[0])
    parts = {"glyph": 0, "attribute": 0, "move": 0, "erase": 0}
    if before is None:
        blanks = {}
        for row in cells:
            for ch, r in row:
                if ch == " ":
                    blanks[r] = blanks.get(r, 0) + 1
        clear = max(blanks, key=blanks.get) if blanks else DEFAULT
        target = [[(" ", clear)] * cols for _ in range(rows)]
        parts["move"] += len("\x1b[H")   # where the cursor is, is not known either
        parts["attribute"] += sgrcost(rend, clear)
        parts["erase"] += len("\x1b[2J")
        rend, cursor = clear, (0, 0)
    else:
        target = [[normal(c) for c in row] for row in before]
    atrow, atcol = cursor
    for r in range(rows):
        row, was = cells[r], target[r]
        drawn = [i for i in range(cols) if row[i] != was[i]]
        if not drawn:
            continue
        first, last = drawn[0], drawn[-1]
        parts["move"] += movecost(atrow, atcol, r, first, cols)
        i = first
        while i <= last:
            if row[i] == was[i]:
                j = i
                while row[j] == was[j]:
                    j += 1
                rewrite = sum(len(ch.encode("utf-8")) for ch, _ in row[i:j]) \
                    if all(normal((ch, rend)) == (ch, cr) for ch, cr in row[i:j]) else 10 ** 6
                parts["move"] += min(rewrite, len(f"\x1b[{j - i}C"))
                i = j
                continue
            ch, want = row[i]
            if ch == " ":
                # A blank shows only its background: it takes the rest from the next
                # glyph drawn on that background, if any, else from what is set.
                k = i
                while k <= last and row[k][0] == " " and row[k] != was[k]:
                    k += 1
                nxt = row[k][1] if k <= last and row[k] != was[k] else None
                if nxt and nxt[1] == want[1]:
                    want = nxt
                else:
                    want = (rend[0], want[1], rend[2], rend[3], False, rend[5], False, rend[7])
            parts["attribute"] += sgrcost(rend, want)
            rend = want
            if ch == " ":
                # A run of blanks to draw: written, or erased (ECH, in the background
                # set) and stepped over.
                j = i
                while j <= last and row[j] != was[j] and row[j][0] == " " and row[j][1][1] == want[1]:
                    j += 1
                k = j - i
                erase = len(f"\x1b[{k}X")
                if j <= last:
                    step = len(f"\x1b[{k}C")
                    if erase + step < k:
                        parts["erase"] += erase
                        parts["move"] += step
                        i = j
                        continue
                elif erase < k:
                    # The row's drawing ends here: the cursor stays at i.
                    parts["erase"] += erase
                    last = i - 1
                    break
                parts["glyph"] += k
                i = j
                continue
            parts["glyph"] += len(ch.encode("utf-8"))
            i += 1
        atrow, atcol = r, last + 1
    if final is not None:
        parts["move"] += movecost(atrow, atcol, final[0], final[1], cols)
    return sum(parts.values()), parts, rend


# The host's 256-colour choice for each PC colour (the nearest xterm colour outside the
# first 16), and the basic ANSI colour the same PC colour has: to price the same screen
# drawn with the 16 basic colour codes instead.
_pcrgb = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


def _xtermrgb(i):
    if i < 232:
        level = [0, 95, 135, 175, 215, 255]
        n = i - 16
        return level[n // 36] << 16 | level[n // 6 % 6] << 8 | level[n % 6]
    g = 8 + 10 * (i - 232)
    return g << 16 | g << 8 | g


def _nearest(rgb):
    def dist(i):
        h = _xtermrgb(i)
        return sum(((rgb >> k & 255) - (h >> k & 255)) ** 2 for k in (0, 8, 16))
    return min(range(16, 256), key=dist)


BASIC16 = {_nearest(rgb): (pc & 8) | (pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2 for pc, rgb in enumerate(_pcrgb)}


def basic16(cells):
    """The cells with the host's 256-colour numbers of PC colours put back to the basic
    16 ANSI colours."""
    def m(c):
        return BASIC16.get(c, c) if isinstance(c, int) else c
    return [[(ch, (m(r[0]), m(r[1])) + r[2:]) for ch, r in row] for row in cells]


# ---- The program on a pseudo-terminal --------------------------------------------------------

class Child:
    def __init__(self, argv, term, cwd=None, rows=25, cols=80, env=None):
        self.rows, self.cols = rows, cols
        self.screen = Screen(rows, cols)
        self.log = []   # (monotonic ns, bytes) of every read
        environ = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": term,
                   "LANG": "C.UTF-8", "HOME": os.environ.get("HOME", "/tmp")}
        # The sound settings pass through, so the figures can be taken with sound on.
        environ.update({k: v for k, v in os.environ.items() if k == "TESK_SOUND" or k.startswith("SDL_")})
        environ.update(env or {})
        pid, fd = pty.fork()
        if pid == 0:
            try:
                if cwd:
                    os.chdir(cwd)
                os.execvpe(argv[0], argv, environ)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        termios.tcsetwinsize(fd, (rows, cols))
        self.status = None
        self.rusage = None
        self.closed = False

    # -- reading
    def _read(self, timeout):
        """One read of whatever is there within timeout seconds; b'' if nothing came."""
        if self.closed:
            return b""
        r, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not r:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return b""
        self.log.append((time.monotonic_ns(), data))
        self.screen.feed(data)
        return data

    def settle(self, quiet=0.25, limit=10.0):
        """Reads until nothing has come for quiet seconds; returns what came."""
        out = bytearray()
        end = time.monotonic() + limit
        last = time.monotonic()
        while time.monotonic() < end and not self.closed:
            data = self._read(min(quiet, end - time.monotonic()))
            now = time.monotonic()
            if data:
                out += data
                last = now
            elif now - last >= quiet:
                break
        return bytes(out)

    def waitfor(self, predicate, limit=10.0, what="the screen"):
        """Reads until predicate(screen) holds; returns what came meanwhile."""
        out = bytearray()
        end = time.monotonic() + limit
        while not predicate(self.screen):
            if self.closed or time.monotonic() >= end:
                raise TimeoutError(f"waiting for {what}; the screen shows:\n{self.screen.alltext()}")
            out += self._read(0.05)
        return bytes(out)

    def waittext(self, s, limit=10.0):
        return self.waitfor(lambda sc: sc.has(s), limit, repr(s))

    def collect(self, seconds):
        """Reads for a fixed time; returns what came."""
        out = bytearray()
        end = time.monotonic() + seconds
        while time.monotonic() < end and not self.closed:
            out += self._read(end - time.monotonic())
        return bytes(out)

    # -- writing
    def send(self, data):
        os.write(self.fd, data)

    def press(self, data, quiet=0.25):
        """Sends a key and returns what the program writes in answer."""
        self.send(data)
        return self.settle(quiet)

    def echo(self, data, quiet=0.03, limit=2.0):
        """Sends a key; returns (microseconds from the write to the first byte of the
        answer, the answer). The answer is read until quiet."""
        # The wait for the answer spins rather than sleeps, so the time measured is the
        # program's, not this process's own wake-up.
        start = time.monotonic_ns()
        deadline = start + int(limit * 1e9)
        os.write(self.fd, data)
        while True:
            r, _, _ = select.select([self.fd], [], [], 0)
            first = time.monotonic_ns()
            if r:
                break
            if first > deadline:
                return None, b""
        answer = self._read(0) + self.settle(quiet)
        return (first - start) / 1000.0, answer

    # -- what the process costs
    def cpu_ns(self):
        """Processor time used so far, all threads, in nanoseconds."""
        total = 0
        try:
            for task in os.listdir(f"/proc/{self.pid}/task"):
                with open(f"/proc/{self.pid}/task/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
            return total
        except (OSError, ValueError):
            with open(f"/proc/{self.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) * 1_000_000_000 // os.sysconf("SC_CLK_TCK")

    def switches(self):
        """(voluntary, involuntary) context switches so far, all threads."""
        vol = invol = 0
        for task in os.listdir(f"/proc/{self.pid}/task"):
            with open(f"/proc/{self.pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        vol += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        invol += int(line.split()[1])
        return vol, invol

    def usage(self):
        """{thread: (processor ns, voluntary switches, involuntary switches)} so far. Kept by
        thread, so that a thread ending between two readings (the audio thread, closed
        after a second of quiet) takes only its own counts away, not the others'."""
        out = {}
        try:
            for task in os.listdir(f"/proc/{self.pid}/task"):
                try:
                    with open(f"/proc/{self.pid}/task/{task}/schedstat") as f:
                        ns = int(f.read().split()[0])
                    vol = invol = 0
                    with open(f"/proc/{self.pid}/task/{task}/status") as f:
                        for line in f:
                            if line.startswith("voluntary_ctxt_switches"):
                                vol = int(line.split()[1])
                            elif line.startswith("nonvoluntary_ctxt_switches"):
                                invol = int(line.split()[1])
                    out[task] = (ns, vol, invol)
                except (OSError, ValueError):
                    pass
        except OSError:
            pass
        if not out:
            out["all"] = (self.cpu_ns(), 0, 0)
        return out

    def measure(self, seconds, until=None, beside=()):
        """Reads for seconds, or until until(screen) holds, while measuring: returns a
        dict with the bytes written, the share of one core used, wakeups (voluntary
        context switches: each one a sleep that ended) per second and involuntary ones.
        beside: other children measured over the same time (they must write nothing),
        whose figures come under "beside"."""
        others = [(b, b.usage()) for b in beside]
        u0, t0 = self.usage(), time.monotonic_ns()
        if until is None:
            data = self.collect(seconds)
        else:
            data = bytearray()
            end = time.monotonic() + seconds
            while not until(self.screen) and time.monotonic() < end and not self.closed:
                data += self._read(0.01)
            data = bytes(data)
        u1, t1 = self.usage(), time.monotonic_ns()

        def figures(a, b):
            # Threads alive at the end, from where they were at the start (or from nothing,
            # if they started since); a thread that ended in between is not counted.
            d = [sum(b[t][i] - a.get(t, (0, 0, 0))[i] for t in b) for i in range(3)]
            wall = (t1 - t0) / 1e9
            return {"seconds": wall, "cpu": d[0] / (t1 - t0), "cpu_ms": d[0] / 1e6,
                    "wakeups": d[1] / wall, "involuntary": d[2]}

        out = figures(u0, u1)
        out.update(bytes=len(data), data=data, beside=[figures(a, b.usage()) for b, a in others])
        return out

    # -- ending
    def wait(self, limit=15.0):
        """Waits for the program to end, reading what it writes; returns the status."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid:
                self.status, self.rusage = status, usage
                self.settle(0.05, 0.5)
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
            self._read(0.05)
        raise TimeoutError("the program did not end")

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGTERM)
                self.wait(5)
            except (ProcessLookupError, TimeoutError, ChildProcessError):
                try:
                    os.kill(self.pid, signal.SIGKILL)
                    os.waitpid(self.pid, 0)
                except (ProcessLookupError, ChildProcessError):
                    pass
