#!/bin/bash
# Every change exactly once on a SQLite file whose writes and syncs fail: a clerk
# (cardfile-faultclerk, the program's storage) adds, changes, deletes and imports while
# strace makes one fdatasync fail with EIO, or one pwrite with EIO or ENOSPC, at a point
# chosen at random; in half the runs the clerk's process is killed right after (as a
# crash, before it closes the file), in half another program holds the file open (so
# that its log outlives the clerk's connection). Afterwards the file passes sqlite3's
# integrity check, and every change the clerk was told is saved is there once, and none
# it was told is not saved is there. Told neither fails the test.
# usage: sqlitefaults.sh FAULTCLERK [ROUNDS]
set -u
CLERK=$1
ROUNDS=${2:-1}
WORK=$(mktemp -d)
READER=
trap '[ -n "$READER" ] && kill -9 $READER 2>/dev/null; rm -rf "$WORK"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
DB=$WORK/f.db
# A query that fails fails the test with its message; nothing is read as a missing row.
q() {
    local out
    out=$(sqlite3 -bail "$DB" "$1" 2>&1) || fail "sqlite3: $1: $out"
    printf '%s\n' "$out"
}
"$CLERK" "$DB" add seed >/dev/null || fail "the first record"
cp "$DB" "$WORK/seed.db"
# One line the clerk was told against the rows.
held() {  # LINE KIND ARG
    local mark=${1%% *} rest=${1#* } kind=$2 arg=$3 n
    local outcome=${rest%% *}
    case $kind in
    add) n=$(q "SELECT count(*) FROM faults WHERE surname = '$mark'") ;;
    update) n=$(q "SELECT count(*) FROM faults WHERE id = $arg AND surname = '$mark'") ;;
    delete) n=$((1 - $(q "SELECT count(*) FROM faults WHERE id = $arg"))) ;;
    import) n=$(q "SELECT count(*) FROM faults WHERE surname LIKE '$mark.%'")
        [ "$n" = "$arg" ] && n=1 ;;
    esac
    case $outcome in
    saved) [ "$n" = 1 ] || fail "$fault $kind: told \"$1\"; in the file $n times" ;;
    notsaved) [ "$n" = 0 ] || fail "$fault $kind: told \"$1\"; yet it is there ($n)" ;;
    *) fail "$fault $kind: told neither saved nor not saved: \"$1\"" ;;
    esac
    echo "$outcome"
}
declare -A tally
told=0
for round in $(seq "$ROUNDS"); do
    for fault in fdatasync:error=EIO pwrite64:error=EIO pwrite64:error=ENOSPC; do
        for kind in add update delete import; do
            for way in die hold; do
                cp "$WORK/seed.db" "$DB"
                rm -f "$DB-wal" "$DB-shm"
                id=$("$CLERK" "$DB" add target | awk '{print $3}')
                [ -n "$id" ] || fail "no record to work on"
                case $kind in
                add) args=(add "a$round" 5) ;;
                update) args=(update "$id" "u$round") ;;
                delete) args=(delete "$id") ;;
                import) args=(import "i$round" 300) ;;
                esac
                # Each change syncs a few times and writes a few dozen pages.
                case $fault in
                fdatasync*) when=$((RANDOM % 8 + 1)) ;;
                *) when=$((RANDOM % 30 + 1)) ;;
                esac
                if [ $way = hold ]; then
                    mkfifo "$WORK/in"
                    sqlite3 "$DB" <"$WORK/in" >/dev/null &
                    READER=$!
                    exec 7>"$WORK/in"
                    echo 'SELECT count(*) FROM faults;' >&7
                    rm "$WORK/in"
                fi
                if [ $way = die ]; then export FAULTCLERK_DIE=1; else unset FAULTCLERK_DIE; fi
                # Through a shell of its own, which says the kill in the clerk's errors; the
                # leak checker cannot run under a tracer.
                ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 bash -c '"$@"; exit $?' - strace -o /dev/null --inject="$fault:when=$when" "$CLERK" "$DB" "${args[@]}" \
                    >"$WORK/said" 2>"$WORK/err"
                status=$?
                if [ $way = hold ]; then
                    exec 7>&-
                    kill -9 $READER 2>/dev/null
                    wait $READER 2>/dev/null
                    READER=
                fi
                [ $status = 0 ] || [ $way = die ] || fail "$fault $kind: the clerk's run: $status $(cat "$WORK/err")"
                check=$(q 'PRAGMA integrity_check')
                [ "$check" = ok ] || fail "$fault $kind when=$when: integrity: $check"
                while read -r line; do
                    case $kind in
                    update | delete) arg=$id ;;
                    import) arg=300 ;;
                    *) arg= ;;
                    esac
                    outcome=$(held "$line" "$kind" "$arg") || exit 1
                    tally[$fault $outcome]=$((${tally[$fault $outcome]:-0} + 1))
                    told=$((told + 1))
                done <"$WORK/said"
            done
        done
    done
done
[ "$told" -ge 24 ] || fail "only $told changes told"
for fault in fdatasync:error=EIO pwrite64:error=EIO pwrite64:error=ENOSPC; do
    echo "sqlitefaults: $fault: ${tally[$fault saved]:-0} saved, ${tally[$fault notsaved]:-0} not saved"
done
echo "sqlitefaults: $told changes under failing writes and syncs, each as the clerk was told"
