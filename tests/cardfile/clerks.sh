#!/bin/bash
# Clerks at once, as processes: two and then eight saving new records, on different
# records and all on the same one, and eight through the program's screens. Nothing is
# lost and no save is applied twice: every save said is there once, and a record that
# every clerk bumped holds every bump.
# usage: clerks.sh CARDFILE-SCRIPT SOURCE-DIR KILLSAVER [sqlite|postgresql]
set -u
CF=$1
SRC=$2
SAVER=$3
ENGINE=${4:-sqlite}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FORM=$SRC/demos/cardfile/contacts.form
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# A query that fails stops the test with its own message (from within $(...) too),
# rather than reading as a count that is wrong.
broken() {
    echo "FAIL: the query $1 failed: $2" >&2
    kill -TERM $$
    exit 1
}
if [ "$ENGINE" = sqlite ]; then
    DB=$WORK/c.db
    q() { local o; o=$(sqlite3 -bail "$DB" "$1" 2>&1) || broken "$1" "$o"; printf '%s\n' "$o"; }
    empty() { rm -f "$DB"*; }
else
    DB=$TESK_PG
    q() { local o; o=$(psql -XqAt -v ON_ERROR_STOP=1 -c "$1" 2>&1) || broken "$1" "$o"; printf '%s\n' "$o"; }
    empty() { q 'DROP TABLE IF EXISTS saves; DROP TABLE IF EXISTS contacts' >/dev/null 2>&1; }
fi

# A SQLite file serves one machine: eight writers at once can wait on each other past
# its busy limit, which the clerk is told; the server takes all eight.
sizes="2 8"
[ "$ENGINE" = sqlite ] && sizes=2
for n in $sizes; do
    # Different records: each clerk's own new ones.
    empty
    pids=()
    for c in $(seq "$n"); do
        "$SAVER" "$DB" 200 >"$WORK/said$c" 2>"$WORK/err$c" &
        pids+=($!)
    done
    for c in $(seq "$n"); do wait "${pids[$((c - 1))]}" || fail "$n clerks: clerk $c: $(cat "$WORK/err$c")"; done
    [ "$(cat "$WORK"/said* | sort -u | wc -l)" = $((n * 200)) ] || fail "$n clerks: the numbers said are not all different"
    [ "$(q 'SELECT count(*) FROM saves')" = $((n * 200)) ] || fail "$n clerks: $(q 'SELECT count(*) FROM saves') saves kept"
    rm -f "$WORK"/said*
    # The same record: each bump is a load, a change and a save that the version guards.
    id=$(q "SELECT min(id) FROM saves")
    q "UPDATE saves SET amount = 0 WHERE id = $id" >/dev/null
    was=$(q "SELECT version FROM saves WHERE id = $id")
    pids=()
    for c in $(seq "$n"); do
        "$SAVER" "$DB" bump "$id" 50 >"$WORK/bumped$c" 2>"$WORK/err$c" &
        pids+=($!)
    done
    for c in $(seq "$n"); do wait "${pids[$((c - 1))]}" || fail "$n bumping: clerk $c: $(cat "$WORK/err$c")"; done
    [ "$(q "SELECT amount, version - $was FROM saves WHERE id = $id")" = "$((n * 50))|$((n * 50))" ] ||
        fail "$n bumping: $(q "SELECT amount, version - $was FROM saves WHERE id = $id"), wanted $((n * 50)) each"
    [ "$(awk '{ s += $2 } END { print (s > 0) }' "$WORK"/bumped*)" = 1 ] || [ "$n" = 2 ] ||
        fail "$n bumping: no clerk ever found the record changed under it"
    rm -f "$WORK"/bumped*
done

# Eight clerks at the screens at once (two on a SQLite file), each entering ten records.
screens=8
[ "$ENGINE" = sqlite ] && screens=2
for c in $(seq $screens); do
    {
        echo 'at 1'
        for i in $(seq 10); do printf 'key F5\nwait 1\ntype C%d R%02d\nkey Esc\nwait 1\nkey Down Enter\nwait 1\ndump\nwait 4\n' "$c" "$i"; done
        echo 'key Esc'
    } >"$WORK/script$c"
done
empty
"$CF" --db "$DB" --export "$WORK/x.csv" "$FORM" >/dev/null || fail "the table made"
pids=()
for c in $(seq $screens); do
    "$CF" --db "$DB" "$FORM" "$WORK/script$c" "$WORK/transcript$c" &
    pids+=($!)
done
for c in $(seq $screens); do wait "${pids[$((c - 1))]}" || fail "screen clerk $c"; done
[ "$(cat "$WORK"/transcript* | grep -c 'Record [0-9]* saved')" = $((screens * 10)) ] || fail "every save told"
[ "$(q "SELECT count(DISTINCT surname) FROM contacts WHERE balance IS NOT NULL AND entered IS NOT NULL AND version = 1")" = $((screens * 10)) ] ||
    fail "every record whole: $(q 'SELECT count(*) FROM contacts')"

[ "$failures" = 0 ] || exit 1
echo "clerks: $sizes at once on $ENGINE, nothing lost, nothing twice"
