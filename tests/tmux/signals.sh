#!/bin/bash
# Every way out that is not the program's own end gives the terminal back: Ctrl-C as
# DOS treats it (status 130), SIGTERM and SIGHUP from others, and a crash; each time
# the signal's own status comes back to the shell.
. "$(dirname "$0")/lib.sh"

start 80 25

# Ctrl-C while the program waits for a key.
run "$KEYECHO"
expect 5 '[ "$(text 1 2 8)" = "Key echo" ]' "keyecho did not start"
T send-keys -t t a
expect 3 '[ "$(text 3 2 11)" = "00 key 0061" ]' "keyecho did not take a key"
T send-keys -t t C-c
expect 5 'pane_has "^status="' "Ctrl-C did not end keyecho"
pane_has "^status=130$" || fail "Ctrl-C status: $(pane | grep status=)"
expect_restored

# Signals sent to windemo while it runs, and a crash.
for sig in TERM HUP SEGV; do
    rm -f "$WORK/pid" "$WORK/stty.after"
    run "sh -c 'echo \$\$ > pid; exec $WINDEMO'"
    expect 5 '[ "$(text 0 0 4)" = "Text" ] && [ -s "$WORK/pid" ]' "windemo did not start before SIG$sig"
    kill -s $sig "$(cat "$WORK/pid")"
    expect 5 'pane_has "^status="' "windemo did not end on SIG$sig"
    want=$((128 + $(kill -l $sig)))
    # Under the sanitizers a crash goes on to their own handler, which reports and exits 1.
    if [ $sig = SEGV ] && pane_has "AddressSanitizer"; then want=1; fi
    pane_has "^status=$want$" || fail "SIG$sig status: $(pane | grep status=), wanted $want"
    expect_restored
done
echo "PASS: Ctrl-C, SIGTERM, SIGHUP and a crash give the terminal back"
