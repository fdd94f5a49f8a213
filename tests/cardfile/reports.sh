#!/bin/bash
# cardfile's reports read back from what was written, never compared with our own
# layout alone: the contacts sample's states report as text, CSV and PDF (through
# pdftotext, pdfinfo and qpdf), its groups' counts and sums computed here from the CSV
# imported, its pages counted and numbered at two page lengths; the labels and the
# letter; the names of code pages 852 and 866 in a PDF's text; the command line's refusals.
# usage: reports.sh CARDFILE SOURCE-DIR [sqlite|postgresql]
set -u
CARDFILE=$1
SRC=$2
ENGINE=${3:-sqlite}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
for tool in pdftotext pdfinfo qpdf python3; do
    command -v $tool >/dev/null || { echo "FAIL: $tool missing (tools/deps.sh test)"; exit 1; }
done
if [ "$ENGINE" = sqlite ]; then
    DB=$WORK/c.db
    EDB=$WORK/e.db
else
    [ -n "${TESK_PG:-}" ] || { echo "FAIL: no server: run under tests/pg/withpg.sh"; exit 1; }
    DB=$TESK_PG
    EDB=$TESK_PG
fi
cp "$SRC"/demos/cardfile/contacts.form "$SRC"/demos/cardfile/contacts?.design "$SRC"/demos/cardfile/dues.txt "$WORK/"
FORM=$WORK/contacts.form
CSV=$SRC/demos/cardfile/contacts.csv
cf() { "$CARDFILE" --db "$DB" "$@"; }
cf --import "$CSV" "$FORM" >/dev/null || fail "the sample imported"

# The groups as the records say, in Python: state -> count, sum of amount1 (cents).
python3 - "$CSV" >"$WORK/want" <<'EOF'
import csv, sys
from decimal import Decimal
groups = {}
for row in csv.DictReader(open(sys.argv[1], encoding="utf-8")):
    c, s = groups.get(row["state"], (0, Decimal(0)))
    groups[row["state"]] = (c + 1, s + Decimal(row["amount1"] or "0"))
for state in sorted(groups):
    print(state, groups[state][0], groups[state][1])
print("TOTAL", sum(c for c, _ in groups.values()), sum(s for _, s in groups.values()))
EOF

# check FILE.txt LENGTH: the report's totals as Python computed them; pages of LENGTH
# lines between form feeds, numbered "Page N of M" at their feet.
checktext() {
    python3 - "$1" "$2" "$WORK/want" <<'EOF' || fail "$1 (length $2)"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
length = int(sys.argv[2])
want = [l.split() for l in open(sys.argv[3])]
pages = text.rstrip("\n").split("\f")
bad = []
for n, page in enumerate(pages, 1):
    lines = page.split("\n")
    if len(lines) != length:
        bad.append(f"page {n} has {len(lines)} lines, not {length}")
    if lines[-1].strip() != f"Page {n} of {len(pages)}":
        bad.append(f"page {n} ends {lines[-1].strip()!r}")
    if not lines[0].startswith("Contacts by state"):
        bad.append(f"page {n} starts {lines[0]!r}")
got = re.findall(r"^Total for (\w+): (\d+) records? +(-?[\d.]+)$", text, re.M)
expect = [tuple(w) for w in want if w[0] != "TOTAL"]
if got != expect:
    bad.append(f"groups {got[:3]}... want {expect[:3]}...")
total = re.findall(r"^Grand total: (\d+) records +(-?[\d.]+)$", text, re.M)
if total != [tuple(want[-1][1:])]:
    bad.append(f"total {total}, want {want[-1][1:]}")
# Every record line under its group's heading, as many as the group counts.
state, counted = None, {}
for line in text.split("\n"):
    m = re.match(r"^State: (\w+)( \(continued\))?$", line.lstrip("\f"))
    if m: state = m.group(1); continue
    if re.match(r"^\S.* +\d+\.\d\d$", line) and not line.startswith(("Total", "Grand")):
        counted[state] = counted.get(state, 0) + 1
if sorted(counted.items()) != [(w[0], int(w[1])) for w in want if w[0] != "TOTAL"]:
    bad.append(f"records under the headings {sorted(counted.items())[:3]}...")
for b in bad: print(b)
sys.exit(1 if bad else 0)
EOF
}

# ---- text at the default length (66) and at 30
cf --report states --to "$WORK/states.txt" "$FORM" >"$WORK/said" || fail "the text report was written"
grep -q "states.txt: states, [0-9]* pages written" "$WORK/said" || fail "said: $(cat "$WORK/said")"
checktext "$WORK/states.txt" 66
sed 's/^    footer "Page {page} of {pages}"/&\n    length 30/' "$FORM" >"$WORK/short.form"
cf --report states --to "$WORK/short.txt" "$WORK/short.form" >/dev/null || fail "the short report was written"
checktext "$WORK/short.txt" 30
[ "$(tr -cd '\f' <"$WORK/short.txt" | wc -c)" -gt "$(tr -cd '\f' <"$WORK/states.txt" | wc -c)" ] ||
    fail "shorter pages make more of them"
cf --report states --to - "$FORM" >"$WORK/stdout.txt" || fail "--to - wrote"
cmp -s "$WORK/stdout.txt" "$WORK/states.txt" || fail "--to - writes the text report to standard output"

# ---- CSV: a row a record, then each group's and the total's, marked in the first column
cf --report states --to "$WORK/states.csv" "$FORM" >/dev/null || fail "the CSV report was written"
python3 - "$WORK/states.csv" "$WORK/want" <<'EOF' || fail "the CSV report's rows"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8")))
want = [l.split() for l in open(sys.argv[2])]
head = rows[0]
assert head[0] == "row" and head[1] == "state" and head[-1] == "count", head
groups = [(r[1], r[-1], r[-2]) for r in rows if r[0] == "group"]
assert groups == [(w[0], w[1], w[2]) for w in want[:-1]], groups[:3]
totals = [r for r in rows if r[0] == "total"]
assert len(totals) == 1 and totals[0][-1] == want[-1][1] and totals[0][-2] == want[-1][2], totals
records = [r for r in rows if r[0] == "record"]
assert len(records) == int(want[-1][1]), len(records)
assert rows[-1][0] == "total"
EOF

# ---- PDF: the same report through poppler and qpdf
cf --report states --to "$WORK/states.pdf" "$FORM" >/dev/null || fail "the PDF report was written"
qpdf --check "$WORK/states.pdf" >"$WORK/qpdf" 2>&1 || fail "qpdf --check: $(tail -3 "$WORK/qpdf")"
pages=$(pdfinfo "$WORK/states.pdf" | sed -n 's/^Pages: *//p')
[ "$pages" = "$(($(tr -cd '\f' <"$WORK/states.txt" | wc -c) + 1))" ] || fail "the PDF has $pages pages, as the text"
pdfinfo "$WORK/states.pdf" | grep -q "^Title: *Contacts by state" || fail "the PDF's title"
pdftotext -layout "$WORK/states.pdf" "$WORK/pdf.txt"
# pdftotext separates pages by form feeds as the text report does; its blank lines differ.
python3 - "$WORK/pdf.txt" "$WORK/want" "$pages" <<'EOF' || fail "the PDF's text"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
want = [l.split() for l in open(sys.argv[2])]
pages = int(sys.argv[3])
got = re.findall(r"^Total for (\w+): (\d+) records? +(-?[\d.]+)\s*$", text, re.M)
assert got == [tuple(w) for w in want[:-1]], got[:3]
assert re.findall(r"^Grand total: (\d+) records +(-?[\d.]+)\s*$", text, re.M) == [tuple(want[-1][1:])]
numbers = re.findall(r"Page (\d+) of (\d+)", text)
assert numbers == [(str(n), str(pages)) for n in range(1, pages + 1)], numbers
assert "Jürgen" in text and "Castañeda" in text
EOF
TESK_PAPER=letter cf --report states --to "$WORK/letter.pdf" "$FORM" >/dev/null
pdfinfo "$WORK/letter.pdf" | grep -q "Page size: *612 x 792" || fail "TESK_PAPER=letter gives Letter pages"
LC_ALL= LC_PAPER= LANG=en_US.UTF-8 TESK_PAPER= cf --report states --to "$WORK/us.pdf" "$FORM" >/dev/null
pdfinfo "$WORK/us.pdf" | grep -q "Page size: *612 x 792" || fail "an American locale gives Letter pages"
LC_ALL= LC_PAPER= LANG=de_DE.UTF-8 TESK_PAPER= cf --report states --to "$WORK/de.pdf" "$FORM" >/dev/null
pdfinfo "$WORK/de.pdf" | grep -q "(A4)" || fail "a German locale gives A4 pages"

# ---- labels: three across, one for each record with mailing Y, a blank street2 left out
cf --report mailing --to "$WORK/labels.txt" "$FORM" >/dev/null || fail "the labels were written"
python3 - "$WORK/labels.txt" "$CSV" <<'EOF' || fail "the labels"
import csv, sys
text = open(sys.argv[1], encoding="utf-8").read()
rows = [r for r in csv.DictReader(open(sys.argv[2], encoding="utf-8")) if r["mailing"] == "Y"]
cells = []
for page in text.rstrip("\n").split("\f"):
    for line in page.split("\n"):
        for c in range(3):
            cells.append(line[c * 26:(c + 1) * 26].strip())
last = [c for c in cells if c.count(",") == 1 and c.split(",")[1].split()[0].isupper()]
want = sorted(f'{r["city"]}, {r["state"]} {r["postcode"]}' for r in rows)
assert sorted(last) == want, (len(last), len(want))
names = {f'{r["firstname"]} {r["surname"]}' for r in rows}
assert all(n in cells for n in names)
assert not any(r["mailing"] == "N" and f'{r["firstname"]} {r["surname"]}' in cells and
               f'{r["firstname"]} {r["surname"]}' not in names
               for r in csv.DictReader(open(sys.argv[2], encoding="utf-8")))
EOF

# ---- the letter: a page for each record with mailing Y, its figures in it
cf --report dues --to "$WORK/dues.txt" "$FORM" >/dev/null || fail "the letters were written"
python3 - "$WORK/dues.txt" "$CSV" <<'EOF' || fail "the letters"
import csv, sys
from decimal import Decimal
pages = open(sys.argv[1], encoding="utf-8").read().rstrip("\n").split("\f")
rows = [r for r in csv.DictReader(open(sys.argv[2], encoding="utf-8")) if r["mailing"] == "Y"]
assert len(pages) == len(rows), (len(pages), len(rows))
for r in rows:
    balance = Decimal(r["amount1"]) - Decimal(r["amount2"])
    greeting = f'Dear {r["firstname"]} {r["surname"]},'
    # Two members may share a name: one of their letters has this one's figures.
    assert any(greeting in p and f"which leaves {balance:.2f} to pay" in p and r["street"] in p
               for p in pages), (greeting, balance)
EOF

# ---- code pages 852 and 866: the European sample's names in a PDF's text
cp "$SRC"/demos/cardfile/europe.form "$WORK/"
printf '%s\n' 'report names "Names across Europe"' '    column surname 24 "Surname"' \
    '    column city 20 "City"' '    order surname' 'end' >>"$WORK/europe.form"
"$CARDFILE" --db "$EDB" --import "$SRC/demos/cardfile/europe.csv" "$WORK/europe.form" >/dev/null || fail "europe imported"
"$CARDFILE" --db "$EDB" --report names --to "$WORK/names.pdf" "$WORK/europe.form" >/dev/null || fail "names.pdf"
pdftotext -layout "$WORK/names.pdf" "$WORK/names.txt"
for name in Łukasiewicz Dvořák Řehořová Чайковский Łódź; do
    grep -q "$name" "$WORK/names.txt" || fail "$name in the PDF's text"
done

# ---- amounts wider than their column: never cut; a sum reaches left, a record shows stars
printf '%s\n' 'form w' 'page 1 inline' 'text' 'end' 'endpage' 'field n at 0 0 width 10 kind text search' \
    'field a at 0 1 width 15 kind money' 'report r "R"' '    column n 3' '    column a 5 "A"' '    sum a' 'end' \
    >"$WORK/w.form"
printf 'n,a\nx,99999.99\ny,99999.99\n' >"$WORK/w.csv"
WDB=$WORK/w.db
[ "$ENGINE" = sqlite ] || WDB=$TESK_PG
"$CARDFILE" --db "$WDB" --import "$WORK/w.csv" "$WORK/w.form" >/dev/null || fail "the wide form imported"
"$CARDFILE" --db "$WDB" --report r --to "$WORK/w.txt" "$WORK/w.form" >/dev/null || fail "the wide report"
grep -q '^199999.98$' "$WORK/w.txt" || fail "a wide sum is shown whole: $(tail -4 "$WORK/w.txt")"
[ "$(grep -c '^[xy] *\*\*\*\*\*$' "$WORK/w.txt")" = 2 ] || fail "a wide amount shows stars: $(sed -n 5,6p "$WORK/w.txt")"

# ---- the orders sample: each company's orders, their quantities and amounts summed
if [ "$ENGINE" = sqlite ]; then
    mkdir "$WORK/orders"
    cp "$SRC"/demos/cardfile/orders.form "$SRC"/demos/cardfile/companies.form "$SRC"/demos/cardfile/companies.csv \
        "$WORK/orders/"
    "$CARDFILE" --import "$WORK/orders/companies.csv" "$WORK/orders/companies.form" >/dev/null || fail "companies"
    python3 - "$WORK/orders" <<'EOF'
import csv, random, sys
random.seed(7)
names = [r["name"] for r in csv.DictReader(open(sys.argv[1] + "/companies.csv", encoding="utf-8"))]
with open(sys.argv[1] + "/orders.csv", "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f)
    w.writerow(["customer", "company", "colour", "quantity", "amount", "due", "notes"])
    for i in range(120):
        w.writerow([f"Customer {i}", random.choice(names), random.choice(["Red", "Blue", "Green"]),
                    random.randint(1, 500), f"{random.randint(1, 1000000) / 100:.2f}",
                    f"2024-{random.randint(1, 12):02d}-{random.randint(10, 28)}", ""])
EOF
    "$CARDFILE" --import "$WORK/orders/orders.csv" "$WORK/orders/orders.form" >/dev/null || fail "orders imported"
    "$CARDFILE" --report companies --to "$WORK/orders/o.csv" "$WORK/orders/orders.form" >/dev/null || fail "orders report"
    python3 - "$WORK/orders" <<'EOF' || fail "the orders report's subtotals"
import csv, sys
from decimal import Decimal
want = {}
for r in csv.DictReader(open(sys.argv[1] + "/orders.csv", encoding="utf-8")):
    c, q, a = want.get(r["company"], (0, 0, Decimal(0)))
    want[r["company"]] = (c + 1, q + int(r["quantity"]), a + Decimal(r["amount"]))
rows = list(csv.reader(open(sys.argv[1] + "/o.csv", encoding="utf-8")))
got = {r[1]: (int(r[-1]), int(r[-3]), Decimal(r[-2])) for r in rows if r[0] == "group"}
assert got == want, (got, want)
EOF
fi

# ---- the command line's refusals
cf --report nosuch --to "$WORK/x.txt" "$FORM" 2>"$WORK/err" && fail "an unknown report was printed"
grep -q "has no report nosuch (it has states, mailing, dues)" "$WORK/err" || fail "said: $(cat "$WORK/err")"
cf --report states "$FORM" 2>/dev/null
[ $? -eq 2 ] || fail "--report without --to is a usage error"
cf --report mailing --to "$WORK/l.csv" "$FORM" 2>"$WORK/err" && fail "labels as CSV"
grep -q "labels and letters go to .txt or .pdf" "$WORK/err" || fail "said: $(cat "$WORK/err")"
cf --report states --to "$WORK" "$FORM" 2>"$WORK/err" && fail "a report over a directory"
grep -q "a directory" "$WORK/err" || fail "said: $(cat "$WORK/err")"

# A letter whose text is missing: the form still runs; the letter is refused.
mkdir "$WORK/bare"
cp "$FORM" "$SRC"/demos/cardfile/contacts?.design "$WORK/bare/"
"$CARDFILE" --check "$WORK/bare/contacts.form" >/dev/null || fail "a form whose letter is missing checks"
cf --report dues --to "$WORK/x.txt" "$WORK/bare/contacts.form" 2>"$WORK/err" && fail "a letter with no text"
grep -q "cannot read the letter $WORK/bare/dues.txt" "$WORK/err" || fail "said: $(cat "$WORK/err")"

# A printer setting that names nothing usable: refused before the terminal is touched.
TESK_PRINTER='|lp -t "open' "$CARDFILE" --db "$DB" "$FORM" </dev/null >/dev/null 2>"$WORK/err"
[ $? -eq 2 ] || fail "a bad TESK_PRINTER is a usage error"
grep -q 'TESK_PRINTER: a quote (") is not closed' "$WORK/err" || fail "said: $(cat "$WORK/err")"

[ $failures -eq 0 ] && echo "reports: all passed"
exit $((failures > 0))
