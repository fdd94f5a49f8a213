#!/bin/bash
# Keys as tmux sends them reach the program as the BIOS would give them, shift flags
# included; a program that ends through exit from deep inside gives the terminal back
# and its standard output lands in the scrollback after the screen is left.
. "$(dirname "$0")/lib.sh"

start 80 25
run "$KEYECHO"
expect 5 '[ "$(text 1 2 8)" = "Key echo" ]' "keyecho did not start"

# tmux key name, then what the program shows: the key as DOS gives it, the shift flags.
table=(
    F1      "3B00 shifts 00"
    Up      "4800 shifts 00"
    C-a     "0001 shifts 04"
    M-x     "2D00 shifts 08"
    Escape  "001B shifts 00"
    BTab    "0F00 shifts 02"
    DC      "5300 shifts 00"
    IC      "5200 shifts 80"
    IC      "5200 shifts 00"
    S-F3    "5600 shifts 02"
    C-Left  "7300 shifts 04"
    C-F5    "6200 shifts 04"
    M-F12   "8C00 shifts 08"
    NPage   "5100 shifts 00"
    F11     "8500 shifts 00"
    Enter   "000D shifts 00"
    BSpace  "0008 shifts 00"
    -l:é    "0082 shifts 00"
    -l:┌    "00DA shifts 00"
)
n=0
for ((i = 0; i < ${#table[@]}; i += 2)); do
    key=${table[i]} want=$(printf '%02d key %s' $n "${table[i + 1]}")
    case $key in -l:*) T send-keys -t t -l "${key#-l:}" ;; *) T send-keys -t t "$key" ;; esac
    expect 3 '[ "$(text $((3 + n)) 2 ${#want})" = "$want" ]' "key $key: wanted '$want' on row $((3 + n))"
    n=$((n + 1))
done

T send-keys -t t q
expect 5 'pane_has "^status="' "keyecho did not end"
pane_has "^status=1$" || fail "exit status: $(pane | grep status=)"
[ "$(pane | grep -A1 '^keyecho: leaving from deep inside$' | tail -1)" = "status=1" ] ||
    fail "the closing line is not in the scrollback just before the status"
expect_restored

# Standard output redirected: exactly the bytes written go to the file, nothing to the
# terminal, and the screen is drawn all the same.
run "$KEYECHO > out.txt"
expect 5 '[ "$(text 1 2 8)" = "Key echo" ]' "keyecho did not start with its output in a file"
T send-keys -t t q
expect 5 'pane_has "^status="' "keyecho did not end"
pane_has "^status=1$" || fail "exit status: $(pane | grep status=)"
[ "$(od -c "$WORK/out.txt")" = "$(printf 'keyecho: leaving from deep inside\n' | od -c)" ] ||
    fail "the file holds: $(od -c "$WORK/out.txt")"
! pane_has "leaving from deep inside" || fail "redirected output reached the terminal"
expect_restored
echo "PASS: keys, exit from deep inside, redirected output"
