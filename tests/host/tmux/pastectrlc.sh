#!/bin/bash
# Ctrl-C acts at once, whatever is queued: 20,000 letters pasted into the postal code
# (each refused with a tune of about 90 ms: half an hour of tunes), then Ctrl-C. The
# program ends within moments, with Ctrl-C's status, and the terminal is given back
# without the rest of the paste in the shell.
. "$(dirname "$0")/lib.sh"

start 80 25
demos=$(dirname "$FORMDEMO")
run "(cd '$demos' && exec '$FORMDEMO')"
expect 5 'at_is 1 32 "Edit this record"' "formdemo did not start"
T send-keys -t t Enter
expect 3 '[ "$(flag cursor_x),$(flag cursor_y)" = "17,3" ]' "the record menu did not close"
T send-keys -t t Enter Enter Enter Enter Enter Enter Enter
expect 3 '[ "$(flag cursor_x),$(flag cursor_y)" = "17,10" ]' "not in the postal code"

head -c 20000 /dev/zero | tr '\0' x >"$WORK/paste"
T load-buffer "$WORK/paste"
T paste-buffer -t t
sleep 0.5
from=$(date +%s%N)
T send-keys -t t C-c
# Bounded well above the moment it takes, for a loaded machine.
expect 10 'pane_has "^status="' "Ctrl-C behind the paste did not end formdemo"
took=$((($(date +%s%N) - from) / 1000000))
pane_has "^status=130$" || fail "status after Ctrl-C: $(pane | grep status=)"
[ "$took" -lt 3000 ] || fail "Ctrl-C took $took ms to act"
! pane_has "xxxxxxxx" || fail "the rest of the paste reached the shell"
rm -f "$WORK/stty.after" && expect_restored
echo "PASS: Ctrl-C behind a paste of 20,000 letters ended formdemo in $took ms"
