#!/bin/bash
# cardfile with 100,000 generated contacts: opening, a prefix search to the first
# match on the screen, the next match, a save, the CSV import against sqlite3's own
# .import of the same file, the export, and the memory a run takes with 1,000 and
# with 100,000 records. Run from the top of the tree after building build/gcc.
#   bench/cardfile/bench.sh [RECORDS]
# Screen work is timed through cardfile-script runs: the headless host's clock is
# virtual, so a run takes only the program's own time; a run of N repetitions less a
# run of none, over N, is one repetition as a clerk would see it.
set -eu
N=${1:-100000}
BUILD=${BUILD:-build/gcc}
CF=$BUILD/apps/cardfile/cardfile-script
FORM=demos/cardfile/contacts.form
WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/cardfile-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
now() { date +%s%N; }
ms() { awk -v a="$1" -v b="$2" -v n="${3:-1}" 'BEGIN { printf "%.3f", (b - a) / 1e6 / n }'; }
# best of three runs of a command, in nanoseconds
best() {
    local b=0 t0 t1 i
    for i in 1 2 3; do
        t0=$(now)
        "$@" >/dev/null
        t1=$(now)
        if [ $b = 0 ] || [ $((t1 - t0)) -lt $b ]; then b=$((t1 - t0)); fi
    done
    echo $b
}
# script LINES...: the script file, one argument a line; lines from standard input too with -.
script() {
    if [ "$1" = - ]; then cat >"$WORK/s"; else printf '%s\n' "$@" >"$WORK/s"; fi
}

demos/cardfile/gencontacts.py "$N" >"$WORK/big.csv"
demos/cardfile/gencontacts.py 1000 >"$WORK/small.csv"
echo "records: $N ($(du -h "$WORK/big.csv" | cut -f1) of CSV)"

# Import: ours (validated, indexed, one transaction) against sqlite3's .import into a
# table it makes from the header.
t=$( (t0=$(now); $CF --db "$WORK/big.db" --import "$WORK/big.csv" "$FORM" >/dev/null; t1=$(now); echo $((t1 - t0))) )
t0=$(now)
sqlite3 "$WORK/plain.db" ".import --csv $WORK/big.csv contacts"
t1=$(now)
echo "import: cardfile $(ms 0 "$t") ms, sqlite3 .import $(ms "$t0" "$t1") ms, ratio $(awk -v a="$t" -v b=$((t1 - t0)) 'BEGIN { printf "%.2f", a / b }')"
# The same .import into a table indexed as cardfile's is: the seven searched fields,
# case-insensitively.
cols=$(head -1 "$WORK/big.csv" | tr -d '\r')
idx=""
for c in surname firstname company city state postcode phone1; do idx="$idx CREATE INDEX i_$c ON contacts ($c COLLATE NOCASE);"; done
sqlite3 "$WORK/indexed.db" "CREATE TABLE contacts ($cols); $idx"
t0=$(now)
sqlite3 "$WORK/indexed.db" ".import --csv --skip 1 $WORK/big.csv contacts"
t1=$(now)
echo "import: sqlite3 .import into a table with the same seven indexes $(ms "$t0" "$t1") ms, ratio $(awk -v a="$t" -v b=$((t1 - t0)) 'BEGIN { printf "%.2f", a / b }')"
t=$(best $CF --db "$WORK/big.db" --export "$WORK/out.csv" "$FORM")
t2=$(best sqlite3 -csv -header "$WORK/plain.db" "SELECT * FROM contacts")
echo "export: cardfile $(ms 0 "$t") ms, sqlite3 -csv $(ms 0 "$t2") ms"

# Opening: to the search form on the screen and straight out again.
script 'at 0' 'key Esc'
open=$(best $CF --db "$WORK/big.db" "$FORM" "$WORK/s" /dev/null)
echo "open, search form shown, leave: $(ms 0 "$open") ms (the whole process)"

# First match: type a prefix, Enter, the first match and its record menu on the
# screen, Stop searching; R times.
R=2000
{ echo 'at 0'; for i in $(seq $R); do printf 'type lin\nkey Enter Up Enter\n'; done; echo 'key Esc'; } | script -
t=$(best $CF --db "$WORK/big.db" "$FORM" "$WORK/s" /dev/null)
echo "prefix search to the first match on the screen: $(ms "$open" "$t" $R) ms"
# The same with two criteria: the surname's start and a state.
{ echo 'at 0'; for i in $(seq $R); do printf 'type o\nkey Tab Tab Tab Tab\ntype tx\nkey Enter Up Enter\n'; done; echo 'key Esc'; } | script -
t=$(best $CF --db "$WORK/big.db" "$FORM" "$WORK/s" /dev/null)
echo "two-field search to the first match on the screen: $(ms "$open" "$t" $R) ms"

# Next match: Skip this record R times within one search.
R=5000
script 'at 0' 'type a' 'key Enter Up Enter' 'key Esc'
base=$(best $CF --db "$WORK/big.db" "$FORM" "$WORK/s" /dev/null)
{ printf 'at 0\ntype a\nkey Enter\n'; for i in $(seq $R); do printf 'key Down Enter\n'; done; printf 'key Up Enter\nkey Esc\n'; } | script -
t=$(best $CF --db "$WORK/big.db" "$FORM" "$WORK/s" /dev/null)
echo "next match (Skip this record) on the screen: $(ms "$base" "$t" $R) ms"

# Save: edit the first match's company and save it, R times; each save a transaction
# synchronised to the disk.
R=300
{ printf 'at 0\ntype lin\nkey Enter\n'; for i in $(seq $R); do printf 'key Enter Tab Tab F9\ntype Co%d\nkey Esc Down Enter Space\n' "$i"; done; printf 'key Up Enter\nkey Esc\n'; } | script -
t=$(best $CF --db "$WORK/big.db" "$FORM" "$WORK/s" /dev/null)
{ printf 'at 0\ntype lin\nkey Enter\n'; for i in $(seq $R); do printf 'key Enter Tab Tab F9\ntype Co%d\nkey Esc Down Down Enter Down Enter\n' "$i"; done; printf 'key Up Enter\nkey Esc\n'; } | script -
t2=$(best $CF --db "$WORK/big.db" "$FORM" "$WORK/s" /dev/null)
echo "save (edit, Save, confirmed) less the same edit quit: $(ms "$t2" "$t" $R) ms"
sqlite3 "$WORK/big.db" "SELECT 'saves checked: version ' || version FROM contacts WHERE surname__key >= 'lin' ORDER BY surname__key, id LIMIT 1"

# Memory: the most a run holds while searching and skipping through 500 matches.
$CF --db "$WORK/small.db" --import "$WORK/small.csv" "$FORM" >/dev/null
demos/cardfile/gencontacts.py 10000 >"$WORK/middle.csv"
$CF --db "$WORK/middle.db" --import "$WORK/middle.csv" "$FORM" >/dev/null
{ printf 'at 0\ntype a\nkey Enter\n'; for i in $(seq 500); do printf 'key Down Enter\n'; done; printf 'key Up Enter\nkey Esc\n'; } | script -
for db in small middle big; do
    /usr/bin/time -f "%M" -o "$WORK/rss" $CF --db "$WORK/$db.db" "$FORM" "$WORK/s" /dev/null
    echo "memory, $db ($(sqlite3 "$WORK/$db.db" 'SELECT count(*) FROM contacts') records): $(cat "$WORK/rss") KiB at most"
done

# The engine alone, where the screen would hide it: the next match at the start, the
# middle and the end of 100,000 records of one key, and opening 1,000,000 records.
cmake --build "$BUILD" --target cardfile_depth >/dev/null
"$BUILD/bench/cardfile_depth" "$WORK"
