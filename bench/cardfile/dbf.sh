#!/bin/bash
# cardfile importing a dBase table against the same records as CSV: RECORDS generated
# contacts (1,000,000 unless given) imported from CSV, exported to a .dbf (with its .dbt),
# then each file imported into a fresh database, best of three, on SQLite.
# Run from the top of the tree after building build/gcc.
#   bench/cardfile/dbf.sh [RECORDS]
set -eu
N=${1:-1000000}
BUILD=${BUILD:-build/gcc}
CF=$BUILD/apps/cardfile/cardfile-script
FORM=demos/cardfile/contacts.form
WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/cardfile-dbf.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
now() { date +%s%N; }
best() {  # FILE: the best of three imports of it into a new database, in ms
    local b=0 t0 t1 i
    for i in 1 2 3; do
        rm -f "$WORK/t.db"
        t0=$(now)
        "$CF" --db "$WORK/t.db" --import "$1" "$FORM" >/dev/null
        t1=$(now)
        if [ $b = 0 ] || [ $((t1 - t0)) -lt $b ]; then b=$((t1 - t0)); fi
    done
    echo $((b / 1000000))
}
demos/cardfile/gencontacts.py "$N" >"$WORK/big.csv"
"$CF" --db "$WORK/src.db" --import "$WORK/big.csv" "$FORM" >/dev/null
"$CF" --db "$WORK/src.db" --export "$WORK/big.dbf" "$FORM" >/dev/null
# The same records both ways: the CSV the table gives back.
"$CF" --db "$WORK/src.db" --export "$WORK/same.csv" "$FORM" >/dev/null
echo "records: $N ($(du -h "$WORK/same.csv" | cut -f1) of CSV, $(du -ch "$WORK"/big.dbf "$WORK"/big.dbt 2>/dev/null | tail -1 | cut -f1) of dBase table)"
csv=$(best "$WORK/same.csv")
dbf=$(best "$WORK/big.dbf")
echo "import from CSV:  $csv ms"
echo "import from .dbf: $dbf ms ($(awk -v a="$dbf" -v b="$csv" 'BEGIN { printf "%.2f", a / b }') times the CSV's; goal at most 1.2)"
