#!/bin/bash
# Twenty clerks idle at the search form, each cardfile in a terminal of its own, while
# the PostgreSQL server stops (fast: every connection cut) and starts again (under
# tests/pg/withpg.sh): none spins while the server is away (its CPU time read from
# /proc), and all are connected again within 10 seconds of its return, after which a
# search still works. And a server with no room left says so.
#   idleclerks.sh CARDFILE SOURCE-DIR
CARDFILE=$(realpath "$1")
SRC=$(realpath "$2")
. "$SRC/tests/host/tmux/lib.sh"
[ -n "${TESK_PG:-}" ] || { echo "FAIL: no server: run under tests/pg/withpg.sh"; exit 1; }
q() { psql -XqAt -c "$1"; }
clerks=20

"$CARDFILE" --db "$TESK_PG" --import "$SRC/demos/cardfile/contacts.csv" "$SRC/demos/cardfile/contacts.form" >/dev/null ||
    fail "import"
pg="PGHOST=$PGHOST PGPORT=$PGPORT PGUSER=$PGUSER PGDATABASE=$PGDATABASE PGPASSFILE=$PGPASSFILE"
clerk="exec env -i PATH=\"$PATH\" HOME=\"$WORK\" LANG=C.UTF-8 TERM=tmux-256color $pg '$CARDFILE' --db '$TESK_PG' '$SRC/demos/cardfile/contacts.form'"
connected() { q "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'cardfile' AND backend_type = 'client backend'"; }

start 80 25
pids=()
for i in $(seq 1 $clerks); do
    T new-window -d -t t: -n "c$i" "$clerk"
    pids+=("$(T display -p -t "t:c$i" '#{pane_pid}')")
done
has() { T capture-pane -p -t "t:c$1" | grep -q -- "$2"; }
for i in $(seq 1 $clerks); do waitfor 10 "has $i 'Enter search'" || fail "clerk $i: no search form"; done
waitfor 10 '[ "$(connected)" = $clerks ]' || fail "only $(connected) of $clerks clerks connected"

# Clock ticks of CPU (user and system) each clerk has used.
ticks() { for p in "${pids[@]}"; do awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$p/stat"; done; }
hz=$(getconf CLK_TCK)
$TESK_PG_CTL -D "$TESK_PG_DATA" -m fast -w stop >/dev/null || fail "the server did not stop"
sleep 1  # the cut, heard
mapfile -t before < <(ticks)
t0=$(date +%s%N)
sleep 5
mapfile -t after < <(ticks)
t1=$(date +%s%N)
worst=0
for i in "${!pids[@]}"; do
    [ -d "/proc/${pids[$i]}" ] || fail "clerk $((i + 1)) ended with the server away"
    # Per mille of a core over the wait.
    pm=$(( (after[i] - before[i]) * 1000000000000 / hz / (t1 - t0) ))
    [ "$pm" -gt "$worst" ] && worst=$pm
done
echo "busiest clerk with the server away: $worst per mille of a core"
[ "$worst" -le 30 ] || fail "a clerk spun with the server away: $worst per mille of a core"

$TESK_PG_CTL -D "$TESK_PG_DATA" -w -l "$TESK_PG_DIR/log" start >/dev/null || fail "the server did not start"
back=$(date +%s%N)
waitfor 10 '[ "$(connected)" = $clerks ]' || fail "10 s after the server came back only $(connected) of $clerks clerks are connected"
echo "all $clerks clerks connected again in $(( ($(date +%s%N) - back) / 1000000 )) ms"
# And they work: one searches.
T send-keys -t t:c1 -l varne
T send-keys -t t:c1 Enter
waitfor 5 "has 1 'Edit this record'" || fail "clerk 1 cannot search after the restart"

# A server with no slot left for the clerk says so, not that it cannot be reached.
q "ALTER ROLE clerk CONNECTION LIMIT 0" >/dev/null
out=$(PGUSER=clerk "$CARDFILE" --db "$TESK_PG" --export "$WORK/out.csv" "$SRC/demos/cardfile/contacts.form" 2>&1) &&
    fail "an export with no room on the server succeeded"
case $out in
*"the database server has no room for another clerk"*) ;;
*) fail "no room, told: $out" ;;
esac
echo "cardfile idle clerks through a restart: passed"
