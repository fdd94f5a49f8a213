#!/bin/bash
# Clerks through a pooler in transaction mode (pgbouncer on a private socket, in front of
# the server of tests/pg/withpg.sh): searches and saves work on a pool of two server
# connections; without cardfile-relay the clerk is told that live refresh is off; with
# it a save by one clerk reaches the screen of the clerk showing that record, through the
# relay's one LISTEN, and wakes no clerk showing another. A full pool is said, in time.
#   pooled.sh CARDFILE CARDFILE-RELAY SOURCE-DIR
CARDFILE=$(realpath "$1")
RELAY=$(realpath "$2")
SRC=$(realpath "$3")
. "$SRC/tests/host/tmux/lib.sh"
[ -n "${TESK_PG:-}" ] || { echo "FAIL: no server: run under tests/pg/withpg.sh"; exit 1; }
command -v pgbouncer >/dev/null || [ -x /usr/sbin/pgbouncer ] || { echo "FAIL: no pgbouncer (tools/deps.sh test)"; exit 1; }
PGB=$(command -v pgbouncer || echo /usr/sbin/pgbouncer)
q() { psql -XqAt -c "$1"; }

# The pooler, run as nobody when we are root (it will not run as root).
pool=$(mktemp -d /tmp/tesk-pgb.XXXXXX)
chmod 755 "$pool"
as=()
[ "$(id -u)" = 0 ] && { chown 65534:65534 "$pool"; as=(setpriv --reuid=65534 --regid=65534 --clear-groups); }
bport=$((PGPORT + 1))
printf '"tesk" "tesk-owner-secret"\n' >"$pool/users"
cat >"$pool/pgbouncer.ini" <<INI
[databases]
cards = host=$PGHOST port=$PGPORT dbname=cards
[pgbouncer]
listen_addr =
unix_socket_dir = $pool
listen_port = $bport
auth_type = scram-sha-256
auth_file = $pool/users
pool_mode = transaction
default_pool_size = 2
max_client_conn = 20
query_wait_timeout = 10
logfile = $pool/log
pidfile = $pool/pid
INI
chmod 644 "$pool"/*
"${as[@]}" "$PGB" -d "$pool/pgbouncer.ini" >/dev/null 2>&1 || { cat "$pool/log"; echo "FAIL: pgbouncer did not start"; exit 1; }
trap 'kill $(cat "$pool/pid" 2>/dev/null) 2>/dev/null; [ -n "${relaypid:-}" ] && kill $relaypid 2>/dev/null; rm -rf "$pool"; cleanup' EXIT
for _ in $(seq 50); do [ -S "$pool/.s.PGSQL.$bport" ] && break; sleep 0.1; done
printf '%s:%s:*:tesk:tesk-owner-secret\n' "$pool" "$bport" >>"$PGPASSFILE"

"$CARDFILE" --db "$TESK_PG" --import "$SRC/demos/cardfile/contacts.csv" "$SRC/demos/cardfile/contacts.form" >/dev/null ||
    fail "import"
id=$(q "SELECT id FROM contacts WHERE surname__key >= 'varne' ORDER BY surname__key, id LIMIT 1")
other=$(q "SELECT id FROM contacts WHERE surname__key >= 'petrov' ORDER BY surname__key, id LIMIT 1")
sock=$WORK/relay.sock
pooled="PGHOST=$pool PGPORT=$bport PGUSER=tesk PGDATABASE=cards PGPASSFILE=$PGPASSFILE"
form=$SRC/demos/cardfile/contacts.form
backends() { q "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid() AND application_name <> 'cardfile-relay'"; }

# A full pool: the clerk waits no longer than its connection's time limit (5 s here)
# and is told, where it once showed a blank screen for the pooler's whole wait.
for _ in 1 2; do psql -XqAt -h "$pool" -p "$bport" -d cards -c "BEGIN; SELECT pg_sleep(9)" >/dev/null & done
sleep 0.5
t0=$(date +%s)
if env $pooled "$CARDFILE" --db postgresql:///cards --export "$WORK/full.csv" "$form" >/dev/null 2>"$WORK/full.err"; then
    fail "an export through a full pool"
fi
waited=$(($(date +%s) - t0))
grep -q "no answer from the database server within 5 s: a pooler's connections all taken" "$WORK/full.err" ||
    fail "a full pool not told: $(cat "$WORK/full.err")"
[ "$waited" -le 7 ] || fail "waited $waited s on a full pool"
wait

start 80 25
# Without the relay: searches work, and the clerk is told live refresh is off.
run "env $pooled '$CARDFILE' --db postgresql:///cards '$form'"
expect 10 'pane_has "Live refresh is off: the connection goes through a pooler"' "not told live refresh is off"
expect 5 '! pane_has "Live refresh is off"' "the message stays"
T send-keys -t t -l varne
T send-keys -t t Enter
expect 5 'pane_has "Edit this record"' "no record found through the pooler"
T send-keys -t t Up Enter
expect 5 'pane_has "Enter search"' "stop searching"
T send-keys -t t Escape
expect 5 'pane_has "^status=0"' "the clerk did not leave"

# With it: one LISTEN for the machine, three clerks.
"$RELAY" --db "$TESK_PG" "$sock" 2>"$WORK/relay.err" &
relaypid=$!
for _ in $(seq 50); do [ -S "$sock" ] && break; sleep 0.1; done
[ -S "$sock" ] || fail "the relay made no socket: $(cat "$WORK/relay.err")"
clerk="env $pooled CARDFILE_RELAY=$sock '$CARDFILE' --db postgresql:///cards '$form'"
for w in b c; do
    T new-window -d -t t: -n $w "env -i PATH=\"$PATH\" HOME=\"$WORK\" LANG=C.UTF-8 TERM=tmux-256color PS1='$ ' sh"
done
panew() { T capture-pane -p -t "t:$1"; }
has() { panew "$1" | grep -q -- "$2"; }
sendw() { T send-keys -t "t:$1" "${@:2}"; }
waitfor 5 'has b "^\$" && has c "^\$"' || fail "more windows"
run "$clerk"
expect 10 'pane_has "Enter search"' "clerk A: no search form"
! pane_has "Live refresh is off" || fail "clerk A told live refresh is off with the relay"
for w in b c; do
    sendw $w -l "$clerk; echo status=\$?"
    sendw $w Enter
    waitfor 10 "has $w 'Enter search'" || fail "clerk $w: no search form"
done
T send-keys -t t -l varne
T send-keys -t t Enter
expect 5 'pane_has "Edit this record"' "clerk A: no record menu"
sendw c -l petrov
sendw c Enter
waitfor 5 'has c "Edit this record"' || fail "clerk C: no record menu"
sendw b -l varne
sendw b Enter
waitfor 5 'has b "Edit this record"' || fail "clerk B: no record menu"
sendw b Enter
waitfor 3 'has b "Esc end-of-form menu"' || fail "clerk B: not editing"
sendw b Tab Tab F9
sendw b -l "Pooled Ltd"
sendw b Escape
waitfor 3 'has b "Save this record"' || fail "clerk B: no end-of-form menu"
# Whom the save wakes: a woken clerk reads its socket (recvfrom); one not woken reads nothing.
apid=$(pgrep -n -P "$(T display -p -t t '#{pane_pid}')" cardfile)
cpid=$(pgrep -n -P "$(T display -p -t t:c '#{pane_pid}')" cardfile)
[ -n "$apid" ] && [ -n "$cpid" ] || fail "the clerks' processes"
strace -qq -e trace=recvfrom,recvmsg,read -p "$apid" -o "$WORK/a.trace" & tra=$!
strace -qq -e trace=recvfrom,recvmsg,read -p "$cpid" -o "$WORK/c.trace" & trc=$!
sleep 0.5
sendw b Down Enter
waitfor 5 "has b 'Record $id saved'" || fail "clerk B: save not confirmed"
expect 5 'pane_has "Company        Pooled Ltd"' "clerk A's screen not redrawn through the relay"
pane_has "Someone changed this record: it is shown as it is now" || fail "clerk A not told"
sleep 0.5
kill $tra $trc; wait $tra $trc 2>/dev/null
grep -q recvfrom "$WORK/a.trace" || fail "the trace saw clerk A not woken"
! grep -q recvfrom "$WORK/c.trace" || fail "clerk C, showing record $other, woken by the save of $id: $(grep recvfrom "$WORK/c.trace")"
[ "$(q "SELECT company, version FROM contacts WHERE id = $id")" = "Pooled Ltd|2" ] || fail "the save through the pooler"
# Four clerks and the psql here; two server connections for the clerks, one for the relay.
n=$(backends)
[ "$n" -le 2 ] || fail "$n server connections for the clerks behind a pool of two"
[ "$(q "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'cardfile-relay'")" = 1 ] ||
    fail "not one relay connection"

sendw b Space
for w in b c; do
    waitfor 5 "has $w 'Edit this record'" || fail "clerk $w: no record menu at the end"
    sendw $w Up Enter
    waitfor 5 "has $w 'Enter search'" || fail "clerk $w: stop searching"
    sendw $w Escape
    waitfor 5 "has $w '^status=0'" || fail "clerk $w did not leave"
done
T send-keys -t t Up Enter
expect 5 'pane_has "Enter search"' "clerk A: stop searching at the end"
T send-keys -t t Escape
expect 5 'pane_has "^status=0"' "clerk A did not leave"
echo "cardfile through a pooler in transaction mode: passed"
