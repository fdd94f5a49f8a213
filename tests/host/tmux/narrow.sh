#!/bin/bash
# formdemo in a locale without UTF-8 (LANG=C): not one byte above 0x7F reaches the
# terminal, the frames come from its line-drawing set, every field stays on its label's
# row, and typing still works.
#   narrow.sh TERM
. "$(dirname "$0")/lib.sh"

term=$1
start 80 25 "$term"
demos=$(dirname "$FORMDEMO")
T pipe-pane -t t -o "cat >> '$WORK/bytes'"
run "(cd '$demos' && LANG=C LC_ALL=C exec '$FORMDEMO')"
expect 5 'at_is 1 32 "Edit this record"' "no record menu"
# capture-pane gives the line-drawing set's cells as the letters that select them.
expect_text 0 0 "lqqqqqqqqqqqqqqqqqqqqqqqqqqqqqlqqqqqqqqqqqqqqqqqqqqk"
case "$(T capture-pane -e -p -t t | sed -n 1p)" in *$'\016'l*|*$'\e(0'l*) ;; *) fail "the frame is not in the line-drawing set" ;; esac
expect_text 3 0 "x Surname        Varne        x"
expect_text 12 0 "x Telephone 1    (555) 410-"
expect_text 15 0 "x Today's date   $(env -u TZ date +%m/%d/%y)"
expect_text 24 17 "F10 help   F4 sound on/off   F3 undo   Esc end"

T send-keys -t t Enter
expect 3 '[ "$(flag cursor_x),$(flag cursor_y)" = "17,3" ]' "the record menu did not close"
T send-keys -t t -l "Quill"
expect 3 'at_is 3 0 "x Surname        Quill        "' "the typing did not reach the surname"
expect_text 4 0 "x First name     "

T send-keys -t t Escape
expect 3 'at_is 1 33 "Continue editing"' "Esc did not bring up the end-of-form menu"
T send-keys -t t Down Down Enter
expect 3 'at_is 1 32 "Edit this record"' "no record menu after Quit"
stop_searching_and_exit x
pane_has "^status=0$" || fail "exit status: $(pane | grep status=)"
expect_restored
T pipe-pane -t t
high=$(LC_ALL=C tr -d '\000-\177' < "$WORK/bytes" | wc -c)
[ "$high" = 0 ] || fail "$high bytes above 0x7F were written"
echo "PASS: formdemo under LANG=C on $term: ASCII only, frames drawn, fields on their rows"
