#!/bin/bash
# Every signal whose default action ends the process gives the terminal back, and the
# program ends with the signal's own status: formdemo at its record menu, and in the
# middle of a run of error tunes (letters typed into the postal code, each refused with
# a tune of about 90 ms).
#   endsignals.sh menu|tune SIGNAL...   (names, or numbers for the real-time ones)
. "$(dirname "$0")/lib.sh"

where=$1
shift
start 80 25
demos=$(dirname "$FORMDEMO")
# The status as a shell that did not itself get the signal sees it (an interactive one
# drops the rest of its line when its child dies of SIGINT).
{
    echo "cd '$demos' || exit 1"
    echo "bash -c 'echo \$\$ > \"$WORK/pid\"; exec \"\$0\"' '$FORMDEMO'"
    echo "echo \$? > '$WORK/status'"
} >"$WORK/formdemo.sh"

for sig in "$@"; do
    rm -f "$WORK/pid" "$WORK/status"
    run "ulimit -c 0; bash formdemo.sh"
    expect 5 'at_is 1 32 "Edit this record" && [ -s "$WORK/pid" ]' "formdemo did not start before signal $sig"
    if [ "$where" = tune ]; then
        # Edit this record, on to the postal code, and letters it refuses.
        T send-keys -t t Enter
        expect 3 '[ "$(flag cursor_x),$(flag cursor_y)" = "17,3" ]' "the record menu did not close"
        T send-keys -t t Enter Enter Enter Enter Enter Enter Enter
        expect 3 '[ "$(flag cursor_x),$(flag cursor_y)" = "17,10" ]' "not in the postal code"
        T send-keys -t t -l "$(printf 'x%.0s' $(seq 1 60))"
        sleep 0.3
    fi
    case $sig in
    [0-9]*) num=$sig ;;
    *) num=$(kill -l "$sig") ;;
    esac
    kill -s "$(kill -l "$num")" "$(cat "$WORK/pid")"
    expect 5 '[ -s "$WORK/status" ]' "formdemo did not end on signal $sig ($where)"
    want=$((128 + num))
    # Under the sanitizers a crash goes on to their own handler, which reports and exits 1.
    case $sig in SEGV | BUS | FPE) pane_has "Sanitizer" && want=1 ;; esac
    [ "$(cat "$WORK/status")" = $want ] || fail "signal $sig ($where): status $(cat "$WORK/status"), wanted $want"
    rm -f "$WORK/stty.after" && expect_restored
done
echo "PASS: $# signals at the $where give the terminal back"
