#!/usr/bin/env python3
"""Random records typed into the sample form on the headless screen, then exported,
imported into a new database and exported again: the two exports are the same byte
for byte, and each holds every record typed.

usage: roundtrip.py CARDFILE-SCRIPT SOURCE-DIR [SEED]"""
import os
import random
import subprocess
import sys
import tempfile

cf, src = sys.argv[1], sys.argv[2]
seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1988
rnd = random.Random(seed)
form = os.path.join(src, "demos/cardfile/contacts.form")
states = ["IA", "ny", "Ca", "dc", "WY", "PR"]
letters = [0x82, 0x81, 0xA4, 0x87, 0x94, 0xE1, 0x8E]  # é ü ñ ç ö ß Ä


def text(width, upper=False):
    """Printable ASCII and a few of the PC's letters, any length up to the width."""
    n = rnd.choice([0, 1, width, rnd.randint(1, width)])
    out = bytearray()
    for _ in range(n):
        if rnd.random() < 0.1:
            out.append(rnd.choice(letters))
        else:
            out.append(rnd.randint(0x20, 0x7E))
    return bytes(out)


def amount():
    edge = ["21474836.47", "-21474836.48", "0", "-0.01", "0.5", "1,234.5", "$12"]
    if rnd.random() < 0.3:
        return rnd.choice(edge)
    return "%s%d.%02d" % (rnd.choice(["", "-"]), rnd.randint(0, 99999), rnd.randint(0, 99))


def cents(typed):
    whole, _, part = typed.replace(",", "").replace("$", "").partition(".")
    value = abs(int(whole or "0")) * 100 + int((part + "00")[:2])
    return -value if typed.startswith("-") else value


def date():
    if rnd.random() < 0.3:
        return rnd.choice(["05011930", "02292000", "12311899", "01010001", "02281900", "09301988"])
    y, m = rnd.randint(1000, 9999), rnd.randint(1, 12)
    return "%02d%02d%04d" % (m, rnd.randint(1, 28), y)


def phone():
    digits = "".join(rnd.choice("0123456789") for _ in range(rnd.randint(0, 10)))
    if len(digits) == 10 and rnd.random() < 0.3:
        digits = digits[:6] + rnd.choice(["WXYZ", "ab12"])
    return digits


def record():
    """The keys of one new record, from F5 to the save."""
    k = [b"key F5", b"wait 1"]

    def field(typed):
        if typed:
            k.append(b"type " + typed)
        k.append(b"key Tab")

    for width in (30, 30, 30, 30, 30, 30):  # surname ... city
        field(text(width))
    field(rnd.choice(states).encode() if rnd.random() < 0.8 else b"")
    field("".join(rnd.choice("0123456789 -") for _ in range(rnd.randint(0, 10))).encode())
    field(phone().encode())
    field(phone().encode())
    # Page 2: the amounts start at 10.00 and 0.00; kept, blanked or typed over, and
    # never so far apart that the balance cannot be held (that save is refused).
    typed = []
    for start in (1000, 0):
        choice = rnd.random()
        if choice < 0.2:
            typed.append((b"key F9", 0))
        elif choice < 0.8:
            a = amount()
            typed.append((b"type " + a.encode(), cents(a)))
        else:
            typed.append((None, start))
    if not -2**31 <= typed[0][1] - typed[1][1] < 2**31:
        typed[1] = (b"type 0", 0)
    for keys, _ in typed:
        if keys:
            k.append(keys)
        k.append(b"key Tab")
    field(rnd.choice([b"", b"Y", b"n", b" "]))
    field(date().encode() if rnd.random() < 0.8 else b"")
    field(text(20, upper=True))
    note = text(80)
    if note:
        k.append(b"type " + note)
    k += [b"key Esc", b"wait 1", b"key Down Enter", b"wait 5"]
    return k


def main():
    count = 40
    with tempfile.TemporaryDirectory() as work:
        work = os.environ.get("KEEP", work)
        script = [b"at 1"]
        for _ in range(count):
            script += record()
        script += [b"key Esc"]
        with open(os.path.join(work, "script"), "wb") as f:
            f.write(b"\n".join(script) + b"\n")
        a, b = os.path.join(work, "a.db"), os.path.join(work, "b.db")
        run = lambda *args: subprocess.run([cf, *args], capture_output=True)
        r = run("--db", a, form, os.path.join(work, "script"), os.path.join(work, "transcript"))
        with open(os.path.join(work, "transcript"), "rb") as f:
            transcript = f.read()
        failures = []
        if r.returncode != 0 or b"\nexit 0 " not in transcript:
            failures.append("the screen run did not end well: %r" % transcript[-400:])
        if b"Not saved" in transcript:
            failures.append("a save was refused")
        one, two = os.path.join(work, "one.csv"), os.path.join(work, "two.csv")
        for args in (("--db", a, "--export", one, form), ("--db", b, "--import", one, form),
                     ("--db", b, "--export", two, form)):
            r = run(*args)
            if r.returncode != 0:
                failures.append("%s: %s" % (args[2], r.stderr.decode(errors="replace")))
        if not failures:
            first, second = open(one, "rb").read(), open(two, "rb").read()
            rows = first.count(b"\r\n") - 1
            if rows != count:
                failures.append("%d records typed, %d exported" % (count, rows))
            if first != second:
                for x, y in zip(first.split(b"\r\n"), second.split(b"\r\n")):
                    if x != y:
                        failures.append("exported %r, then %r" % (x, y))
                        break
        if failures:
            print("FAIL (seed %d): %s" % (seed, "; ".join(failures)))
            sys.exit(1)
        print("cardfile round trip: %d records, seed %d, the same both ways" % (count, seed))


main()
