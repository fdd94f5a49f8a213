#!/usr/bin/env python3
"""What the terminal host writes and costs, measured on a pseudo-terminal of 80 x 25,
beside the same measurements of dialog and whiptail in the same run.

    ptybench.py --demos BUILD/demos [--floor FLOOR] [--term xterm-256color ...]
                [--idle 10] [--quiet 60] [--keys 300] [--json FILE] [--keep DIR] [--no-peers]

Standard library only. Prints one table per TERM: each measurement, its goal, our
figure (with the lower bound where one applies), the machine's floor and the peers'.
See bench/README.md for what each figure means.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import sys
import time

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptyharness import Child, breakdown, key  # noqa: E402

WORD = "Lindqvist"
RECORDMENU = ["Edit this record", "Skip this record", "Delete this record", "Stop searching"]
QUIETAFTER = 10   # seconds with no key and nothing drawn after which the host may stretch its waits


def percentile(values, p):
    s = sorted(values)
    if not s:
        return float("nan")
    k = (len(s) - 1) * p / 100.0
    lo, hi = int(k), min(int(k) + 1, len(s) - 1)
    return s[lo] + (s[hi] - s[lo]) * (k - lo)


def latencies(child, keys, reset, n=None, beside=None):
    """Sends keys[i % len(keys)] then reset, n times; returns the microseconds from each
    key to the first byte of its echo. beside: a second child that gets the same keys,
    each right after the first child's, so both are timed under the same conditions;
    its times come second."""
    out, other = [], []
    for i in range(args.keys if n is None else n):
        k = keys[i % len(keys)]
        us, answer = child.echo(k)
        if us is not None and answer:
            out.append(us)
        if reset:
            child.echo(reset)
        if beside:
            us, answer = beside.echo(k)
            if us is not None and answer:
                other.append(us)
    return (out, other) if beside else out


def latencysummary(values):
    return {"n": len(values), "median_ms": statistics.median(values) / 1000 if values else None,
            "p99_ms": percentile(values, 99) / 1000 if values else None,
            "max_ms": max(values) / 1000 if values else None}


def changes(child, keys, quiet=0.25):
    """Sends keys one at a time; returns, for each, what the program wrote in answer and
    the lower bound of the change it made on the screen. The bound of each change after
    the first starts with the rendition the previous bound left set, as a renderer that
    keeps the terminal's rendition between updates would."""
    out, pen, pen16 = [], None, None
    for k in keys:
        since = child.screen.state()
        answer = child.press(k, quiet)
        bound, _, pen = child.screen.bound(since, pen)
        bound16, _, pen16 = child.screen.bound(since, pen16, colours16=True)
        out.append((answer, bound, bound16))
    return out


def typing(child, word):
    """Types a word one character at a time; returns the bytes each one cost and the
    bound of each."""
    got = changes(child, [ch.encode() for ch in word], 0.15)
    return [len(a) for a, _, _ in got], [b for _, b, _ in got]


def keep(name, data):
    if args.keep:
        with open(os.path.join(args.keep, name), "wb") as f:
            f.write(data)


def repaint(child, label):
    """A full repaint: the host is told the window changed (SIGWINCH at the same size),
    which makes it clear and redraw everything. Returns its bytes against the bound."""
    before = child.screen.snapshot()
    os.kill(child.pid, signal.SIGWINCH)
    data = child.settle(0.3)
    same = child.screen.snapshot() == before
    bound, parts, _ = child.screen.bound()
    bound16 = child.screen.bound(colours16=True)[0]
    keep(f"{label}.bytes", data)
    return {"bytes": len(data), "bound": bound, "ratio": len(data) / bound, "same": same,
            "breakdown": breakdown(data), "boundparts": parts, "bound16": bound16}


# ---- formdemo ------------------------------------------------------------------------------

def formdemo(term, fl):
    """fl: the floor programs, run beside formdemo, and where their figures go."""
    r = {}
    down, up = key(term, "down", False), key(term, "up", False)
    c = Child([os.path.join(args.demos, "formdemo")], term, cwd=args.demos)
    try:
        data = c.waittext("Stop searching") + c.settle()
        r["start"] = len(data)
        keep(f"formdemo-{term}-start.bytes", data)

        # Left at the record menu: the first seconds at one wakeup a tick, then the host
        # may stretch its waits.
        if args.quiet > QUIETAFTER:
            first = c.measure(QUIETAFTER)
            rest = c.measure(args.quiet - QUIETAFTER)
            r["quiet"] = {k: {f: v for f, v in m.items() if f not in ("data", "beside")}
                          for k, m in (("first", first), ("rest", rest))}

        # The record menu: the highlight down to the last item and back.
        moves = changes(c, (down, down, down, up, up, up))
        r["menumove"] = [len(m) for m, _, _ in moves]
        r["menumove_bound"] = [b for _, b, _ in moves]
        r["menumove_bound16"] = [b for _, _, b in moves]
        r["menumove_breakdown"] = breakdown(moves[0][0])
        keep(f"formdemo-{term}-menumove.bytes", moves[0][0])

        # Edit the record; the key click off.
        c.press(key(term, "enter"))
        c.waittext("F10 help")
        c.press(key(term, "f4", False))

        r["typing"], r["typing_bound"] = typing(c, WORD)
        if not c.screen.has(WORD):
            raise RuntimeError("the typed word is not on the screen:\n" + c.screen.alltext())
        c.send(key(term, "home", False))
        c.settle()

        # Waiting for a key in the field editor (the blanker runs as the idle hook).
        idle = c.measure(args.idle, beside=[fl["tick"]] if fl else [])
        r["idle"] = {k: v for k, v in idle.items() if k not in ("data", "beside")}
        if fl:
            fl["idle"] = idle["beside"][0]

        if fl:
            ours, floors = latencies(c, [b"a", b"b"], key(term, "left", False), beside=fl["echo"])
            fl["latency"] = latencysummary(floors)
        else:
            ours = latencies(c, [b"a", b"b"], key(term, "left", False))
        r["latency"] = latencysummary(ours)
        c.press(key(term, "f4", False))   # the click on
        r["latency_click"] = latencysummary(latencies(c, [b"a", b"b"], key(term, "left", False), min(args.keys, 100)))
        c.press(key(term, "f4", False))

        # A timed pop-up: F1 in a field without a validator, up to 4 seconds.
        c.send(key(term, "f1", False))
        c.waittext("Could be anything!")
        pop = c.measure(6, until=lambda s: not s.has("Could be anything!"))
        r["popup"] = {k: v for k, v in pop.items() if k not in ("data", "beside")}
        c.settle()   # the rest of the screen's restoring

        # The help box: up to 20 seconds, past the quiet after which waits may stretch.
        if args.quiet > QUIETAFTER:
            c.send(key(term, "f10", False))
            c.waittext("F10 displays this box")
            helpbox = c.measure(25, until=lambda s: not s.has("F10 displays this box"))
            r["helpbox"] = {k: v for k, v in helpbox.items() if k not in ("data", "beside")}
            c.settle()

        r["repaint1"] = repaint(c, f"formdemo-{term}-repaint1")
        [(flip, r["pageflip_bound"], _)] = changes(c, [key(term, "pgdn", False)], 0.3)
        c.waittext("Page 2 of 2")
        r["pageflip"] = len(flip)
        r["repaint2"] = repaint(c, f"formdemo-{term}-repaint2")

        # Out: the end-of-form menu's Quit, the record menu's Stop searching, then the
        # closing menu's Exit program.
        c.press(key(term, "esc"), 0.3)
        c.waittext("Continue editing")
        for k in (down, down, key(term, "enter")):
            c.press(k)
        c.waittext("Stop searching")
        c.settle()
        for k in (down, down, down, key(term, "enter")):
            c.press(k)
        c.waittext("What, just like that?!")
        c.waittext("Exit program", 8)
        c.settle()
        [(move, r["closingmove_bound"], r["closingmove_bound16"])] = changes(c, [down])
        r["closingmove"] = len(move)
        c.send(key(term, "enter"))
        status = c.wait()
        total = c.rusage.ru_utime + c.rusage.ru_stime
        r["exit"] = status
        r["run_cpu_s"] = total
        if "*** Balance: $" not in c.screen.alltext() and status == 0:
            r["note"] = "the balance line was not seen"
    finally:
        c.kill()
    return r


# ---- windemo -------------------------------------------------------------------------------

def windemo(term):
    start = time.monotonic()
    c = Child([os.path.join(args.demos, "windemo")], term, cwd=args.demos)
    try:
        status = c.wait(30)
        wall = time.monotonic() - start
        u = c.rusage
        # Bursts of output split by quiet spells: the steps of the demonstration.
        bursts, last = [], None
        for t, data in c.log:
            if last is None or t - last > 300_000_000:
                bursts.append(0)
            bursts[-1] += len(data)
            last = t
        return {"exit": status, "seconds": wall, "cpu": (u.ru_utime + u.ru_stime) / wall,
                "wakeups": u.ru_nvcsw / wall, "involuntary": u.ru_nivcsw, "bursts": bursts,
                "bytes": sum(len(d) for _, d in c.log)}
    finally:
        c.kill()


# ---- the peers -----------------------------------------------------------------------------

def peermenu(prog, term):
    argv = [prog, "--menu", "Record", "12", "40", "4"]
    for i, item in enumerate(RECORDMENU):
        argv += [str(i + 1), item]
    down, up = key(term, "down"), key(term, "up")
    c = Child(argv, term)
    try:
        c.waittext("Stop searching")
        c.settle(0.5)
        idle = c.measure(args.idle)
        del idle["beside"]
        moves = changes(c, (down, down, down, up, up, up))
        keep(f"{prog}-{term}-menumove.bytes", moves[0][0])
        c.send(key(term, "enter"))
        c.wait()
        return {"idle": {k: v for k, v in idle.items() if k != "data"},
                "menumove": [len(m) for m, _, _ in moves], "menumove_bound": [b for _, b, _ in moves],
                "menumove_breakdown": breakdown(moves[0][0])}
    finally:
        c.kill()


def peerinput(prog, term):
    c = Child([prog, "--inputbox", "Surname", "8", "40"], term)
    try:
        c.waittext("Surname")
        c.settle(0.5)
        typed, typedbound = typing(c, WORD)
        if not c.screen.has(WORD):
            raise RuntimeError(f"{prog}: the typed word is not on the screen:\n" + c.screen.alltext())
        lat = latencysummary(latencies(c, [b"a", b"b"], key(term, "backspace")))
        c.send(key(term, "enter"))
        c.wait()
        return {"typing": typed, "typing_bound": typedbound, "latency": lat}
    finally:
        c.kill()


def startup(argv, term, ready, cwd=None, n=10):
    """Start-up to the first byte written and the peak memory (resident, KiB) of a program:
    the medians of n starts, each waited for until ready shows, then ended by SIGTERM.
    The peak is the program's own (VmHWM, which its exec began afresh), not the forked
    harness's that the wait's usage would count."""
    firsts, peaks = [], []
    for _ in range(n):
        t0 = time.monotonic_ns()
        c = Child(argv, term, cwd=cwd)
        try:
            c.waittext(ready)
            firsts.append((c.log[0][0] - t0) / 1e6)
            c.settle(0.2)
            with open(f"/proc/{c.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peaks.append(int(line.split()[1]))
        finally:
            c.kill()
    return {"first_ms": statistics.median(firsts), "first_min_ms": min(firsts),
            "peak_kib": statistics.median(peaks) if peaks else None}


def peerstartup(prog, term):
    argv = [prog, "--menu", "Record", "12", "40", "4"]
    for i, item in enumerate(RECORDMENU):
        argv += [str(i + 1), item]
    return startup(argv, term, "Stop searching")


# ---- the machine's floor ----------------------------------------------------------------------

def floorstart(term):
    """The floor programs on ptys of their own: formdemo's waiting and its keystrokes
    are measured beside them, over the same time."""
    fl = {}
    for mode in ("tick", "echo"):
        c = Child([args.floor, mode], term)
        c.waittext("ready")
        c.settle(0.2)
        fl[mode] = c
    return fl


def floorstop(fl):
    for mode in ("tick", "echo"):
        fl.pop(mode).kill()
    return fl


# ---- the report ----------------------------------------------------------------------------

def fmt(v, form):
    return "n/a" if v is None else format(v, form)


def typingtext(t, bound=None):
    if not t:
        return "n/a"
    rest = t[1:]
    text = f"{t[0]} / {max(rest) if rest else 0}"
    if bound:
        text += f" (bound {bound[0]} / {max(bound[1:]) if bound[1:] else 0})"
    return text


def movetext(m):
    text = f"{max(m['menumove'])} (bound {max(m['menumove_bound'])}"
    if "menumove_bound16" in m and m["menumove_bound16"] != m["menumove_bound"]:
        text += f"; {max(m['menumove_bound16'])} in the 16 basic colours"
    return text + ")"


def rows(term, ours, win, peers, fl):
    """(measurement, goal, ours, the machine's floor, dialog, whiptail) rows."""
    d, w = peers.get("dialog", {}), peers.get("whiptail", {})

    def peer(p, f):
        try:
            return f(p)
        except (KeyError, TypeError, IndexError, ValueError):
            return "n/a"

    def both(f):
        return peer(d, f), peer(w, f)

    def fl_(f):
        return peer(fl, f) if fl else "-"

    idle = ours["idle"]
    out = [("bytes written while nothing changes (%.0f s waiting for a key: %d polls, each a frame)"
            % (idle["seconds"], round(idle["wakeups"] * idle["seconds"])), "0",
            str(idle["bytes"]), "-", *both(lambda p: str(p["menu"]["idle"]["bytes"])))]
    out.append((f"bytes typing \"{WORD}\" into a field: first character / most for a further one",
                "<= 24 / <= 2", typingtext(ours["typing"], ours["typing_bound"]), "-",
                *both(lambda p: typingtext(p["input"]["typing"], p["input"]["typing_bound"]))))
    out.append(("bytes for one move of the menu highlight (most of 6 moves)", "<= 70",
                movetext(ours), "-", *both(lambda p: movetext(p["menu"]))))
    for label, rp in (("page 1", ours["repaint1"]), ("page 2", ours["repaint2"])):
        out.append((f"full repaint of formdemo's {label}: bytes / lower bound", "<= 1.15 x",
                     f"{rp['bytes']} / {rp['bound']} = {rp['ratio']:.2f} x" + ("" if rp["same"] else " (screen differs!)")
                     + (f" (bound {rp['bound16']} in the 16 basic colours)" if rp["bound16"] != rp["bound"] else ""),
                     "-", "-", "-"))
    out.append((f"processor time waiting for a key ({idle['seconds']:.0f} s)", "<= 0.1 %",
                f"{100 * idle['cpu']:.3f} %", fl_(lambda p: f"{100 * p['idle']['cpu']:.3f} %"), *both(lambda p: f"{100 * p['menu']['idle']['cpu']:.3f} %")))
    out.append(("wakeups per second waiting for a key", "<= 20", f"{idle['wakeups']:.1f}",
                fl_(lambda p: f"{p['idle']['wakeups']:.1f}"),
                *both(lambda p: f"{p['menu']['idle']['wakeups']:.1f}")))
    if "quiet" in ours:
        q = ours["quiet"]
        out.append((f"wakeups per second left at the record menu: the first {q['first']['seconds']:.0f} s / "
                    f"the {q['rest']['seconds']:.0f} s after", "- / <= 2",
                    f"{q['first']['wakeups']:.1f} / {q['rest']['wakeups']:.1f}", "-", "-", "-"))
        out.append((f"processor time left at the record menu, the {q['rest']['seconds']:.0f} s after the first "
                    f"{q['first']['seconds']:.0f}", "<= 0.02 %",
                    f"{100 * q['rest']['cpu']:.4f} % ({q['first']['cpu'] * 100:.3f} % in the first)", "-", "-", "-"))
    if "helpbox" in ours:
        out.append(("the help box's 20 s (F10): shown for", "20 s and at most a tick", f"{ours['helpbox']['seconds']:.3f} s",
                    "-", "-", "-"))
    pop = ours["popup"]
    out.append((f"processor time during a timed pop-up ({pop['seconds']:.1f} s)", "<= 1 %",
                f"{100 * pop['cpu']:.3f} % ({pop['wakeups']:.1f} wakeups/s)", "-", "-", "-"))
    out.append((f"processor time during windemo's run ({win['seconds']:.1f} s)", "<= 1 %",
                f"{100 * win['cpu']:.3f} % ({win['wakeups']:.1f} wakeups/s)", "-", "-", "-"))

    def latext(l):
        return f"{fmt(l['median_ms'], '.3f')} / {fmt(l['p99_ms'], '.3f')} ms (n={l['n']})"

    out.append(("keystroke to echo: median / p99", "<= 0.5 / < 2 ms", latext(ours["latency"]),
                fl_(lambda p: latext(p["latency"])),
                *both(lambda p: latext(p["input"]["latency"]))))
    out.append(("  the same with the key click on", "-", latext(ours["latency_click"]), "-", "-", "-"))
    st = ours["startup"]

    out.append(("start-up to the first byte: median (least) of 10", "<= 1.5 x dialog's",
                f"{st['first_ms']:.1f} ms ({st['first_min_ms']:.1f})", "-",
                *both(lambda p: f"{p['startup']['first_ms']:.1f} ms ({p['startup']['first_min_ms']:.1f}); "
                      f"formdemo {st['first_ms'] / p['startup']['first_ms']:.2f} x")))
    out.append(("peak memory (resident), median of 10", "<= 2 x dialog's", f"{st['peak_kib'] / 1024:.1f} MB", "-",
                *both(lambda p: f"{p['startup']['peak_kib'] / 1024:.1f} MB; "
                      f"formdemo {st['peak_kib'] / p['startup']['peak_kib']:.2f} x")))
    out.append(("bytes of formdemo's first screen", "-", str(ours["start"]), "-", "-", "-"))
    out.append(("bytes of a page flip (page 1 to 2)", "-", f"{ours['pageflip']} (bound {ours['pageflip_bound']})", "-", "-", "-"))
    out.append(("bytes of a move in the closing menu", "-", f"{ours['closingmove']} (bound {ours['closingmove_bound']}"
                + (f"; {ours['closingmove_bound16']} in the 16 basic colours" if ours["closingmove_bound16"] != ours["closingmove_bound"] else "")
                + ")", "-", "-", "-"))
    return out


def table(rowlist):
    head = ("measurement", "goal", "formdemo / windemo", "floor", "dialog", "whiptail")
    lines = ["| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
    for r in rowlist:
        lines.append("| " + " | ".join(r) + " |")
    return "\n".join(lines)


def main():
    global args
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--demos", required=True, help="the build's demos directory (formdemo, windemo, DRV1.S, DRV2.S)")
    p.add_argument("--term", action="append", help="TERM to run under (repeatable; default xterm-256color and xterm)")
    p.add_argument("--idle", type=float, default=10, help="seconds of waiting measured (default 10)")
    p.add_argument("--quiet", type=float, default=60,
                   help="seconds left at the record menu, and the help box timed (default 60; 0 leaves both out)")
    p.add_argument("--keys", type=int, default=300, help="keystrokes timed for the latency (default 300)")
    p.add_argument("--json", help="also write every figure to this file")
    p.add_argument("--keep", help="keep the bytes of some measurements in this directory")
    p.add_argument("--no-peers", action="store_true", help="leave dialog and whiptail out")
    p.add_argument("--floor", help="the floor program (bench/pty/floor.cpp, built): measures the machine's own floor")
    args = p.parse_args()
    args.demos = os.path.abspath(args.demos)
    terms = args.term or ["xterm-256color", "xterm"]
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    results = {}
    for term in terms:
        print(f"== TERM={term}", flush=True)
        fl = floorstart(term) if args.floor else None
        try:
            ours = formdemo(term, fl)
        finally:
            if fl:
                floorstop(fl)
        ours["startup"] = startup([os.path.join(args.demos, "formdemo")], term, "Edit this record", cwd=args.demos)
        win = windemo(term)
        peers = {}
        if not args.no_peers:
            for prog in ("dialog", "whiptail"):
                if shutil.which(prog):
                    peers[prog] = {"menu": peermenu(prog, term), "input": peerinput(prog, term),
                                   "startup": peerstartup(prog, term)}
                else:
                    print(f"({prog} is not installed: tools/deps.sh installs it)")
        results[term] = {"formdemo": ours, "windemo": win, "peers": peers, "floor": fl}
        print(table(rows(term, ours, win, peers, fl)))
        print(f"repaint of page 1, bytes by class: {ours['repaint1']['breakdown']}; bound: {ours['repaint1']['boundparts']}")
        print(f"a menu move, bytes by class: {ours['menumove_breakdown']}")
        print(f"windemo: exit {win['exit']}, {win['bytes']} bytes in bursts {win['bursts']}")
        print(f"formdemo: exit {ours['exit']}, {ours['run_cpu_s']:.3f} s of processor time in all", flush=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1, default=str)


if __name__ == "__main__":
    main()
