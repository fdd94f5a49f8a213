#!/bin/bash
# A terminal too small for the text screen shows a plain notice and the screen comes
# back whole when it is big enough again; Ctrl-Z gives the terminal to the shell and
# fg brings the program back with its screen redrawn.
. "$(dirname "$0")/lib.sh"

start 80 25
run "$KEYECHO"
expect 5 '[ "$(text 1 2 8)" = "Key echo" ]' "keyecho did not start"
T send-keys -t t a
expect 3 '[ "$(text 3 2 11)" = "00 key 0061" ]' "keyecho did not take a key"

T resize-window -t t -x 60 -y 20
expect 5 '[ "$(row 0)" = "Please enlarge the terminal to 80 x 25" ]' "no notice in a small terminal"
T resize-window -t t -x 80 -y 25
expect 5 '[ "$(text 1 2 8)" = "Key echo" ]' "the screen did not come back after the resize"
expect_text 0 0 "┌──────────────────────────────────────┐"
expect_text 3 2 "00 key 0061 shifts 00"
T resize-window -t t -x 100 -y 30
expect 5 '[ "$(text 1 2 8)" = "Key echo" ] && [ "$(row 29)" = "" ]' "a larger terminal shows the screen at the top left"

T send-keys -t t C-z
expect 5 '[ "$(flag alternate_on)" = 0 ]' "Ctrl-Z did not leave the alternate screen"
[ "$(flag cursor_flag)" = 1 ] || fail "the cursor is hidden while suspended"
type_line "echo suspended-\$((6 * 7))"
expect 5 'pane_has "^suspended-42$"' "the shell does not take typed lines while the program is stopped"
type_line "fg; echo final=\$?"
expect 5 '[ "$(flag alternate_on)" = 1 ] && [ "$(text 1 2 8)" = "Key echo" ]' "fg did not bring the screen back"
expect_text 3 2 "00 key 0061 shifts 00"
T send-keys -t t b
expect 3 '[ "$(text 4 2 11)" = "01 key 0062" ]' "no keys after the resume"

T send-keys -t t x
expect 5 'pane_has "^final="' "keyecho did not end"
pane_has "^final=0$" || fail "exit status: $(pane | grep final=)"
expect_restored
echo "PASS: resize and suspend"
