#!/bin/bash
# cardfile's list of matches over 1,000,000 generated contacts: the first page on the
# screen (F6 from the search form, every record and a surname's start), a page down,
# and the memory a run holds while paging through the whole table. Run from the top of
# the tree after building build/gcc.
#   bench/cardfile/list.sh [RECORDS]
# Timed as bench.sh times the screens: cardfile-script runs of R repetitions less a run
# of none, over R; the headless clock is virtual, so a run takes only the program's time.
set -eu
N=${1:-1000000}
BUILD=${BUILD:-build/gcc}
CF=$BUILD/apps/cardfile/cardfile-script
FORM=demos/cardfile/contacts.form
WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/cardfile-list.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
now() { date +%s%N; }
ms() { awk -v a="$1" -v b="$2" -v n="${3:-1}" 'BEGIN { printf "%.3f", (b - a) / 1e6 / n }'; }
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
script() { cat >"$WORK/s"; }
timed() { best $CF --db "$WORK/big.db" "$FORM" "$WORK/s" /dev/null; }

demos/cardfile/gencontacts.py "$N" >"$WORK/big.csv"
$CF --db "$WORK/big.db" --import "$WORK/big.csv" "$FORM" >/dev/null
rm -f "$WORK/big.csv"
echo "records: $(sqlite3 "$WORK/big.db" 'SELECT count(*) FROM contacts')"

# Each figure is the difference of a run of many repetitions and one of few, over the
# repetitions between: opening a million records' file costs more than the noise of
# one run would let a single run's difference show.
# per LABEL FEW MANY BEFORE EACH AFTER: the script BEFORE, EACH repeated, AFTER.
per() {
    local label=$1 few=$2 many=$3 before=$4 each=$5 after=$6 a b
    { printf '%b' "$before"; for _ in $(seq "$few"); do printf '%b' "$each"; done; printf '%b' "$after"; } | script
    a=$(timed)
    { printf '%b' "$before"; for _ in $(seq "$many"); do printf '%b' "$each"; done; printf '%b' "$after"; } | script
    b=$(timed)
    echo "$label: $(ms "$a" "$b" $((many - few))) ms"
}
per "first page of every record on the screen (F6, then Esc back)" 200 2200 'at 0\n' 'key F6 Esc\n' 'key Esc\n'
per "first page of a surname's start on the screen" 200 2200 'at 0\n' 'type lin\nkey F6 Esc\n' 'key Esc\n'
per "page down on the screen" 500 10500 'at 0\nkey F6\n' 'key PgDn\n' 'key Esc Esc\n'
per "page down in a surname's matches" 500 10500 'at 0\ntype lin\nkey F6\n' 'key PgDn\n' 'key Esc Esc\n'
per "type-ahead in the list: Lindqvist typed, a seek a letter, then Home" 100 1100 'at 0\ntype lin\nkey F6\n' 'type Lindqvist\nkey Home\n' 'key Esc Esc\n'
# Memory: the most a run holds while paging 20,000 times (420,000 records gone by).
{ printf 'at 0\nkey F6\n'; for _ in $(seq 20000); do printf 'key PgDn\n'; done; printf 'key End Home Esc Esc\n'; } | script
/usr/bin/time -f "%M" -o "$WORK/rss" $CF --db "$WORK/big.db" "$FORM" "$WORK/s" /dev/null
echo "memory while paging through 420,000 records: $(cat "$WORK/rss") KiB at most"
