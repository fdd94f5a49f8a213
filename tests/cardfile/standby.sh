#!/bin/bash
# A clerk whose connection is a streaming standby (made by pg_basebackup -R from the
# server of tests/pg/withpg.sh): it searches and exports, and is told that saves need
# the primary, where the program once stopped with status 1 on the refused LISTEN. With
# the standby named for reading beside the primary, reads come from the standby and
# saves go to the primary.
#   standby.sh CARDFILE SOURCE-DIR
CARDFILE=$(realpath "$1")
SRC=$(realpath "$2")
. "$SRC/tests/host/tmux/lib.sh"
[ -n "${TESK_PG:-}" ] || { echo "FAIL: no server: run under tests/pg/withpg.sh"; exit 1; }
q() { psql -XqAt -c "$1"; }
form=$SRC/demos/cardfile/contacts.form
"$CARDFILE" --db "$TESK_PG" --import "$SRC/demos/cardfile/contacts.csv" "$form" >/dev/null || fail "import"

# The standby, run as the primary is.
bin=$(dirname "${TESK_PG_CTL##* }")
as=(${TESK_PG_CTL% *})
[ "${as[0]}" = "${TESK_PG_CTL##* }" ] && as=()
sdir=$(mktemp -d /tmp/tesk-standby.XXXXXX)
chmod 755 "$sdir"
sport=$((PGPORT + 2))
cp "$PGPASSFILE" "$sdir/pgpass"
printf '%s:%s:*:tesk:tesk-owner-secret\n' "$sdir" "$sport" >>"$sdir/pgpass"
chmod 600 "$sdir/pgpass"
[ "$(id -u)" = 0 ] && chown -R 65534:65534 "$sdir"
trap '"${as[@]}" "$bin/pg_ctl" -D "$sdir/data" -m immediate -w stop >/dev/null 2>&1; rm -rf "$sdir"; cleanup' EXIT
PGPASSFILE=$sdir/pgpass "${as[@]}" env PGPASSFILE="$sdir/pgpass" "$bin/pg_basebackup" -h "$PGHOST" -p "$PGPORT" \
    -U tesk -D "$sdir/data" -R -X stream -c fast >"$sdir/backup.log" 2>&1 || { cat "$sdir/backup.log"; fail "pg_basebackup"; }
printf "unix_socket_directories = '%s'\nport = %s\n" "$sdir" "$sport" >>"$sdir/data/postgresql.conf"
"${as[@]}" "$bin/pg_ctl" -D "$sdir/data" -l "$sdir/log" -w -t 30 start >/dev/null || { cat "$sdir/log"; fail "standby"; }
cp "$sdir/pgpass" "$WORK/pgpass"
chmod 600 "$WORK/pgpass"
export PGPASSFILE=$WORK/pgpass
sdb="postgresql:///cards?host=$sdir&port=$sport"
[ "$(psql -XqAt -d "$sdb" -c 'SELECT pg_is_in_recovery()')" = t ] || fail "not a standby"
rows=$(q "SELECT count(*) FROM contacts")
[ "$(psql -XqAt -d "$sdb" -c 'SELECT count(*) FROM contacts')" = "$rows" ] || fail "the standby lacks the records"

# Exports from the standby: every record.
"$CARDFILE" --db "$sdb" --export "$WORK/out.csv" "$form" 2>"$WORK/export.err" || fail "export: $(cat "$WORK/export.err")"
[ "$(($(python3 -c 'import csv,sys; print(sum(1 for _ in csv.reader(open(sys.argv[1], encoding="utf-8"))))' "$WORK/out.csv") - 1))" = "$rows" ] ||
    fail "the export from the standby is not every record"
# An import is refused with the reason.
if "$CARDFILE" --db "$sdb" --import "$SRC/demos/cardfile/contacts.csv" "$form" >/dev/null 2>"$WORK/import.err"; then
    fail "an import went to a standby"
fi
grep -q "saves need the primary" "$WORK/import.err" || fail "the import not told why: $(cat "$WORK/import.err")"

# Reads from the standby beside a primary for saves: with the standby's replay paused,
# a change on the primary is not in the routed export, and the routed import goes in
# on the primary.
psql -XqAt -d "$sdb" -c 'SELECT pg_wal_replay_pause()' >/dev/null || fail "pause the standby"
q "UPDATE contacts SET company = 'Only On The Primary' WHERE surname = 'Varne'" >/dev/null
CARDFILE_READ_DB=$sdb "$CARDFILE" --db "$TESK_PG" --export "$WORK/routed.csv" "$form" >/dev/null 2>"$WORK/routed.err" ||
    fail "routed export: $(cat "$WORK/routed.err")"
! grep -q "Only On The Primary" "$WORK/routed.csv" || fail "the routed export read the primary"
grep -q "Varne" "$WORK/routed.csv" || fail "the routed export lacks Varne"
head -3 "$SRC/demos/cardfile/contacts.csv" >"$WORK/two.csv"
CARDFILE_READ_DB=$sdb "$CARDFILE" --db "$TESK_PG" --import "$WORK/two.csv" "$form" >/dev/null 2>"$WORK/routed.err" ||
    fail "routed import: $(cat "$WORK/routed.err")"
[ "$(q "SELECT count(*) FROM contacts")" = $((rows + 2)) ] || fail "the routed import is not on the primary"
psql -XqAt -d "$sdb" -c 'SELECT pg_wal_replay_resume()' >/dev/null

start 80 25
run "env PGPASSFILE=$PGPASSFILE PGUSER=tesk '$CARDFILE' --db '$sdb' '$form'"
expect 10 'pane | tr -d "║\n" | tr -s " " | grep -q "this server is a standby: saves need the primary"' \
    "not told that saves need the primary"
expect 5 'pane_has "Enter search"' "no search form on the standby"
expect 5 '! pane_has "saves need the primary"' "the message stays"
T send-keys -t t -l varne
T send-keys -t t Enter
expect 5 'pane_has "Surname        Varne"' "no search on the standby"
expect 5 'pane_has "Stop searching"' "no record menu on the standby"
T send-keys -t t Up Enter
expect 5 'pane_has "Enter search"' "stop searching"
T send-keys -t t Escape
expect 5 'pane_has "^status=0"' "the clerk on the standby did not leave well"
echo "cardfile on a standby: passed"
