#!/bin/bash
# formdemo on a terminal without colour: the colour adapter's attributes read as a
# monochrome display shows them, so the menu's current item and the field being edited
# stand out from their neighbours (reversed where the rest is not).
#   mono.sh TERM [VAR=VALUE...]
. "$(dirname "$0")/lib.sh"

term=$1
shift
start 80 25 "$term"
demos=$(dirname "$FORMDEMO")
run "(cd '$demos' && exec env $* '$FORMDEMO')"
expect 5 'at_is 1 32 "Edit this record"' "no record menu"
case "$(T capture-pane -e -p -t t)" in *$'\e['*[34]8\;*|*$'\e['4[0-7]m*|*$'\e['3[0-7]m*) fail "colour on a terminal without it" ;; esac

# The record menu: the current item reversed, the others not; Down moves it.
expect 3 'reversed 1 32 16 && unreversed 2 32 16' "Edit this record is not the one item reversed: $(rendition 1 32 16) / $(rendition 2 32 16)"
T send-keys -t t Down
expect 3 'reversed 2 32 16 && unreversed 1 32 16 && unreversed 3 32 16' \
    "after Down, Skip this record is not the one item reversed: $(rendition 1 32 16) / $(rendition 2 32 16) / $(rendition 3 32 16)"
# The title bar, reversed as the monochrome adapter shows it, apart from the page.
reversed 1 3 20 || fail "the title bar is not reversed: $(rendition 1 3 20)"
unreversed 3 2 14 || fail "the labels are reversed: $(rendition 3 2 14)"

# Editing: the current field reversed, the next one not; Tab moves it.
T send-keys -t t Up Enter
expect 3 '[ "$(flag cursor_x),$(flag cursor_y)" = "17,3" ] && reversed 3 17 5 && unreversed 4 17 5' \
    "the surname is not the one field reversed: $(rendition 3 17 5) / $(rendition 4 17 5)"
T send-keys -t t Tab
expect 3 '[ "$(flag cursor_x),$(flag cursor_y)" = "17,4" ] && reversed 4 17 5 && unreversed 3 17 5' \
    "after Tab, the first name is not the one field reversed: $(rendition 3 17 5) / $(rendition 4 17 5)"

# Out: Quit, Stop searching, Exit program.
T send-keys -t t Escape
expect 3 'at_is 1 33 "Continue editing"' "Esc did not bring up the end-of-form menu"
expect 3 'reversed 1 33 16 && unreversed 2 33 16' "the end-of-form menu's current item is not reversed"
T send-keys -t t Down Down Enter
expect 3 'at_is 1 32 "Edit this record"' "no record menu after Quit"
stop_searching_and_exit
pane_has "^status=0$" || fail "exit status: $(pane | grep status=)"
expect_restored
echo "PASS: formdemo without colour on $term $*: the current item and field stand out"
