#!/bin/bash
# cardfile's report "states" (every contact under its state, each state's count and sum
# of amount1, the grand total, Page N of M) from SQLite, to text and to PDF, beside
# sqlite3's GROUP BY of the same counts and sums written to CSV, in one run at each size
# given (100,000 and 1,000,000 generated contacts unless told): seconds and peak memory.
# Goals: text within 2 times the GROUP BY's time, PDF within 5; memory flat between sizes.
# For scale, sqlite3 writing every record's shown columns in the report's order too.
# Run from the top of the tree after building build/gcc:  bench/cardfile/reports.sh [RECORDS...]
set -eu
[ $# -gt 0 ] || set -- 100000 1000000
BUILD=${BUILD:-build/gcc}
CF=$BUILD/apps/cardfile/cardfile
FORM=demos/cardfile/contacts.form
WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/cardfile-reports.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# COMMAND...: "SECONDS PEAK-KB" of one run
measure() {
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
    cat "$WORK/time"
}
for N in "$@"; do
    rm -f "$WORK"/s.db*
    demos/cardfile/gencontacts.py "$N" >"$WORK/big.csv"
    "$CF" --db "$WORK/s.db" --import "$WORK/big.csv" "$FORM" >/dev/null
    sync
    read -r peer peermem < <(measure sqlite3 -csv "$WORK/s.db" \
        "SELECT state, count(*), sum(amount1) FROM contacts GROUP BY state ORDER BY state" -cmd ".output $WORK/peer.csv")
    # For scale: sqlite3 writing every record's columns in the report's order, as CSV.
    read -r rows rowsmem < <(measure sqlite3 -csv "$WORK/s.db" \
        "SELECT state, surname, firstname, city, postcode, amount1 FROM contacts ORDER BY state__key, surname__key, firstname__key, id" \
        -cmd ".output $WORK/rows.csv")
    read -r text textmem < <(measure "$CF" --db "$WORK/s.db" --report states --to "$WORK/out.txt" "$FORM")
    read -r pdf pdfmem < <(measure "$CF" --db "$WORK/s.db" --report states --to "$WORK/out.pdf" "$FORM")
    pages=$(pdfinfo "$WORK/out.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
    # The report's grand total is the GROUP BY's, in cents.
    want=$(awk -F, '{ s += $3 } END { printf "%.2f", s / 100 }' "$WORK/peer.csv")
    grep -q "^Grand total: $N records *$want\$" "$WORK/out.txt" || { echo "the report's total is not $want"; exit 1; }
    echo "$N records, $pages pages:"
    echo "  sqlite3 GROUP BY to CSV: $peer s, $((peermem / 1024)) MB"
    echo "  sqlite3 every row sorted to CSV: $rows s, $((rowsmem / 1024)) MB"
    echo "  report to text:          $text s, $((textmem / 1024)) MB ($(ratio "$text" "$peer") times)"
    echo "  report to PDF:           $pdf s, $((pdfmem / 1024)) MB ($(ratio "$pdf" "$peer") times)"
done
