#!/bin/bash
# windemo from start to end in a real terminal: the background, each window's frame
# and text at their rows and columns, the colours the terminal type allows, the end,
# and the terminal given back.
#   windemo.sh TERM ROWS LOOK [VAR=VALUE...]
# LOOK is how the windows' row 10 shows in capture-pane -e: blue256 (the first window
# in the PC's blue from the 256 colours), blue8 (ANSI blue), reverse (the second
# window on a monochrome adapter), plain (no colour at all).
. "$(dirname "$0")/lib.sh"

term=$1 rows=$2 look=$3
shift 3
start 80 "$rows" "$term"
run "env $* $WINDEMO"

background="Text Window Demonstration Text Window Demonstration Text Window Demonstration"
# Every row the background, in one capture (a capture a row would take longer than the
# two seconds before the first window opens on a loaded machine), waited for: the
# terminal may show the screen half drawn.
allbackground() {
    local p
    p=$(pane)
    [ "$(sed -n "${rows}p" <<<"$p")" = "$background" ] && ! grep -qvxF -- "$background" <<<"$p"
}
waitfor 5 allbackground || fail "no background; a row is not: $(pane | grep -nvxF -- "$background" | head -1)"
if has_altscreen "$term"; then [ "$(flag alternate_on)" = 1 ] || fail "not on the alternate screen"; fi

# Window 1: frame 5,2 - 14,34, text at column 4 on rows 6 to 13.
expect 4 '[ "$(text 5 2 1)" = "┌" ]' "window 1 did not open"
expect_text 5 2 "┌───────────────────────────────┐"
expect_text 14 2 "└───────────────────────────────┘"
for r in $(seq 6 13); do expect_text $r 2 "│ Open the first window here... │"; done
expect_text 4 2 "xt Window Demonstration"

# Window 2 next to it, then window 3 over both.
expect 4 '[ "$(text 2 48 1)" = "┌" ]' "window 2 did not open"
expect_text 2 48 "┌─────────────────────────┐"
expect_text 7 48 "│ Then the second here... │"
expect_text 12 48 "└─────────────────────────┘"
expect 4 '[ "$(text 9 25 1)" = "┌" ]' "window 3 did not open"
expect_text 9 2 "│ Open the first window┌──────────────────────────────────┐cond here... │"
for r in $(seq 10 21); do expect_text $r 25 "│ And finally a third window here. │"; done
expect_text 22 25 "└──────────────────────────────────┘"
expect_text 14 2 "└──────────────────────│"

colours=$(T capture-pane -e -p -t t | sed -n 11p)
case $look in
blue256) look="48;5;19m" ;;
blue8) look="[44m" ;;
reverse) look="[0;7m" ;;
esac
if [ "$look" = plain ]; then
    case "$colours" in *$'\e['*[34]8\;*|*$'\e['4[0-7]m*|*$'\e['3[0-7]m*) fail "colour on a plain look: $(printf %q "$colours")" ;; esac
else
    case "$colours" in *"$look"*) ;; *) fail "row 10 lacks $(printf %q "$look"): $(printf %q "$colours")" ;; esac
fi

# Closing in reverse order gives the background back; the end is a blank screen.
expect 6 '[ "$(text 9 2 33)" = "│ Open the first window here... │" ]' "window 3 did not close"
expect_text 9 48 "│ Then the second here... │"
expect 4 '[ "$(row 5)" = "$background" ]' "window 1 did not close"
waitfor 3 allbackground || fail "a row was not restored: $(pane | grep -nvxF -- "$background" | head -1)"
expect 4 'pane_has "^status="' "windemo did not end"
pane_has "^status=0$" || fail "exit status: $(pane | grep status=)"
expect_restored
echo "PASS: windemo on $term, $rows rows, $*"
