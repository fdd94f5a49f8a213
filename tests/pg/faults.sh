#!/bin/bash
# Every change exactly once through a connection that fails around its commit: a clerk
# (cardfile-faultclerk, the program's storage) adds, changes, deletes and imports through
# tests/pg/faultproxy.py, which cuts around the commit in each of its modes; afterwards
# the rows are read with psql, and every change the clerk was told is saved is there
# once, and none it was told is not saved is there. A clerk told neither fails the test,
# as does a mode that should have one outcome giving the other (the COMMIT never sent
# yet saved, or answered yet not saved). Run under tests/pg/withpg.sh.
# With FAULTS_CARDFILE naming cardfile-script, a clerk at the screen saves a new record
# through the proxy too, once answered and once cut before the COMMIT: the screen says
# "Record N saved." and N is there once, or "Not saved: ..." and nothing is there.
# usage: faults.sh FAULTCLERK SOURCE-DIR [ROUNDS [MODES...]]
set -u
CLERK=$1
SRC=$2
ROUNDS=${3:-1}
shift 3 2>/dev/null || shift $#
MODES=${*:-before sent answered late kill9before kill9after stop outage kill9hold failover}
WORK=$(mktemp -d)
PROXY=
STANDBY=
cleanup() {
    [ -n "$PROXY" ] && kill "$PROXY" 2>/dev/null
    [ -n "$STANDBY" ] && $TESK_PG_CTL -D "$STANDBY" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# A query that fails fails the test with its message; nothing is read as a missing row.
q() {
    local out
    out=$(psql -XqAt -v ON_ERROR_STOP=1 -c "$1" 2>&1) || fail "psql: $1: $out"
    printf '%s\n' "$out"
}
up() {  # the server taking connections again, as after a crash
    for _ in $(seq 300); do
        psql -XqAt -c 'SELECT 1' >/dev/null 2>&1 && return
        sleep 0.1
    done
    fail "the server did not come back"
}
# The proxy's own socket directory, with the clerk's password file to match (any port:
# a standby listens on another).
mkdir "$WORK/p"
sed "s|^$PGHOST:$PGPORT:|$WORK/p:*:|" "$PGPASSFILE" >"$WORK/pgpass"
sed "s|^$PGHOST:$PGPORT:|$PGHOST:*:|" "$PGPASSFILE" >>"$WORK/pgpass"
chmod 600 "$WORK/pgpass"
export PGPASSFILE=$WORK/pgpass
THROUGH="postgresql:///cards?host=$WORK/p"
"$CLERK" "$TESK_PG" add seed >/dev/null || fail "the first record"

# What the clerk said of MARK against the rows: KIND is add, update (of ID), delete (of ID)
# or import (of ROWS).
held() {  # SAID KIND MARK [ID|ROWS]
    local said=$1 kind=$2 mark=$3 arg=${4:-}
    local outcome=${said#"$mark" }
    outcome=${outcome%% *}
    case $kind in
    add) n=$(q "SELECT count(*) FROM faults WHERE surname = '$mark'") ;;
    update) n=$(q "SELECT count(*) FROM faults WHERE id = $arg AND surname = '$mark'") ;;
    delete) n=$(q "SELECT count(*) FROM faults WHERE id = $arg")
        n=$((1 - n)) ;;
    import) n=$(q "SELECT count(*) FROM faults WHERE surname LIKE '$mark.%'")
        [ "$n" = "$arg" ] && n=1 ;;
    esac
    case $outcome in
    saved) [ "$n" = 1 ] || fail "$mode $kind: told \"$said\"; in the table $n times" ;;
    notsaved) [ "$n" = 0 ] || fail "$mode $kind: told \"$said\"; yet it is there ($n)" ;;
    *) fail "$mode $kind: told neither saved nor not saved: \"$said\" $(cat "$WORK/err")" ;;
    esac
    if [ "$kind" = update ] && [ "$outcome" = saved ]; then
        v=$(q "SELECT version FROM faults WHERE id = $arg")
        [ "$said" = "$mark saved $arg $v" ] || fail "$mode update: told \"$said\", the record is at version $v"
    fi
    echo "$outcome"
}

# The outcome a mode must give, where it can give only one.
must() {  # MODE OUTCOME
    case $1 in
    before | kill9before | kill9hold) [ "$2" = notsaved ] || fail "$1: the commit never reached the server, yet saved" ;;
    answered | kill9after) [ "$2" = saved ] || fail "$1: the server answered the commit, yet not saved" ;;
    esac
}

# A standby of the server, streaming, every commit waiting for it; the pair named by a
# two-host connection string, the server's side through the proxy. The server is then
# stopped at once while a clerk's commit is cut off, the standby promoted, and the
# clerk's store finds the new server by the connection string.
failover() {  # KIND PROXY-MODE
    local kind=$1 how=$2 data=$TESK_PG_DIR/standby port2=$((PGPORT + 1)) tag="failover-$1-$RANDOM"
    local id
    id=$("$CLERK" "$TESK_PG" add "$tag-target" | awk '{print $3}')
    [ -n "$id" ] || fail "failover: no record to work on"
    rm -rf "$data"
    $TESK_PG_CTL -D "$TESK_PG_DATA" status >/dev/null || fail "failover: no server to begin with"
    pg_basebackup -c fast -D "$data" -R -X stream -h "$PGHOST" -p "$PGPORT" -U tesk >"$WORK/bb" 2>&1 ||
        fail "failover: base backup: $(cat "$WORK/bb")"
    [ "$(id -u)" = 0 ] && chown -R 65534:65534 "$data"
    chmod 700 "$data"
    # The server's user cannot read our password file: the standby is given the password.
    local secret
    secret=$(awk -F: '$4 == "tesk" { print $5; exit }' "$PGPASSFILE")
    printf "port = %s\nprimary_conninfo = 'host=%s port=%s user=tesk password=%s application_name=standby'\n" \
        "$port2" "$PGHOST" "$PGPORT" "$secret" >>"$data/postgresql.auto.conf"
    STANDBY=$data
    $TESK_PG_CTL -D "$data" -l "$TESK_PG_DIR/standby.log" -w start >/dev/null || fail "failover: standby: $(cat "$TESK_PG_DIR/standby.log")"
    q "ALTER SYSTEM SET synchronous_standby_names = '*'" >/dev/null
    q "SELECT pg_reload_conf()" >/dev/null
    for _ in $(seq 100); do
        [ "$(q "SELECT count(*) FROM pg_stat_replication WHERE sync_state = 'sync'")" = 1 ] && break
        sleep 0.1
    done
    [ "$(q "SELECT count(*) FROM pg_stat_replication WHERE sync_state = 'sync'")" = 1 ] ||
        fail "failover: the standby is not streaming: $(tail -3 "$TESK_PG_DIR/standby.log")"
    rm -f "$WORK/p/.s.PGSQL.$PGPORT"
    python3 "$SRC/tests/pg/faultproxy.py" --failover "$WORK/p/.s.PGSQL.$PGPORT" "$PGHOST/.s.PGSQL.$PGPORT" "$how" 1 \
        >"$WORK/proxy" 2>"$WORK/proxy.err" &
    PROXY=$!
    for _ in $(seq 100); do [ -S "$WORK/p/.s.PGSQL.$PGPORT" ] && break; sleep 0.05; done
    local pair="postgresql:host=$WORK/p,$PGHOST port=$PGPORT,$port2 dbname=cards target_session_attrs=read-write"
    case $kind in
    add) args=(add "$tag") ;;
    update) args=(update "$id" "$tag") ;;
    esac
    timeout 90 "$CLERK" "$pair" "${args[@]}" >"$WORK/said" 2>"$WORK/err" &
    local clerk=$!
    # Stopped once the commit is in (and so, waiting for it, on the standby too).
    local sign=cut
    [ "$how" = answered ] && sign=answered
    for _ in $(seq 200); do grep -q "$sign" "$WORK/proxy" && break; sleep 0.05; done
    grep -q "$sign" "$WORK/proxy" || fail "failover: the proxy never cut: $(cat "$WORK/proxy.err")"
    $TESK_PG_CTL -D "$TESK_PG_DATA" -m immediate -w stop >/dev/null
    $TESK_PG_CTL -D "$data" -w promote >/dev/null || fail "failover: promote"
    wait "$clerk" || fail "failover $kind: the clerk's run: $(cat "$WORK/err" "$WORK/said")"
    kill "$PROXY" 2>/dev/null
    wait "$PROXY" 2>/dev/null
    PROXY=
    # The standby is the server now, in the primary's place for what comes after.
    $TESK_PG_CTL -D "$data" -m fast -w stop >/dev/null
    rm -rf "$TESK_PG_DATA"
    mv "$data" "$TESK_PG_DATA"
    STANDBY=
    sed -i "s/^port = $port2\$/port = $PGPORT/" "$TESK_PG_DATA/postgresql.auto.conf"
    rm -f "$TESK_PG_DATA/standby.signal"
    $TESK_PG_CTL -D "$TESK_PG_DATA" -l "$TESK_PG_DIR/log" -w start >/dev/null || fail "failover: the promoted server again"
    q "ALTER SYSTEM RESET synchronous_standby_names" >/dev/null
    q "SELECT pg_reload_conf()" >/dev/null
    mode="failover-$how"
    local said outcome
    said=$(head -1 "$WORK/said")
    outcome=$(held "$said" "$kind" "$tag" "$id") || exit 1
    must "$how" "$outcome"
    tally[failover]="${tally[failover]:-} $kind/$how:$outcome"
    changes=$((changes + 1))
}

declare -A tally
changes=0
for mode in $MODES; do
    if [ "$mode" = failover ]; then
        for round in $(seq "$ROUNDS"); do
            failover update answered
            failover add before
        done
        continue
    fi
    for round in $(seq "$ROUNDS"); do
        for kind in add update delete import; do
            tag="$mode-$kind-$round-$RANDOM"
            id=$("$CLERK" "$TESK_PG" add "$tag-target" | awk '{print $3}')
            [ -n "$id" ] || fail "$mode $kind: no record to work on"
            rm -f "$WORK/p/.s.PGSQL.$PGPORT"
            python3 "$SRC/tests/pg/faultproxy.py" "$WORK/p/.s.PGSQL.$PGPORT" "$PGHOST/.s.PGSQL.$PGPORT" "$mode" 1 \
                >"$WORK/proxy" 2>"$WORK/proxy.err" &
            PROXY=$!
            for _ in $(seq 100); do [ -S "$WORK/p/.s.PGSQL.$PGPORT" ] && break; sleep 0.05; done
            case $kind in
            add) args=(add "$tag") ;;
            update) args=(update "$id" "$tag") ;;
            delete) args=(delete "$id") ;;
            import) args=(import "$tag" 200) ;;
            esac
            timeout 90 "$CLERK" "$THROUGH" "${args[@]}" >"$WORK/said" 2>"$WORK/err" &
            clerk=$!
            second=
            if [ "$mode" = kill9hold ]; then
                # Another clerk saves on the restarted server before the first can look.
                for _ in $(seq 200); do grep -q cut "$WORK/proxy" && break; sleep 0.05; done
                up
                second=$("$CLERK" "$TESK_PG" add "$tag-second")
            fi
            wait "$clerk" || fail "$mode $kind: the clerk's run: $(cat "$WORK/err" "$WORK/said")"
            kill "$PROXY" 2>/dev/null
            wait "$PROXY" 2>/dev/null
            PROXY=
            grep -q "^cut $mode" "$WORK/proxy" || fail "$mode $kind: the proxy never cut: $(cat "$WORK/proxy.err")"
            up
            said=$(head -1 "$WORK/said")
            mark=$tag
            [ "$kind" = delete ] && mark=$id
            case $kind in
            update | delete) outcome=$(held "$said" "$kind" "$mark" "$id") ;;
            import) outcome=$(held "$said" import "$mark" 200) ;;
            *) outcome=$(held "$said" add "$mark") ;;
            esac || exit 1
            must "$mode" "$outcome"
            [ -z "$second" ] || held "$second" add "$tag-second" >/dev/null || exit 1
            tally[$mode]="${tally[$mode]:-} $kind:$outcome"
            changes=$((changes + 1))
        done
    done
done
# The clerk at the screen: what it reads against the rows.
if [ -n "${FAULTS_CARDFILE:-}" ]; then
    for how in answered before; do
        tag="Screen$how$RANDOM"
        rm -f "$WORK/p/.s.PGSQL.$PGPORT"
        python3 "$SRC/tests/pg/faultproxy.py" "$WORK/p/.s.PGSQL.$PGPORT" "$PGHOST/.s.PGSQL.$PGPORT" "$how" 1 \
            >"$WORK/proxy" 2>"$WORK/proxy.err" &
        PROXY=$!
        for _ in $(seq 100); do [ -S "$WORK/p/.s.PGSQL.$PGPORT" ] && break; sleep 0.05; done
        printf '%s\n' 'at 1' 'key F5' 'wait 1' "type $tag" 'key Esc' 'wait 1' 'key Down Enter' 'wait 1' 'dump' 'wait 5' \
            'key Esc' 'wait 1' 'key Esc' >"$WORK/script"
        timeout 90 "$FAULTS_CARDFILE" --db "$THROUGH" "$SRC/demos/cardfile/contacts.form" "$WORK/script" \
            "$WORK/transcript" 2>"$WORK/err" || fail "screen $how: the clerk's run: $(cat "$WORK/err")"
        kill "$PROXY" 2>/dev/null
        wait "$PROXY" 2>/dev/null
        PROXY=
        grep -q "^cut $how" "$WORK/proxy" || fail "screen $how: the proxy never cut"
        n=$(q "SELECT count(*) FROM contacts WHERE surname = '$tag'")
        id=$(q "SELECT coalesce(min(id), 0) FROM contacts WHERE surname = '$tag'")
        if grep -q "Record $id saved\." "$WORK/transcript"; then
            [ "$n" = 1 ] || fail "screen $how: told saved; there $n times"
            outcome=saved
        elif grep -q "Not saved: the connection to the database server was lost" "$WORK/transcript"; then
            [ "$n" = 0 ] || fail "screen $how: told not saved; there $n times"
            outcome=notsaved
        else
            fail "screen $how: told neither saved nor not saved: $(grep -a '║  [A-Z]' "$WORK/transcript" | tail -3)"
        fi
        must "$how" "$outcome"
        tally[screen]="${tally[screen]:-} $how:$outcome"
    done
    MODES="$MODES screen"
fi

# Nothing doubled anywhere: every mark is on one record at most.
twice=$(q "SELECT count(*) FROM (SELECT surname FROM faults GROUP BY surname HAVING count(*) > 1) d")
[ "$twice" = 0 ] || fail "$twice marks on more than one record"
[ "$changes" -ge 2 ] || fail "only $changes changes made"
for mode in $MODES; do echo "faults: $mode:${tally[$mode]}"; done
echo "faults: $changes changes through the proxy, each as the clerk was told"
