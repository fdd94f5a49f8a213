#!/bin/bash
# A clerk saving record after record, killed (kill -9) at random moments a few hundred
# times: the database always passes its integrity check, every record in it is whole,
# and no save is lost that the database had reported done (each kept record's number
# is one that was typed, and they come in order with none missing before the last).
# Then the storage alone, saying each save's number once it returned: every number
# said is in the database after the kill.
# With postgresql (under tests/pg/withpg.sh), the same against the server, and then the
# server itself stopped at once (as by a power cut) during saves and during imports.
# A query that fails fails the test with its message, and a run that saved fewer than a
# set number of records proves nothing and fails too.
# usage: kill.sh CARDFILE-SCRIPT SOURCE-DIR [ROUNDS [KILLSAVER [sqlite|postgresql]]]
set -u
CF=$1
SRC=$2
ROUNDS=${3:-200}
SAVER=${4:-}
ENGINE=${5:-sqlite}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FORM=$SRC/demos/cardfile/contacts.form
# From within $(...) too: the whole test stops with the query's own message.
broken() {
    echo "FAIL: the query $1 failed: $2" >&2
    kill -TERM $$
    exit 1
}
# The fewest saves a run must have made before it may pass.
LEAST=${KILL_LEAST:-20}
if [ "$ENGINE" = sqlite ]; then
    K=$WORK/k.db S=$WORK/s.db
    qk() { local o; o=$(sqlite3 -bail "$K" "$1" 2>&1) || broken "$1" "$o"; printf '%s\n' "$o"; }
    qs() { local o; o=$(sqlite3 -bail "$S" "$1" 2>&1) || broken "$1" "$o"; printf '%s\n' "$o"; }
    sound() { sqlite3 "$1" 'PRAGMA integrity_check' 2>&1; }
    made() { [ "$(qk "SELECT count(*) FROM sqlite_master WHERE name = 'contacts'")" = 1 ]; }
    notnumber="surname NOT GLOB 'K[0-9][0-9][0-9][0-9][0-9]'"
else
    K=$TESK_PG S=$TESK_PG
    qk() { local o; o=$(psql -XqAt -v ON_ERROR_STOP=1 -c "$1" 2>&1) || broken "$1" "$o"; printf '%s\n' "$o"; }
    qs() { qk "$1"; }
    sound() { echo ok; }  # the server keeps its tables whole; what is in them is looked at below
    made() { [ "$(qk "SELECT count(*) FROM pg_tables WHERE tablename = 'contacts'")" = 1 ]; }
    notnumber="surname !~ '^K[0-9]{5}\$'"
fi
# Saves without end: each new record's surname is its number.
{
    echo 'at 1'
    for i in $(seq 1 400); do
        printf 'key F5\nwait 1\ntype K%05d\nkey Esc\nwait 1\nkey Down Enter\nwait 5\n' "$i"
    done
    echo 'key Esc'
} >"$WORK/script"
# How long a clerk takes here from its start to its first save (ms): the moments to kill
# at are spread over twice that, so that a slow machine (a sanitizer's build on two busy
# cores) kills as often after saves as a fast one. A failed look (the file being written)
# is only a look too soon.
firstsave() {
    "$CF" --db "$K" "$FORM" "$WORK/script" /dev/null &
    local pid=$! start=${EPOCHREALTIME/./} n=0
    while [ "${n:-0}" -lt 1 ] && [ $(((${EPOCHREALTIME/./} - start) / 1000000)) -lt 60 ]; do
        sleep 0.005
        if [ "$ENGINE" = sqlite ]; then n=$(sqlite3 "$K" 'SELECT count(*) FROM contacts' 2>/dev/null)
        else n=$(psql -XqAt -c 'SELECT count(*) FROM contacts' 2>/dev/null); fi
    done
    echo $(((${EPOCHREALTIME/./} - start) / 1000))
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
# A moment to kill at, up to the span: a connection to the server takes longer to make
# than a file's, so its span starts longer.
span=300
[ "$ENGINE" = postgresql ] && span=500
first=$(firstsave)
[ $((2 * first)) -gt $span ] && span=$((2 * first))
pause() { local ms=$((RANDOM * 32768 + RANDOM)); ms=$((ms % span)); printf '%d.%03d\n' $((ms / 1000)) $((ms % 1000)); }
# The server's runs leave time for its own stops below.
budget=60
[ "$ENGINE" = postgresql ] && budget=30
deadline=$((SECONDS + budget))
for round in $(seq 1 "$ROUNDS"); do
    [ $SECONDS -lt $deadline ] || break
    "$CF" --db "$K" "$FORM" "$WORK/script" /dev/null &
    pid=$!
    sleep "$(pause)"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    check=$(sound "$K")
    if [ "$check" != ok ]; then
        echo "FAIL: round $round: integrity: $check"
        exit 1
    fi
    # Killed before the table was made: nothing to look at yet.
    made || continue
    # Whole records only: the computed balance and the day entered are always there.
    bad=$(qk "SELECT count(*) FROM contacts WHERE $notnumber OR balance != 1000 OR entered IS NULL OR version != 1")
    if [ "$bad" != 0 ]; then
        echo "FAIL: round $round: $bad partial records"
        exit 1
    fi
done
# Every run starts its numbering again: each number's records were saved in order, so
# the count of K00001 is at least that of any later number.
made || { echo "FAIL: $round rounds and not one record saved"; exit 1; }
gaps=$(qk "SELECT count(*) FROM (SELECT surname, count(*) n FROM contacts GROUP BY surname) a JOIN (SELECT surname, count(*) n FROM contacts GROUP BY surname) b ON b.surname > a.surname AND b.n > a.n")
[ "$gaps" = 0 ] || { echo "FAIL: a save went missing before a later one"; exit 1; }
records=$(qk 'SELECT count(*) FROM contacts')
[ "$records" -ge "$LEAST" ] || { echo "FAIL: only $records records saved in $round rounds (at least $LEAST wanted)"; exit 1; }
if [ -n "$SAVER" ]; then
    confirmed=0
    deadline=$((SECONDS + budget / 2))
    for r in $(seq 1 "$ROUNDS"); do
        [ $SECONDS -lt $deadline ] || break
        "$SAVER" "$S" 100000 >"$WORK/said" &
        pid=$!
        sleep "$(pause)"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        [ -s "$WORK/said" ] || continue
        [ "$(sound "$S")" = ok ] || { echo "FAIL: saver round $r: integrity"; exit 1; }
        # The last line may be cut short by the kill; every whole one is a confirmed save.
        said=$(sed '$d' "$WORK/said" | tr '\n' ',' | sed 's/,$//')
        [ -n "$said" ] || continue
        n=$(sed '$d' "$WORK/said" | wc -l)
        kept=$(qs "SELECT count(*) FROM saves WHERE id IN ($said)")
        [ "$kept" = "$n" ] || { echo "FAIL: saver round $r: $n saves confirmed, $kept kept"; exit 1; }
        confirmed=$((confirmed + n))
    done
    [ "$confirmed" -ge "$LEAST" ] || { echo "FAIL: only $confirmed saves confirmed in $r rounds (at least $LEAST wanted)"; exit 1; }
    echo "kill: storage: $r rounds, $confirmed saves confirmed, every one kept"
fi
echo "kill: $round rounds killed within $span ms of their start (a first save took $first ms), $(qk 'SELECT count(*) FROM contacts') records, all sound"
[ "$ENGINE" = postgresql ] || exit 0

# ---- the server stopped at once while a clerk saves, and started again a moment later:
# every save said is there, and a save cut off is told in the clerk's words (a commit
# cut off is learned once the server is back, and the clerk goes on saving).
restart() { $TESK_PG_CTL -D "$TESK_PG_DATA" -w -l "$TESK_PG_DIR/log" start >/dev/null; }
lost='^killsaver: the (connection to the database server was lost|database server (cannot be reached|is shutting down|is starting up))'
confirmed=0
for r in 1 2 3 4 5; do
    "$SAVER" "$S" 100000 >"$WORK/said" 2>"$WORK/err" &
    pid=$!
    sleep "0.$((RANDOM % 3 + 1))"
    $TESK_PG_CTL -D "$TESK_PG_DATA" -m immediate -w stop >/dev/null
    sleep "0.$((RANDOM % 5))"
    restart
    sleep 0.5
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if [ -s "$WORK/err" ]; then
        grep -qE "$lost" "$WORK/err" || { echo "FAIL: server stop $r: told $(cat "$WORK/err")"; exit 1; }
    fi
    said=$(sed '$d' "$WORK/said" | tr '\n' ',' | sed 's/,$//')
    n=$(sed '$d' "$WORK/said" | wc -l)
    [ -n "$said" ] || continue
    kept=$(qs "SELECT count(*) FROM saves WHERE id IN ($said)")
    [ "$kept" = "$n" ] || { echo "FAIL: server stop $r: $n saves confirmed, $kept kept"; exit 1; }
    confirmed=$((confirmed + n))
done
[ "$confirmed" -ge "$LEAST" ] || { echo "FAIL: only $confirmed saves confirmed around the server's stops"; exit 1; }
# ---- and during imports: each import is all there or not there at all, there when it
# was told added and absent when it was told refused.
printf 'surname,state,amount1,since\r\n' >"$WORK/big.csv"
seq -f 'I%05g,IA,1.00,1988-01-01' 1 20000 | sed 's/$/\r/' >>"$WORK/big.csv"
qk 'DROP TABLE IF EXISTS contacts' >/dev/null
told=0 refused=0
for r in 1 2 3 4 5 6; do
    "$CF" --db "$K" --import "$WORK/big.csv" "$FORM" >/dev/null 2>"$WORK/err" &
    pid=$!
    sleep "0.$((RANDOM % 5))"
    if [ $((r % 2)) = 0 ]; then
        $TESK_PG_CTL -D "$TESK_PG_DATA" -m immediate -w stop >/dev/null
        (sleep "0.$((RANDOM % 5))"; restart) &
        wait "$pid" && told=$((told + 1))
        wait
        grep -q 'refused; the database is as it was' "$WORK/err" && refused=$((refused + 1))
    else
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null && told=$((told + 1))
    fi
    made || continue
    n=$(qk "SELECT count(*) FROM contacts")
    [ $((n % 20000)) = 0 ] || { echo "FAIL: import $r: $n records, a part of an import"; exit 1; }
    [ "$n" -ge $((told * 20000)) ] || { echo "FAIL: import $r: $told imports told done, $n records"; exit 1; }
    [ "$n" -le $(((r - refused) * 20000)) ] || { echo "FAIL: import $r: $refused of $r told refused, $n records"; exit 1; }
    [ "$(qk "SELECT count(*) FROM contacts WHERE surname__key IS NULL OR balance != 100")" = 0 ] ||
        { echo "FAIL: import $r: records not whole"; exit 1; }
done
echo "kill: the server stopped during saves and imports: every confirmed save kept, every import whole or absent"
