#!/bin/bash
# A code page's letters both ways on a UTF-8 terminal: the program puts each letter's code
# on the screen and the terminal shows the page's character for it (as Python's codecs
# have the page, not our tables); the same characters typed come back as the same codes.
# usage: codepage.sh PAGE, or codepage.sh switch: the program switches from 437 to 866
# while it runs, 866 outside UTF-8, and a page the setting cannot name is refused.
. "$(dirname "$0")/lib.sh"

# letters PAGE: the hex codes of the page's letters from 0x80, a tab, the letters in UTF-8.
letters() {
    python3 -c '
import sys
page = "cp" + sys.argv[1]
codes, chars = "", ""
for b in range(0x80, 0x100):
    try:
        c = bytes([b]).decode(page)
    except UnicodeDecodeError:
        continue
    if c.isalpha():
        codes += "%02X" % b
        chars += c
print(codes + "\t" + chars)
' "$1"
}
# shows PAGE CHARS: what the page's codes for the letters show as, from the codes.
decoded() { python3 -c 'import sys; print(bytes.fromhex(sys.argv[2]).decode("cp" + sys.argv[1]))' "$1" "$2"; }

# cells ROW COUNT: COUNT characters read from ROW on, 64 a row, as the program lays them out.
cells() {
    local r=$1 n=$2 got=""
    while [ "$n" -gt 0 ]; do
        got+=$(text "$r" 0 $((n < 64 ? n : 64)))
        n=$((n - 64)) r=$((r + 1))
    done
    printf '%s' "$got"
}
# shown TEXT: the row-1 cells as long as TEXT; echoed TEXT: the keys typed, from row 4.
shown() { cells 1 ${#1}; }
echoed() { cells 4 ${#1}; }
# heading PAGE KEYS: row 0 names the page and counts the keys.
heading() { [ "$(row 0)" = "page $1 keys $2" ]; }

# roundtrip PAGE CHARS: the characters typed in one paste arrive, each as its code.
roundtrip() {
    T send-keys -t t -l "$2"
    expect 5 "heading $1 ${#2}" "code page $1: not every letter typed arrived"
    [ "$(echoed "$2")" = "$2" ] || fail "code page $1: typed '$2', the program put '$(echoed "$2")' on its screen"
}

start 80 25
if [ "$1" != switch ]; then
    page=$1
    IFS=$'\t' read -r codes chars < <(letters "$page")
    [ ${#chars} -gt 40 ] || fail "code page $page: only ${#chars} letters from Python's codec"
    run "TESK_CODEPAGE=$page $PAGEECHO $codes"
    expect 5 "heading $page 0" "pageecho did not start on code page $page"
    [ "$(shown "$chars")" = "$chars" ] || fail "code page $page: '$(shown "$chars")' shown, not '$chars'"
    roundtrip "$page" "$chars"
    T send-keys -t t Enter
    expect 5 'pane_has "^status=0$"' "pageecho did not end"
    expect_restored
    echo "PASS: code page $page, ${#chars} letters drawn and typed back"
    exit 0
fi

# Cyrillic codes on code page 437 show 437's characters; Tab switches the program to 866,
# and the same cells show Cyrillic, which then types in as well. é, which 866 lacks, is
# refused with the bell and reaches no field.
IFS=$'\t' read -r codes chars < <(letters 866)
run "$PAGEECHO $codes 866"
expect 5 "heading 437 0" "pageecho did not start on code page 437"
[ "$(shown "$chars")" = "$(decoded 437 "$codes")" ] || fail "code page 437: '$(shown "$chars")' shown"
roundtrip 437 "é"
# The program draws nothing after the switch: the host redraws by itself.
T send-keys -t t Tab
expect 5 '[ "$(shown "$chars")" = "$chars" ]' "after the switch '$(shown "$chars")' shows, not '$chars'"
[ "$(echoed é)" = "$(decoded 866 82)" ] || fail "after the switch the typed é's code shows as '$(echoed é)'"
heading 437 1 || fail "the heading was drawn again by the program: $(row 0)"
[ "$(flag window_bell_flag)" = 0 ] || fail "a bell before anything was refused"
T send-keys -t t -l "é"
expect 5 '[ "$(flag window_bell_flag)" = 1 ]' "é on code page 866 was not refused with the bell"
T send-keys -t t -l "${chars:0:20}"
expect 5 "heading 866 21" "Cyrillic typed after the switch did not all arrive"
[ "$(echoed "é${chars:0:20}")" = "$(decoded 866 82)${chars:0:20}" ] ||
    fail "after the switch: the program put '$(echoed "é${chars:0:20}")' on its screen"
T send-keys -t t Enter
expect 5 'pane_has "^status=0$"' "pageecho did not end"
expect_restored

# Outside UTF-8 the page's letters stand in as ASCII and its frames come from the terminal's
# line-drawing set (capture-pane shows those as the letters that select them): Жяё╔.
run "LANG=C LC_ALL=C TESK_CODEPAGE=866 $PAGEECHO 86EFF1C9"
expect 5 "heading 866 0" "pageecho did not start on code page 866 under LANG=C"
[ "$(text 1 0 4)" = "Zael" ] || fail "under LANG=C code page 866 shows '$(text 1 0 4)', not 'Zael'"
T send-keys -t t Enter
expect 5 'pane_has "^status=0$"' "pageecho did not end under LANG=C"
expect_restored

# A page the setting cannot name: one line, status 2, the terminal never taken.
run "TESK_CODEPAGE=1252 $PAGEECHO"
expect 5 'pane_has "^status="' "pageecho did not end on a bad code page"
T capture-pane -p -J -t t | grep -q '^pageecho: TESK_CODEPAGE must be 437, 850, 852, 857, 860, 863, 865, 866 or 737, not "1252"$' ||
    fail "no message for TESK_CODEPAGE=1252"
pane_has "^status=2$" || fail "TESK_CODEPAGE=1252: $(pane | grep status=)"
[ "$(flag alternate_on)" = 0 ] || fail "the alternate screen was taken for a bad setting"
echo "PASS: a code page switched while running, 866 under LANG=C, a bad TESK_CODEPAGE"
