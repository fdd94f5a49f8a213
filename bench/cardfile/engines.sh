#!/bin/bash
# cardfile on both engines side by side, at each size given (100,000 and 1,000,000
# generated contacts unless told): the import against sqlite3's .import and psql's
# \copy of the same CSV into a bare table, the export, the first match and the next
# match on the screen, a save, eight clerks saving at once (saves a second, the
# slowest save), and the most memory a run takes. PostgreSQL is a server of the run's
# own (tests/pg/withpg.sh) over its Unix socket; the SQLite file is on the same disk.
# Run from the top of the tree after building build/gcc:
#   bench/cardfile/engines.sh [RECORDS...]
# Screen work is timed through cardfile-script runs, whose clock is virtual: a run of R
# repetitions less a run of none, over R, is one repetition as a clerk would see it.
set -eu
if [ -z "${TESK_PG:-}" ]; then exec tests/pg/withpg.sh "$0" "$@"; fi
[ $# -gt 0 ] || set -- 100000 1000000
BUILD=${BUILD:-build/gcc}
CF=$BUILD/apps/cardfile/cardfile-script
SAVER=$BUILD/bench/cardfile-savebench
FORM=demos/cardfile/contacts.form
WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/cardfile-engines.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
now() { date +%s%N; }
ms() { awk -v a="$1" -v b="$2" -v n="${3:-1}" 'BEGIN { printf "%.3f", (b - a) / 1e6 / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# nanoseconds a command takes, the best of three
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
once() {
    local t0 t1
    t0=$(now)
    "$@" >/dev/null
    t1=$(now)
    echo $((t1 - t0))
}
row() { printf '| %s | %s | %s | %s |\n' "$@"; }
q() { PGOPTIONS="-c client_min_messages=warning" psql -XqAt -c "$1"; }

for N in "$@"; do
    demos/cardfile/gencontacts.py "$N" >"$WORK/big.csv"
    cols=$(head -1 "$WORK/big.csv" | tr -d '\r')
    S=$WORK/big.db P=$TESK_PG
    q 'DROP TABLE IF EXISTS contacts; DROP TABLE IF EXISTS plain' >/dev/null
    rm -f "$WORK"/*.db*
    echo
    echo "## $N records ($(du -h "$WORK/big.csv" | cut -f1) of CSV)"
    echo
    row "what" "SQLite file" "PostgreSQL, Unix socket" "goal"
    row "---" "---" "---" "---"

    # Import: validated, both indexes kept, one transaction; the tools' own into a bare table.
    ts=$(once $CF --db "$S" --import "$WORK/big.csv" "$FORM")
    tp=$(once $CF --db "$P" --import "$WORK/big.csv" "$FORM")
    t0=$(now)
    sqlite3 "$WORK/plain.db" ".import --csv $WORK/big.csv contacts"
    rs=$(($(now) - t0))
    q "CREATE TABLE plain ($(printf '%s' "$cols" | sed 's/,/ text, /g') text)" >/dev/null
    t0=$(now)
    psql -XqAt -c "\\copy plain FROM '$WORK/big.csv' WITH (FORMAT csv, HEADER)" >/dev/null
    rp=$(($(now) - t0))
    row "import" "$(ms 0 "$ts") ms" "$(ms 0 "$tp") ms" ""
    row "the tool's own import into a bare table" "sqlite3 .import $(ms 0 "$rs") ms" "psql \\copy $(ms 0 "$rp") ms" ""
    row "import against it" "$(ratio "$ts" "$rs") ×" "$(ratio "$tp" "$rp") ×" "SQLite 2 ×, PostgreSQL 1.5 ×"
    ts=$(best $CF --db "$S" --export "$WORK/out.csv" "$FORM")
    tp=$(best $CF --db "$P" --export "$WORK/out.csv" "$FORM")
    rs=$(best sqlite3 -csv -header "$WORK/plain.db" "SELECT * FROM contacts")
    rp=$(best psql -XqAt -c "\\copy plain TO '$WORK/plain.csv' WITH (FORMAT csv, HEADER)")
    row "export" "$(ms 0 "$ts") ms (sqlite3 -csv $(ms 0 "$rs") ms)" "$(ms 0 "$tp") ms (psql \\copy $(ms 0 "$rp") ms)" ""

    # The screens: open and leave; the first match R times; Skip R times; a save R times.
    printf 'at 0\nkey Esc\n' >"$WORK/open"
    R=500
    { echo 'at 0'; for i in $(seq $R); do printf 'type lin\nkey Enter Up Enter\n'; done; echo 'key Esc'; } >"$WORK/first"
    K=2000
    printf 'at 0\ntype a\nkey Enter Up Enter\nkey Esc\n' >"$WORK/skip0"
    { printf 'at 0\ntype a\nkey Enter\n'; for i in $(seq $K); do printf 'key Down Enter\n'; done; printf 'key Up Enter\nkey Esc\n'; } >"$WORK/skip"
    V=200
    { printf 'at 0\ntype lin\nkey Enter\n'; for i in $(seq $V); do printf 'key Enter Tab Tab F9\ntype Co%d\nkey Esc Down Enter Space\n' "$i"; done; printf 'key Up Enter\nkey Esc\n'; } >"$WORK/save"
    { printf 'at 0\ntype lin\nkey Enter\n'; for i in $(seq $V); do printf 'key Enter Tab Tab F9\ntype Co%d\nkey Esc Down Down Enter Down Enter\n' "$i"; done; printf 'key Up Enter\nkey Esc\n'; } >"$WORK/quit"
    declare -A open first skip0 skip save quit
    for e in S P; do
        db=${!e}
        open[$e]=$(best $CF --db "$db" "$FORM" "$WORK/open" /dev/null)
        first[$e]=$(best $CF --db "$db" "$FORM" "$WORK/first" /dev/null)
        skip0[$e]=$(best $CF --db "$db" "$FORM" "$WORK/skip0" /dev/null)
        skip[$e]=$(best $CF --db "$db" "$FORM" "$WORK/skip" /dev/null)
        save[$e]=$(best $CF --db "$db" "$FORM" "$WORK/save" /dev/null)
        quit[$e]=$(best $CF --db "$db" "$FORM" "$WORK/quit" /dev/null)
    done
    row "open, the search form, leave (the whole process)" "$(ms 0 "${open[S]}") ms" "$(ms 0 "${open[P]}") ms" ""
    row "prefix search to the first match on the screen" "$(ms "${open[S]}" "${first[S]}" $R) ms" \
        "$(ms "${open[P]}" "${first[P]}" $R) ms" "5 ms"
    row "next match (Skip this record) on the screen" "$(ms "${skip0[S]}" "${skip[S]}" $K) ms" \
        "$(ms "${skip0[P]}" "${skip[P]}" $K) ms" "1 ms"
    row "save: edit, Save, confirmed, less the same edit quit" "$(ms "${quit[S]}" "${save[S]}" $V) ms" \
        "$(ms "${quit[P]}" "${save[P]}" $V) ms" "5 ms"

    # Eight clerks saving at once, each its own records, 300 saves each.
    declare -A rate slow refused
    for e in S P; do
        db=${!e}
        for c in $(seq 8); do "$SAVER" "$db" "$c" 8 300 >"$WORK/clerk$c" 2>&1 & done
        wait
        rate[$e]=$(cat "$WORK"/clerk* | awk '{ n += $1; if ($2 > t) t = $2 } END { printf "%.0f", n / t }')
        slow[$e]=$(cat "$WORK"/clerk* | awk '{ if ($3 > m) m = $3 } END { printf "%.1f", m }')
        refused[$e]=$(cat "$WORK"/clerk* | awk '{ r += $4 } END { print r + 0 }')
    done
    row "eight clerks saving at once: saves a second" "${rate[S]}" "${rate[P]}" ""
    row "... the slowest save (saves refused)" "${slow[S]} ms (${refused[S]})" "${slow[P]} ms (${refused[P]})" ""

    # Memory: the most a run holds searching and skipping 500 matches.
    { printf 'at 0\ntype a\nkey Enter\n'; for i in $(seq 500); do printf 'key Down Enter\n'; done; printf 'key Up Enter\nkey Esc\n'; } >"$WORK/m"
    /usr/bin/time -f "%M" -o "$WORK/rss" $CF --db "$S" "$FORM" "$WORK/m" /dev/null
    ms_=$(cat "$WORK/rss")
    /usr/bin/time -f "%M" -o "$WORK/rss" $CF --db "$P" "$FORM" "$WORK/m" /dev/null
    mp=$(cat "$WORK/rss")
    /usr/bin/time -f "%M" -o "$WORK/rss" $CF --db "$P" --export "$WORK/out.csv" "$FORM" >/dev/null
    me=$(cat "$WORK/rss")
    row "most memory: searching and skipping 500 matches" "$ms_ KiB" "$mp KiB (an export: $me KiB)" "the same at every size"
    [ "$(q "SELECT count(*) FROM contacts")" = "$N" ] || echo "(PostgreSQL holds $(q 'SELECT count(*) FROM contacts') records)"
done
