#!/bin/bash
# The fault tests as a soak: ROUNDS rounds (100 unless told) of every mode of the fault
# proxy, each against a new record, an update, a delete and an import, with a failover
# to a promoted standby as a mode of its own (tests/pg/faults.sh); and as many of the
# SQLite file under failed syncs and writes (tests/cardfile/sqlitefaults.sh). A table of
# each mode's changes told saved and not saved, and the time a round of it takes. MODES
# are the proxy's and "sqlite", all of them unless told. Run from the top of the tree
# after building build/gcc:
#   bench/cardfile/faults.sh [ROUNDS [MODES...]]
set -eu
ROUNDS=${1:-100}
shift || true
MODES=${*:-before sent answered late kill9before kill9after stop outage kill9hold failover sqlite}
BUILD=${BUILD:-build/gcc}
CLERK=$BUILD/tests/cardfile-faultclerk
OUT=$(mktemp -d "${TMPDIR:-/var/tmp}/cardfile-faults.XXXXXX")
trap 'rm -rf "$OUT"' EXIT
now() { date +%s%N; }
echo "| mode | rounds | told saved | told not saved | a round |"
echo "| --- | --- | --- | --- | --- |"
for mode in $MODES; do
    [ "$mode" != sqlite ] || continue
    t0=$(now)
    tests/pg/withpg.sh tests/pg/faults.sh "$CLERK" "$PWD" "$ROUNDS" "$mode" >"$OUT/log" 2>&1 ||
        { echo "| $mode | FAILED: $(grep FAIL "$OUT/log" | head -1) | | | |"; continue; }
    t1=$(now)
    line=$(grep "^faults: $mode:" "$OUT/log")
    echo "| $mode | $ROUNDS | $(echo "$line" | grep -o ':saved' | wc -l) | $(echo "$line" | grep -o ':notsaved' | wc -l) |" \
        "$(awk -v a="$t0" -v b="$t1" -v n="$ROUNDS" 'BEGIN { printf "%.2f s", (b - a) / 1e9 / n }') |"
done
case " $MODES " in *" sqlite "*) ;; *) exit 0 ;; esac
t0=$(now)
if tests/cardfile/sqlitefaults.sh "$CLERK" "$ROUNDS" >"$OUT/log" 2>&1; then
    t1=$(now)
    grep '^sqlitefaults: .*: ' "$OUT/log" | while IFS=: read -r _ fault error rest; do
        saved=$(echo "$rest" | grep -o '[0-9]* saved' | cut -d' ' -f1)
        notsaved=$(echo "$rest" | grep -o '[0-9]* not saved' | cut -d' ' -f1)
        echo "| SQLite,$fault $error | $ROUNDS | $saved | $notsaved |" \
            "$(awk -v a="$t0" -v b="$t1" -v n="$ROUNDS" 'BEGIN { printf "%.2f s (all three)", (b - a) / 1e9 / n }') |"
    done
else
    echo "| SQLite | FAILED: $(grep FAIL "$OUT/log" | head -1) | | | |"
fi
