# The server's own failures, read by cardfile.sh on the postgresql engine (its q, run,
# fail, $CF, $FORM, $WORK and $DB): each a clear message and a status, or a retry,
# never a hang; and a password shown nowhere.

fresh
q 'GRANT ALL ON contacts TO clerk' >/dev/null
# Connections that cannot be made: the status, the message, and no password in it.
conncase() {  # DB WANTED-MESSAGE
    if "$CF" --db "$1" --export "$WORK/x.csv" "$FORM" >/dev/null 2>"$WORK/err"; then
        fail "opened $1"
    else
        [ $? = 1 ] || fail "status for $1"
    fi
    grep -qF "$2" "$WORK/err" || fail "$1: wanted $2, got: $(cat "$WORK/err")"
    grep -q "sesame" "$WORK/err" && fail "a password shown: $(cat "$WORK/err")"
}
conncase "postgresql:///cards?user=clerk&password=opensesame" 'password authentication failed for user "clerk"'
conncase "postgresql:dbname=cards user=clerk password='open sesame'" 'password authentication failed'
conncase "postgresql:///nosuch" 'database "nosuch" does not exist'
# Every spelling libpq takes of a secret: a key escaped in a URI, sslpassword, quoted words.
conncase "postgresql:///cards?user=clerk&%70assword=opensesame" 'password authentication failed'
conncase "postgresql:///cards?user=clerk&%70ass%77ord=opensesame&sslpassword=sesame2" 'password authentication failed'
conncase "postgresql:dbname=cards user=clerk sslpassword=sesame password = 'open\' sesame'" 'password authentication failed'
# No password anywhere: where libpq looked for one is told.
printf '%s:%s:*:tesk:tesk-owner-secret\n' "$PGHOST" "$PGPORT" >"$WORK/pgpass"
chmod 600 "$WORK/pgpass"
PGPASSFILE=$WORK/pgpass conncase "postgresql:///cards?user=clerk" \
    "the password file $WORK/pgpass has no line for $PGHOST:$PGPORT:cards:clerk"
PGPASSFILE=$WORK/nopgpass conncase "postgresql:///cards?user=clerk" "the password file $WORK/nopgpass is missing"
chmod 644 "$WORK/pgpass"
PGPASSFILE=$WORK/pgpass conncase "postgresql:///cards?user=clerk" "the password file $WORK/pgpass is not read"
conncase "postgresql:///cards?host=$WORK" 'cannot connect to the database server'
conncase "postgresql://nobody:sesame@/cards?host=$WORK" 'cannot connect to the database server'

# The clerk's password: not in the process list while the program runs, nor in what it says.
mkfifo "$WORK/fifo"
"$CF" --db "postgresql://clerk:clerk-secret@/cards?application_name=cardfile" "$FORM" "$WORK/fifo" "$WORK/transcript" &
pid=$!
for _ in $(seq 500); do
    [ "$(q "SELECT count(*) FROM pg_stat_activity WHERE usename = 'clerk'")" = 1 ] && break
done
tr '\0' ' ' <"/proc/$pid/cmdline" >"$WORK/cmdline"
grep -q 'postgresql://clerk@/cards' "$WORK/cmdline" || fail "process title: $(cat "$WORK/cmdline")"
grep -q secret "$WORK/cmdline" && fail "the password in the process list: $(cat "$WORK/cmdline")"
printf 'at 1\nkey Esc\n' >"$WORK/fifo"
wait "$pid" || fail "the clerk's run"
"$CF" --db "postgresql://clerk:clerk-secret@/cards" --import "$SRC/demos/cardfile/contacts.csv" "$FORM" >"$WORK/out" ||
    fail "import as the clerk"
grep -q 'records added to postgresql://clerk@/cards\($\|;\)' "$WORK/out" || fail "import told: $(cat "$WORK/out")"
# The same with the password's key escaped, and sslpassword beside it: the process list
# and the message show neither.
"$CF" --db "postgresql:///cards?user=clerk&%70assword=clerk-secret&sslpassword=key-secret&application_name=x" \
    "$FORM" "$WORK/fifo" "$WORK/transcript" &
pid=$!
for _ in $(seq 500); do
    [ "$(q "SELECT count(*) FROM pg_stat_activity WHERE usename = 'clerk'")" = 1 ] && break
done
tr '\0' ' ' <"/proc/$pid/cmdline" >"$WORK/cmdline"
grep -q 'postgresql:///cards?user=clerk&application_name=x' "$WORK/cmdline" || fail "process title: $(cat "$WORK/cmdline")"
grep -q secret "$WORK/cmdline" && fail "the password in the process list: $(cat "$WORK/cmdline")"
printf 'at 1\nkey Esc\n' >"$WORK/fifo"
wait "$pid" || fail "the clerk's run"
"$CF" --db "postgresql:///cards?user=clerk&%70assword=clerk-secret" --import "$SRC/demos/cardfile/contacts.csv" "$FORM" \
    >"$WORK/out" || fail "import as the clerk, the key escaped"
grep -q 'records added to postgresql:///cards?user=clerk\($\|;\)' "$WORK/out" || fail "import told: $(cat "$WORK/out")"
"$CF" --help | grep -q secret && fail "help"

# A clerk who may only read: browsing, and every change refused as for a read-only file.
q "CREATE ROLE reader LOGIN PASSWORD 'reader-secret'; GRANT SELECT ON contacts TO reader" >/dev/null
before=$(dumpsum)
printf '%s\n' 'at 1' 'dump' 'wait 5' 'type varne' 'key Enter' 'wait 1' 'key Enter' 'wait 1' 'dump' 'wait 5' \
    'key Down Down Down Enter' 'wait 1' 'key F5' 'wait 1' 'dump' 'wait 5' 'key Esc' >"$WORK/script"
"$CF" --db "postgresql://reader:reader-secret@/cards" "$FORM" "$WORK/script" "$WORK/transcript" || fail "reader's run"
grep -q 'can only be read: search and browse only' "$WORK/transcript" || fail "read-only told"
grep -q 'can only be read: no changes' "$WORK/transcript" || fail "read-only edit refused"
grep -q 'can only be read: no new records' "$WORK/transcript" || fail "read-only add refused"
grep -q '║ Surname        Varne' "$WORK/transcript" || fail "the reader browses"
[ "$(dumpsum)" = "$before" ] || fail "the reader changed the table"
q 'DROP OWNED BY reader; DROP ROLE reader' >/dev/null

# A record another program holds locked: the wait is bounded, the clerk told, the typing
# kept; whichever of the office's limits comes first says what happened.
id=$(q "SELECT id FROM contacts WHERE surname__key >= 'varne' ORDER BY surname__key, id LIMIT 1")
was=$(q "SELECT company FROM contacts WHERE id = $id")
lockcase() {  # PGOPTIONS WANTED-MESSAGE
    psql -XqAt -c "BEGIN" -c "SELECT id FROM contacts WHERE id = $id FOR UPDATE" -c "SELECT pg_sleep(60)" >/dev/null 2>&1 &
    local holder=$!
    for _ in $(seq 500); do
        [ "$(q "SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'SELECT pg_sleep(60)%'")" = 1 ] && break
    done
    t=$(PGOPTIONS=$1 run 'at 1
type varne
key Enter
wait 1
key Enter
wait 1
key Tab Tab F9
type Locked Out
key Esc
wait 1
key Down Enter
wait 1
dump
wait 5
key Esc
wait 1
key Down Down Enter
wait 1
key Down Enter
wait 1
key Down Down Down Enter
wait 1
key Esc')
    q "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE 'SELECT pg_sleep(60)%'" >/dev/null
    wait "$holder" 2>/dev/null
    printf '%s\n' "$t" | grep -qF "$2" || fail "locked: wanted $2"
    printf '%s\n' "$t" | grep -q '║ Company        Locked Out' || fail "locked: the typing kept"
    [ "$(q "SELECT company FROM contacts WHERE id = $id")" = "$was" ] || fail "locked: saved anyway"
}
lockcase "-c lock_timeout=200ms" "Not saved: the record is locked by another program; try again"
lockcase "-c lock_timeout=10s -c statement_timeout=200ms" "Not saved: the database server took too long"
