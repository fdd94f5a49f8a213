#!/bin/bash
# The ways out of a program that signals.sh does not take, and the screen kept whole
# through a small terminal, a resize and a stop; after each the shell has its terminal
# back and what the program wrote is on the screen in order.
#   waysout.sh formdemo|windemo
. "$(dirname "$0")/lib.sh"

background="Text Window Demonstration Text Window Demonstration Text Window Demonstration"

# ends_with LAST LINE...: the lines just before the line LAST (status=N) are these.
ends_with() {
    local last=$1 want got
    shift
    want=$(printf '%s|' "$@" "$last")
    got=$(pane | grep -B$# "^$last$" | tail -$(($# + 1)) | tr '\n' '|')
    [ "$got" = "$want" ] || fail "wanted the lines $want at the end, found $got"
}

formdemo_cases() {
    local demos
    demos=$(dirname "$FORMDEMO")
    local formdemo="(cd '$demos' && exec '$FORMDEMO')"
    local fails="(cd '$demos' && exec env TESK_FAIL_ALLOCATION"

    # Started in a terminal too small for the page: a notice, then the page once the
    # terminal is big enough.
    T resize-window -t t -x 70 -y 20
    run "$formdemo"
    expect 5 '[ "$(row 0)" = "Please enlarge the terminal to 80 x 25" ]' "no notice in a small terminal"
    T resize-window -t t -x 80 -y 25
    expect 5 'at_is 1 32 "Edit this record"' "the record menu did not come when the terminal grew"
    expect_text 0 0 "╔═════════════════════════════╔════════════════════╗"
    expect_text 24 17 "F10 help   F4 sound on/off   F3 undo   Esc end"

    # Resized while the record menu is up: smaller, back again, larger; the menu and
    # the page come back whole and the menu still answers.
    T resize-window -t t -x 60 -y 20
    expect 5 '[ "$(row 0)" = "Please enlarge the terminal to 80 x 25" ]' "no notice when the terminal shrank"
    T resize-window -t t -x 80 -y 25
    expect 5 'at_is 1 32 "Edit this record"' "the record menu did not come back after the resize"
    expect_text 4 0 "║ First name     Alden R.     ║ Stop searching     ║"
    expect_text 5 30 "╚════════════════════╝"
    T resize-window -t t -x 100 -y 30
    expect 5 'at_is 1 32 "Edit this record" && [ "$(row 29)" = "" ] && at_is 23 0 "╚═"' "the page is not at the top left of a larger terminal"
    [ -z "$(text 4 80 20)" ] || fail "something drawn right of the page: $(text 4 80 20)"
    T resize-window -t t -x 80 -y 25
    T send-keys -t t Enter
    expect 3 'at_is 0 30 "═" && [ "$(flag cursor_x),$(flag cursor_y)" = "17,3" ]' "the record menu did not answer after the resizes"

    # Stopped in a field and brought back: the screen as it was, the edit going on.
    T send-keys -t t -l "Pri"
    expect 3 'at_is 3 17 "Prine"' "no typing into the surname"
    T send-keys -t t C-z
    expect 5 '[ "$(flag alternate_on)" = 0 ]' "Ctrl-Z did not leave the alternate screen"
    [ "$(flag cursor_flag)" = 1 ] || fail "the cursor is hidden while stopped"
    type_line "echo stopped-\$((6 * 7))"
    expect 5 'pane_has "^stopped-42$"' "the shell does not take typed lines while formdemo is stopped"
    # The shell went on at the stop (status=148); the end is the job's own.
    type_line "fg; echo final=\$?"
    expect 5 '[ "$(flag alternate_on)" = 1 ] && at_is 3 0 "║ Surname        Prine"' "fg did not bring the page back"
    expect_text 15 0 "║ Today's date"
    # The cursor may come in a later write than the page's text.
    expect 3 '[ "$(flag cursor_x),$(flag cursor_y)" = "20,3" ]' "the cursor is not back in the surname after fg"
    T send-keys -t t -l "nce"
    expect 3 'at_is 3 17 "Prince "' "no typing after fg"
    T send-keys -t t Enter Escape
    expect 3 'at_is 1 33 "Continue editing"' "no end-of-form menu after fg"
    # Quit: the record again, with the edit kept; Stop searching leads to the end.
    T send-keys -t t Down Down Enter
    expect 3 'at_is 1 32 "Edit this record" && at_is 3 17 "Prince "' "Quit did not bring the record up again"
    T send-keys -t t Down Down Down Enter
    expect 3 'at_is 10 24 "║  What, just like that?!  ║"' "no message after Stop searching"
    T send-keys -t t Space
    expect 3 'at_is 1 26 "Continue demonstration"' "no closing menu after Stop searching"
    T send-keys -t t Down Enter
    expect 5 'pane_has "^final="' "formdemo did not end"
    ends_with final=0 '*** Balance: $10.00Dr' ''
    expect_restored

    # An allocation made to fail: the first is start-up's (the console's silent 27), the
    # second its copy of the screen (the console's message, 1), the third a field buffer
    # (damage control: message, key prompt, 255).
    run "$fails=1 '$FORMDEMO')"
    expect 5 'pane_has "^status="' "formdemo did not end when start-up had no memory"
    ends_with status=27
    expect_restored
    run "$fails=2 '$FORMDEMO')"
    expect 5 'pane_has "^status="' "formdemo did not end when the screen copy had no memory"
    ends_with status=1 '' 'TESK: savescreen error: not enough k, can'"'"'t continue'
    expect_restored
    run "$fails=3 '$FORMDEMO')"
    expect 5 'pane_has "^\*\*\* press any key"' "no key prompt when a field buffer had no memory"
    T send-keys -t t Space
    expect 5 'pane_has "status=[0-9]*$"' "formdemo did not end at the key"
    [ "$(pane | grep -B3 '^status=255$' | tr '\n' '|')" = "*** error: alloc field: out of memory||*** press any key|status=255|" ] ||
        fail "damage control's message is not on the shell's screen before the status"
    expect_restored

    # Ended at damage control's key prompt by Ctrl-C and by SIGTERM: the message stays.
    mkdir "$WORK/empty"
    printf 'echo $$ > pid\ncd empty && exec "%s"\n' "$FORMDEMO" >"$WORK/nofile.sh"
    for how in C-c TERM; do
        rm -f "$WORK/pid"
        run "sh nofile.sh"
        expect 5 'pane_has "^\*\*\* press any key" && [ -s "$WORK/pid" ]' "no key prompt without DRV1.S"
        if [ $how = C-c ]; then
            T send-keys -t t C-c
            want="*** press any key|status=130"
        else
            kill -s TERM "$(cat "$WORK/pid")"
            want="*** press any key|Terminated|status=143"  # the shell names the signal
        fi
        expect 5 'pane_has "^status=[0-9]*$"' "formdemo did not end on $how at the key prompt"
        [ "$(pane | sed -n '/^\*\*\* error/,/status=/p' | tr '\n' '|')" = "*** error: can't find screen file: DRV1.S|||$want|" ] ||
            fail "$how at the key prompt: the message is not on the shell's screen before the status"
        expect_restored
    done
}

windemo_cases() {
    # Started in a terminal too small for the screen, enlarged, stopped with its windows
    # open and brought back, resized: the screen redrawn each time, then its own end.
    T resize-window -t t -x 79 -y 25
    run "$WINDEMO"
    expect 5 '[ "$(row 0)" = "Please enlarge the terminal to 80 x 25" ]' "no notice in a terminal one column short"
    T resize-window -t t -x 80 -y 25
    expect 5 '[ "$(row 0)" = "$background" ] && [ "$(row 24)" = "$background" ]' "the background did not come when the terminal grew"
    expect 5 'at_is 5 2 "┌"' "window 1 did not open"
    T send-keys -t t C-z
    expect 5 '[ "$(flag alternate_on)" = 0 ]' "Ctrl-Z did not leave the alternate screen"
    [ "$(flag cursor_flag)" = 1 ] || fail "the cursor is hidden while stopped"
    type_line "echo stopped-\$((6 * 7))"
    expect 5 'pane_has "^stopped-42$"' "the shell does not take typed lines while windemo is stopped"
    type_line "fg; echo final=\$?"
    expect 5 '[ "$(flag alternate_on)" = 1 ] && at_is 6 2 "│ Open the first window here... │"' "fg did not bring the screen back"
    expect_text 0 0 "$background"
    expect_text 14 2 "└───────────────────────────────┘"
    # Resized with the windows open: the notice, then the screen whole again.
    T resize-window -t t -x 80 -y 24
    expect 5 '[ "$(row 0)" = "Please enlarge the terminal to 80 x 25" ]' "no notice when the terminal lost a row"
    T resize-window -t t -x 80 -y 25
    expect 5 'at_is 6 2 "│ Open the first window here... │" && [ "$(row 24)" = "$background" ]' "the windows did not come back after the resize"
    expect_text 5 2 "┌───────────────────────────────┐"
    expect 15 'pane_has "^final="' "windemo did not end after fg"
    pane_has "^final=0$" || fail "exit status: $(pane | grep final=)"
    expect_restored
}

start 80 25
case $1 in
formdemo) formdemo_cases ;;
windemo) windemo_cases ;;
*) echo "usage: waysout.sh formdemo|windemo"; exit 2 ;;
esac
echo "PASS: the ways out of $1"
