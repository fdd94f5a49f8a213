#!/bin/bash
# cardfile and the mouse in a real terminal: reporting asked of the terminal only while
# cardfile runs, in xterm's SGR form, and given up on the way out, a signal's included;
# a click on a field goes to it, a click on a menu item chooses it, the wheel scrolls
# the list and a double click opens a line. The clicks are the bytes a terminal sends.
#   mouse.sh CARDFILE SOURCE-DIR
CARDFILE=$(realpath "$1")
SRC=$(realpath "$2")
. "$SRC/tests/host/tmux/lib.sh"
command -v sqlite3 >/dev/null || { echo "SKIP: no sqlite3"; exit 77; }

cp "$SRC"/demos/cardfile/orders.form "$SRC"/demos/cardfile/companies.form "$SRC"/demos/cardfile/companies.csv "$WORK/"
"$CARDFILE" --import "$WORK/companies.csv" "$WORK/companies.form" >/dev/null || fail "companies import"
{
    echo 'customer,company,colour,quantity,amount,due,notes'
    for i in $(seq 1 40); do printf 'Cust %02d,Apex Ltd,Blue,%d,1.00,2026-02-01,\n' "$i" "$i"; done
} >"$WORK/orders.csv"
"$CARDFILE" --import "$WORK/orders.csv" "$WORK/orders.form" >/dev/null || fail "orders import"
q() { sqlite3 "$WORK/orders.db" "$@"; }
reporting() { [ "$(flag mouse_button_flag)$(flag mouse_sgr_flag)" = "$1" ]; }
# click COL ROW [twice]: a press and a release at a cell counted from 0.
click() {
    local c=$(($1 + 1)) r=$(($2 + 1)) i
    for i in $(seq "${3:-1}"); do T send-keys -t t -l $'\e'"[<0;$c;${r}M"$'\e'"[<0;$c;${r}m"; done
}
wheeldown() { T send-keys -t t -l $'\e'"[<65;$(($1 + 1));$(($2 + 1))M"; }

start 80 25
reporting 00 || fail "the shell's pane reports the mouse already"
run "'$CARDFILE' orders.form"
expect 5 'pane_has "Enter search"' "no search form"
expect 3 'reporting 11' "mouse reports not asked for: button $(flag mouse_button_flag), sgr $(flag mouse_sgr_flag)"
# A new order: a click on the amount field, an amount, and Save clicked in the menu.
T send-keys -t t F5
expect 3 'pane_has "Esc end-of-form menu"' "no new record"
T send-keys -t t -l Mouse
click 20 7
T send-keys -t t -l 3.00
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "no end-of-form menu"
row=$(pane | grep -n 'Save this record' | cut -d: -f1)
click 35 $((row - 1))
expect 5 'pane_has "saved"' "the click on Save did not save"
[ "$(q "SELECT amount FROM orders WHERE customer = 'Mouse'")" = 300 ] || fail "the click went to the amount: $(q "SELECT * FROM orders WHERE customer = 'Mouse'")"
# The list: the wheel scrolls it, a double click opens a line.
T send-keys -t t Space
expect 3 'pane_has "Enter search"' "not back on the search form"
T send-keys -t t Enter
expect 5 'pane_has "the matches"' "no list"
wheeldown 10 10
wheeldown 10 10
expect 3 'row 2 | grep -q "^ Cust 07 "' "the wheel did not scroll: $(row 2)"
click 5 4 2
expect 5 'pane_has "Edit this record"' "a double click did not open the line"
expect_text 3 17 "Cust 09"
T send-keys -t t Down Enter
expect 3 'pane_has "the matches"' "Skip did not come back to the list"
T send-keys -t t Escape Escape
expect 5 'pane_has "^status=0"' "cardfile did not end"
reporting 00 || fail "mouse reports left on after the end"
expect_restored

# A signal's way out gives the mouse back too.
printf 'echo $$ > pid\nexec "%s" orders.form\n' "$CARDFILE" >"$WORK/cf.sh"
rm -f "$WORK/pid"
run "sh cf.sh"
expect 5 'pane_has "Enter search" && [ -s "$WORK/pid" ]' "no search form the second time"
expect 3 'reporting 11' "mouse reports not asked for the second time"
kill -TERM "$(cat "$WORK/pid")"
expect 5 'pane_has "^status="' "cardfile did not end on SIGTERM"
reporting 00 || fail "mouse reports left on after SIGTERM"
expect_restored
echo "cardfile mouse: all passed"
