#!/bin/bash
# The Esc wait is a setting: with TESK_ESCDELAY long enough, an Esc whose sequence comes
# 300 ms later (a slow link) still makes the key; with the default it is a lone Esc.
. "$(dirname "$0")/lib.sh"

start 80 25
up_keyecho='[ "$(text 1 2 8)" = "Key echo" ]'
# keys ESCDELAY ROWS...: Esc, 300 ms, then "[A"; the rows keyecho shows.
late_up() {
    run "${1:+TESK_ESCDELAY=$1 }\"$KEYECHO\""
    expect 5 "$up_keyecho" "keyecho did not start"
    T send-keys -t t Escape
    sleep 0.3
    T send-keys -t t -l "[A"
    shift
    local row=3
    for want in "$@"; do
        expect 5 "at_is $row 2 \"$want\"" "row $row: wanted '$want', found '$(text $row 2 ${#want})'"
        row=$((row + 1))
    done
    T send-keys -t t x
    expect 5 'pane_has "^status=0$"' "keyecho did not end"
}
late_up 3000 "00 key 4800"
! at_is 4 2 "01 key" || fail "more than the one key with TESK_ESCDELAY=3000"
late_up "" "00 key 001B" "01 key 005B" "02 key 0041"
run "TESK_ESCDELAY=0 \"$KEYECHO\""
expect 5 'pane_has "^status=2$"' "a bad TESK_ESCDELAY was not refused"
pane_has "TESK_ESCDELAY must be milliseconds from 1 to 10000" || fail "no message for a bad TESK_ESCDELAY"
echo "PASS: TESK_ESCDELAY waits for a late sequence; the default does not"
