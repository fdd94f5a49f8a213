#!/usr/bin/env python3
"""A key storm over cardfile's samples: random keys, clicks and wheel turns, weighted
toward the keys a clerk uses, on the headless screen over contacts, orders (with its
companies), and europe in code pages 852 and 866, on SQLite or PostgreSQL. Some runs
first point the orders' lookup elsewhere among the samples: at another field, at its
own form, or at a companies form that looks back at it.

After each run: the program ended by itself (status 0; 1 with a message for a form it
refuses), with no sanitizer report; on every screen dumped (one after each event) the
bottom row is a key line and the list of matches, when it shows lines, has its bar on
one of them; the database passes --check-db (SQLite), and its export imports into a new
database and exports again byte for byte the same.

usage: cardfile_storm.py CARDFILE-SCRIPT SOURCE-DIR [--runs N] [--events N] [--seed S]
                         [--seconds T] [--engine sqlite|postgresql] [--keep DIR]
                         [--only SAMPLE] [--plain]
A failure names its run and seed and keeps its script, transcript and database in
--keep's folder (a fresh one in /tmp otherwise); --runs and --seed run it again.
PostgreSQL needs tests/pg/withpg.sh's TESK_PG. Prints the runs, events and their rate."""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

ap = argparse.ArgumentParser()
ap.add_argument("cf", type=os.path.abspath)
ap.add_argument("src")
ap.add_argument("--runs", type=int, default=24)
ap.add_argument("--events", type=int, default=120)
ap.add_argument("--seed", type=int, default=1)
ap.add_argument("--seconds", type=float, default=0, help="run until this much time has gone (a soak)")
ap.add_argument("--engine", default="sqlite", choices=["sqlite", "postgresql"])
ap.add_argument("--keep", default="")
ap.add_argument("--only", default="", help="one sample: contacts, orders, europe852, europe866")
ap.add_argument("--plain", action="store_true", help="the orders' lookup always as it is")
args = ap.parse_args()

samples_dir = os.path.join(args.src, "demos/cardfile")
work = args.keep or tempfile.mkdtemp(prefix="cardfile-storm.")
os.makedirs(work, exist_ok=True)
for name in os.listdir(samples_dir):
    shutil.copy(os.path.join(samples_dir, name), work)
pg = os.environ.get("TESK_PG", "")
if args.engine == "postgresql" and not pg:
    sys.exit("cardfile_storm: no server: run under tests/pg/withpg.sh")


def cardfile(*argv, env=None, check=True):
    r = subprocess.run([args.cf, *argv], cwd=work, env=env, capture_output=True, timeout=300)
    if check and r.returncode != 0:
        raise Failure("%s exited %d: %s" % (" ".join(argv), r.returncode, r.stderr.decode(errors="replace")))
    return r


class Failure(Exception):
    pass


# The europe sample in each page, as codepages.sh makes it.
europe = open(os.path.join(work, "europe.form"), encoding="utf-8").read()
for page in (852, 866):
    with open(os.path.join(work, "europe%d.form" % page), "w", encoding="utf-8") as f:
        f.write(re.sub(r"^(title .*)$", r"\1\ncodepage %d" % page, europe, count=1, flags=re.M))
# The companies the orders look up, where the orders are (on the server, or beside the
# form), and beside the form for the export's import into SQLite.
cardfile("--import", "companies.csv", "companies.form")
if args.engine == "postgresql":
    cardfile("--db", pg, "--import", "companies.csv", "companies.form")
orders_csv = "customer,company,colour,quantity,amount,due,notes\r\n" + "".join(
    "%s,%s,%s,%d,%d.50,2026-0%d-1%d,%s\r\n" % row
    for row in [
        ("Ada Lovelace", "Acme Corp", "Red", 3, 12, 1, 2, "first"),
        ("Alan Turing", "Apex Ltd", "Blue", 500, 9999, 2, 3, '"two\nlines"'),
        ("Grace Hopper", "Acme Corp", "Green", 1, 1, 3, 4, ""),
        ("Adele Goldberg", "Apex Ltd", "Black", 42, 7, 4, 5, "x"),
        ("Barbara Liskov", "Acme Corp", "Red", 7, 100, 5, 6, ""),
    ]
)
with open(os.path.join(work, "orders.csv"), "w", encoding="utf-8", newline="") as f:
    f.write(orders_csv)


def rows_of(csvname):
    text = open(os.path.join(work, csvname), encoding="utf-8", newline="").read()
    head, _, rest = text.partition("\n")
    rows = re.findall(r'(?:[^"\n]|"[^"]*")*\n', rest)  # a quoted field may hold line breaks
    return head + "\n", rows


SAMPLES = {
    "contacts": dict(form="contacts.form", csv="contacts.csv", page=437, table="contacts", keep=False, wide=[17]),
    "orders": dict(form="orders.form", csv="orders.csv", page=437, table="orders", keep=False),
    "europe852": dict(form="europe852.form", csv="europe.csv", page=852, table="europe", keep=True),
    "europe866": dict(form="europe866.form", csv="europe.csv", page=866, table="europe", keep=True),
}

# The orders' lookup pointed elsewhere: another searched field, its own form, a form
# that looks back at it. None: as it is.
companies = open(os.path.join(work, "companies.form"), encoding="utf-8").read()
orders = open(os.path.join(work, "orders.form"), encoding="utf-8").read()
with open(os.path.join(work, "companiesback.form"), "w", encoding="utf-8") as f:
    f.write(companies + 'field ordered at 17 5 width 30 kind lookup in "ordersback.form" customer\n')
LOOKUPS = [None, None, None, ("orders", "companies.form", "city"), ("self", None, "customer"), ("back", None, None)]


def lookupform(rnd):
    """The form for an orders run, and whether it is refused."""
    choice = rnd.choice(LOOKUPS)
    if choice is None or args.plain:
        return "orders.form", False
    kind, target, field = choice
    name = {"orders": "ordersother.form", "self": "ordersself.form", "back": "ordersback.form"}[kind]
    target = target or (name if kind == "self" else "companiesback.form")
    field = field or "name"
    text = orders.replace('in "companies.form" name', 'in "%s" %s' % (target, field))
    with open(os.path.join(work, name), "w", encoding="utf-8") as f:
        f.write(text)
    return name, kind != "orders"


def dbargs(sample):
    return ["--db", pg if args.engine == "postgresql" else os.path.join(work, sample + ".db")]


def fresh(sample, setup, rnd):
    """The sample's database with a few of its records, or none: small lists find the edges."""
    if args.engine == "postgresql":
        subprocess.run(["psql", "-XqAt", "-c", "DROP TABLE IF EXISTS %s" % setup["table"]], check=True,
                       capture_output=True)
    else:
        for ext in ("", "-wal", "-shm"):
            if os.path.exists(os.path.join(work, sample + ".db" + ext)):
                os.remove(os.path.join(work, sample + ".db" + ext))
    head, rows = rows_of(setup["csv"])
    n = rnd.choice([0, 1, 1, 2, 3, len(rows)]) if setup.get("seeded", True) else 0
    with open(os.path.join(work, "seed.csv"), "w", encoding="utf-8", newline="") as f:
        f.write(head + "".join(rnd.sample(rows, min(n, len(rows)))))
    keep = ["--keep-unshown"] if setup["keep"] else []
    cardfile(*dbargs(sample), *keep, "--import", "seed.csv", setup["form"], env=envof(setup))
    if args.engine == "sqlite":  # the run again, from the same records: --db seed.db
        shutil.copy(os.path.join(work, sample + ".db"), os.path.join(work, "seed.db"))


def envof(setup):
    env = dict(os.environ)
    env["TESK_CODEPAGE"] = str(setup["page"])
    return env


# Keys by weight: a clerk's keys most, the rest now and then.
KEYS = [
    ("letter", 30), ("Tab", 8), ("Enter", 10), ("Esc", 7), ("F1", 3), ("F5", 3), ("F6", 3), ("PgDn", 3),
    ("End", 3), ("Del", 3), ("digit", 5), ("Space", 2), ("Down", 3), ("Up", 2), ("Home", 1), ("PgUp", 1),
    ("Backspace", 2), ("BackTab", 1), ("Right", 2), ("Left", 1), ("F3", 1), ("F10", 1), ("F2", 1), ("Ins", 1),
    ("high", 2), ("click", 4), ("wheel", 3),
]
TOTAL = sum(w for _, w in KEYS)


def event(rnd, page):
    pick = rnd.randrange(TOTAL)
    for name, weight in KEYS:
        if pick < weight:
            break
        pick -= weight
    if name == "letter":
        # The first letters of menu items and answers come more often.
        return "type " + rnd.choice("abcdefghijklmnopqrstuvwxyzYNDESQAG" + "ydes")
    if name == "digit":
        return "type " + rnd.choice("0123456789-")
    if name == "high":
        # A letter of the screen's code page beyond ASCII, as its keyboard types it.
        # The script's type takes them as bytes: the file is written in Latin-1.
        ranges = {437: (0x80, 0xA5), 852: (0x80, 0xFD), 866: (0x80, 0xAF)}[page]
        return "type " + chr(rnd.randint(*ranges))
    if name == "click":
        return "click %d %d" % (rnd.randrange(80), rnd.randrange(25))
    if name == "wheel":
        return "wheel %s %d %d" % (rnd.choice(["up", "down"]), rnd.randrange(80), rnd.randrange(25))
    return "key " + name


def script(rnd, setup, n):
    lines = ["timeout 30"]
    for _ in range(n):
        lines.append(event(rnd, setup["page"]))
        if rnd.random() < 0.03:
            lines.append("wait %d" % rnd.choice([1, 5, 25]))  # message boxes and the help box run out
        lines.append("dump")
    return "\n".join(lines) + "\n"


SANITIZER = re.compile(rb"runtime error:|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer")
# The screens' key lines, the menus' and the pick list's.
KEYLINE = re.compile(r"^ (Enter |Esc |\u2191\u2193 |The record menu: )")


def dumps(transcript):
    """Each dumped screen as its rows of text and of attributes."""
    lines = transcript.split("\n")
    out = []
    for i, line in enumerate(lines):
        if line.startswith("dump at "):  # not "dump end", after the program is gone
            head = lines[i + 1]
            rows = int(re.search(r", (\d+)x80,", head).group(1))
            text = lines[i + 2:i + 2 + rows]
            attrs = lines[i + 2 + rows:i + 2 + 2 * rows]
            out.append((head, text, attrs))
    return out


def checkscreen(head, text, attrs, n, setup):
    bottom = text[24]
    # F1 in a wide field shows the whole of it there while the cursor is in it.
    cursor = int(re.search(r"cursor (\d+),", head).group(1))
    if not KEYLINE.match(bottom) and cursor not in setup.get("wide", ()):
        raise Failure("screen %d: the bottom row is not a key line: %r" % (n, bottom.rstrip()))
    if text[0].rstrip().endswith(": the matches"):
        filled = [r for r in range(2, 23) if text[r].strip()]
        bar = attrs[24][0:2]  # the palette's highlight, as the key line has it
        lit = [r for r in range(2, 23) if attrs[r][0:2] == bar]
        # A record of blank fields makes a blank line: only the bar shows it is there.
        if len(lit) > 1 or (filled and not lit):
            raise Failure("screen %d: the list's bar is on rows %s, its lines are rows %s" % (n, lit, filled))


def roundtrip(sample, setup):
    env = envof(setup)
    if args.engine == "sqlite":
        cardfile("--db", sample + ".db", "--check-db", setup["form"], env=env)
    cardfile(*dbargs(sample), "--export", "out1.csv", setup["form"], env=env)
    for ext in ("", "-wal", "-shm"):
        if os.path.exists(os.path.join(work, "again.db" + ext)):
            os.remove(os.path.join(work, "again.db" + ext))
    keep = ["--keep-unshown"] if setup["keep"] else []
    cardfile("--db", "again.db", *keep, "--import", "out1.csv", setup["form"], env=env)
    cardfile("--db", "again.db", "--export", "out2.csv", setup["form"], env=env)
    if open(os.path.join(work, "out1.csv"), "rb").read() != open(os.path.join(work, "out2.csv"), "rb").read():
        raise Failure("the export does not import back as itself")


def run(number, rnd):
    sample = args.only or list(SAMPLES)[number % len(SAMPLES)]
    setup = dict(SAMPLES[sample])
    refused = False
    if sample == "orders":
        setup["form"], refused = lookupform(rnd)
        setup["seeded"] = setup["form"] != "ordersother.form"  # its companies are cities
    env = envof(setup)
    r = cardfile("--check", setup["form"], env=env, check=False)
    if SANITIZER.search(r.stderr) or r.returncode not in (0, 1):
        raise Failure("--check %s exited %d: %s" % (setup["form"], r.returncode, r.stderr.decode(errors="replace")[-2000:]))
    if r.returncode != 0:
        if not refused:
            raise Failure("--check refused %s: %s" % (setup["form"], r.stderr.decode(errors="replace")))
        if b"leads back" not in r.stderr:
            raise Failure("--check %s without the cycle named: %s" % (setup["form"], r.stderr.decode(errors="replace")))
        return 0
    if refused:
        raise Failure("--check took %s, whose lookup leads back to it" % setup["form"])
    fresh(sample, setup, rnd)
    text = script(rnd, setup, args.events)
    with open(os.path.join(work, "script"), "w", encoding="latin-1") as f:
        f.write(text)
    r = cardfile(*dbargs(sample), setup["form"], "script", "transcript", env=env, check=False)
    if SANITIZER.search(r.stderr):
        raise Failure("a sanitizer report on %s: %s" % (sample, r.stderr.decode(errors="replace")[-3000:]))
    if r.returncode != 0:
        raise Failure("%s: the run exited %d: %s" % (sample, r.returncode, r.stderr.decode(errors="replace")[-2000:]))
    transcript = open(os.path.join(work, "transcript"), encoding="utf-8", errors="replace").read()
    for n, (head, text, attrs) in enumerate(dumps(transcript)):
        checkscreen(head, text, attrs, n + 1, setup)
    roundtrip(sample, setup)
    return args.events


start = time.monotonic()
events = runs = 0
number = 0
while (args.seconds and time.monotonic() - start < args.seconds) or (not args.seconds and number < args.runs):
    rnd = random.Random("%d/%d" % (args.seed, number))
    try:
        events += run(number, rnd)
    except (Failure, subprocess.TimeoutExpired) as e:
        print("FAIL: run %d (--seed %d --runs %d): %s" % (number, args.seed, number + 1, e))
        print("its script, transcript and database are in %s" % work)
        sys.exit(1)
    runs += 1
    number += 1
took = time.monotonic() - start
print("%d runs, %d events on %s in %.1f s: %.0f events/s" % (runs, events, args.engine, took, events / max(took, 1e-9)))
if not args.keep:
    shutil.rmtree(work)
