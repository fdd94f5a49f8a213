#!/bin/bash
# A clerk saving record after record, killed (kill -9) at random moments a few hundred
# times: the database always passes its integrity check, every record in it is whole,
# and no save is lost that the database had reported done (each kept record's number
# is one that was typed, and they come in order with none missing before the last).
# Then the storage alone, saying each save's number once it returned: every number
# said is in the database after the kill.
# usage: kill.sh CARDFILE-SCRIPT SOURCE-DIR [ROUNDS [KILLSAVER]]
set -u
CF=$1
SRC=$2
ROUNDS=${3:-200}
SAVER=${4:-}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FORM=$SRC/demos/cardfile/contacts.form
# Saves without end: each new record's surname is its number.
{
    echo 'at 1'
    for i in $(seq 1 400); do
        printf 'key F5\nwait 1\ntype K%05d\nkey Esc\nwait 1\nkey Down Enter\nwait 5\n' "$i"
    done
    echo 'key Esc'
} >"$WORK/script"
deadline=$((SECONDS + 60))
for round in $(seq 1 "$ROUNDS"); do
    [ $SECONDS -lt $deadline ] || break
    "$CF" --db "$WORK/k.db" "$FORM" "$WORK/script" /dev/null &
    pid=$!
    sleep "0.0$((RANDOM % 30))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    check=$(sqlite3 "$WORK/k.db" 'PRAGMA integrity_check' 2>&1)
    if [ "$check" != ok ]; then
        echo "FAIL: round $round: integrity: $check"
        exit 1
    fi
    # Killed before the table was made: nothing to look at yet.
    [ "$(sqlite3 "$WORK/k.db" "SELECT count(*) FROM sqlite_master WHERE name = 'contacts'")" = 1 ] || continue
    # Whole records only: the computed balance and the day entered are always there.
    bad=$(sqlite3 "$WORK/k.db" "SELECT count(*) FROM contacts WHERE surname NOT GLOB 'K[0-9][0-9][0-9][0-9][0-9]' OR balance != 1000 OR entered IS NULL OR version != 1")
    if [ "$bad" != 0 ]; then
        echo "FAIL: round $round: $bad partial records"
        exit 1
    fi
done
# Every run starts its numbering again: each number's records were saved in order, so
# the count of K00001 is at least that of any later number.
# The table is made by the first save: a loaded machine may kill every run before one.
sqlite3 "$WORK/k.db" "CREATE TABLE IF NOT EXISTS contacts (id INTEGER PRIMARY KEY, surname TEXT)"
gaps=$(sqlite3 "$WORK/k.db" "SELECT count(*) FROM (SELECT surname, count(*) n FROM contacts GROUP BY surname) a JOIN (SELECT surname, count(*) n FROM contacts GROUP BY surname) b ON b.surname > a.surname AND b.n > a.n")
[ "$gaps" = 0 ] || { echo "FAIL: a save went missing before a later one"; exit 1; }
if [ -n "$SAVER" ]; then
    deadline=$((SECONDS + 30))
    for r in $(seq 1 "$ROUNDS"); do
        [ $SECONDS -lt $deadline ] || break
        "$SAVER" "$WORK/s.db" 100000 >"$WORK/said" &
        pid=$!
        sleep "0.0$((RANDOM % 20))"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        [ -s "$WORK/said" ] || continue
        [ "$(sqlite3 "$WORK/s.db" 'PRAGMA integrity_check')" = ok ] || { echo "FAIL: saver round $r: integrity"; exit 1; }
        # The last line may be cut short by the kill; every whole one is a confirmed save.
        said=$(sed '$d' "$WORK/said" | tr '\n' ',' | sed 's/,$//')
        [ -n "$said" ] || continue
        n=$(sed '$d' "$WORK/said" | wc -l)
        kept=$(sqlite3 "$WORK/s.db" "SELECT count(*) FROM saves WHERE id IN ($said)")
        [ "$kept" = "$n" ] || { echo "FAIL: saver round $r: $n saves confirmed, $kept kept"; exit 1; }
    done
    echo "kill: storage: $r rounds, $(sqlite3 "$WORK/s.db" 'SELECT count(*) FROM saves') saves, every confirmed one kept"
fi
echo "kill: $round rounds, $(sqlite3 "$WORK/k.db" 'SELECT count(*) FROM contacts') records, all sound"
