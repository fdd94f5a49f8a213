#!/bin/bash
# Every way out that is not the program's own end gives the terminal back: Ctrl-C as
# DOS treats it (status 130), SIGTERM and SIGHUP from others, and a crash; each time
# the signal's own status comes back to the shell. A terminal that goes away ends the
# program too.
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

# Each program: its launcher (which notes its pid) and the sign that it is up.
demos=$(dirname "$FORMDEMO")
printf 'echo $$ > pid\nexec "%s"\n' "$WINDEMO" >"$WORK/windemo.sh"
printf 'echo $$ > pid\ncd "%s" && exec "%s"\n' "$demos" "$FORMDEMO" >"$WORK/formdemo.sh"
up_windemo='[ "$(text 0 0 4)" = "Text" ]'
up_formdemo='at_is 1 32 "Edit this record"'

for prog in windemo formdemo; do
    up=up_$prog
    # Ctrl-C while windemo watches the clock and in formdemo's record menu.
    run "sh $prog.sh"
    expect 5 "${!up}" "$prog did not start"
    T send-keys -t t C-c
    expect 5 'pane_has "^status="' "Ctrl-C did not end $prog"
    pane_has "^status=130$" || fail "$prog: Ctrl-C status: $(pane | grep status=)"
    expect_restored

    # Signals sent while it runs, and a crash.
    for sig in TERM HUP SEGV; do
        rm -f "$WORK/pid" "$WORK/stty.after"
        run "sh $prog.sh"
        expect 5 "${!up} && [ -s \"\$WORK/pid\" ]" "$prog did not start before SIG$sig"
        kill -s $sig "$(cat "$WORK/pid")"
        expect 5 'pane_has "^status="' "$prog did not end on SIG$sig"
        want=$((128 + $(kill -l $sig)))
        # Under the sanitizers a crash goes on to their own handler, which reports and exits 1.
        if [ $sig = SEGV ] && pane_has "AddressSanitizer"; then want=1; fi
        pane_has "^status=$want$" || fail "$prog: SIG$sig status: $(pane | grep status=), wanted $want"
        expect_restored
    done
done

# The terminal closed under each program (its tmux window killed): the hangup ends it
# at once, with SIGHUP's status, as the shell that started it sees.
for prog in windemo formdemo; do
    up=up_$prog
    rm -f "$WORK/pid" "$WORK/status"
    T new-window -d -t t: -n gone "cd '$WORK' && sh -c 'trap : HUP; sh $prog.sh; echo \$? > status'"
    expect 5 "[ -s \"\$WORK/pid\" ] && T capture-pane -p -t t:gone | grep -q ." "$prog did not start in a window of its own"
    expect 5 'T capture-pane -p -t t:gone | head -2 | tail -1 | grep -q "Text\|Edit this record"' "$prog did not draw in its window"
    T kill-window -t t:gone
    expect 5 '[ -s "$WORK/status" ]' "$prog did not end when its terminal was closed"
    [ "$(cat "$WORK/status")" = 129 ] || fail "$prog: status $(cat "$WORK/status") when its terminal was closed"
    ! kill -0 "$(cat "$WORK/pid")" 2>/dev/null || fail "$prog is still running"
done
echo "PASS: Ctrl-C, SIGTERM, SIGHUP, a crash and a closed terminal give the terminal back"
