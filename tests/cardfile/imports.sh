#!/bin/bash
# Four clerks importing into one table at once, each a real cardfile: every import goes in
# (the later ones wait their turn and say so, none is refused) and the table holds every
# row once, checked behind cardfile's back (sqlite3, or psql on the server withpg.sh runs).
# usage: imports.sh CARDFILE-SCRIPT SOURCE-DIR [postgresql]
set -u
CF=$1
SRC=$2
ENGINE=${3:-sqlite}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
FORM=$SRC/demos/cardfile/contacts.form
if [ "$ENGINE" = postgresql ]; then
    DB=$TESK_PG
    psql -XqAt -c 'DROP TABLE IF EXISTS contacts' >/dev/null
    rows() { psql -XqAt -c 'SELECT count(*) FROM contacts'; }
else
    DB=$WORK/contacts.db
    rows() { sqlite3 "$DB" 'SELECT count(*) FROM contacts'; }
fi
# Records there first, so the table is in use and keeps its indexes.
"$SRC"/demos/cardfile/gencontacts.py 50 99 >"$WORK/first.csv"
"$CF" --db "$DB" --import "$WORK/first.csv" "$FORM" >/dev/null || fail "the first import"
for i in 1 2 3 4; do "$SRC"/demos/cardfile/gencontacts.py 3000 "$i" >"$WORK/$i.csv"; done
pids=()
for i in 1 2 3 4; do
    "$CF" --db "$DB" --import "$WORK/$i.csv" "$FORM" >"$WORK/$i.out" 2>"$WORK/$i.err" &
    pids+=($!)
done
for i in 1 2 3 4; do
    wait "${pids[$((i - 1))]}" || fail "import $i refused: $(cat "$WORK/$i.err")"
    grep -q "3000 records added" "$WORK/$i.out" || fail "import $i told: $(cat "$WORK/$i.out")"
done
n=$(rows) || fail "the rows cannot be counted"
[ "$n" = 12050 ] || fail "the table holds $n rows, not 12050"
if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "four imports at once: all in ($ENGINE)"
