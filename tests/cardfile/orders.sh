#!/bin/bash
# cardfile on the orders form, headless over real database files checked with sqlite3:
# the new settings' form-file errors, CSV refusals and notes through CSV, the list of
# matches (paging, type-ahead, opening a line and coming back), choice and lookup
# fields (completion, the pick list, refusals naming the nearest values), required
# fields and ranges, and the mouse.
# usage: orders.sh CARDFILE-SCRIPT SOURCE-DIR
set -u
CF=$1
SRC=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
cp "$SRC"/demos/cardfile/orders.form "$SRC"/demos/cardfile/companies.form "$SRC"/demos/cardfile/companies.csv "$WORK/"
FORM=$WORK/orders.form
q() { sqlite3 "$WORK/orders.db" "$@"; }
run() {
    printf '%s\n' "$1" >"$WORK/script"
    "$CF" "$FORM" "$WORK/script" "$WORK/transcript" || fail "run exited $?"
    cat "$WORK/transcript"
}
has() { printf '%s\n' "$1" | grep -qF -- "$2"; }

# ---- the form file
"$CF" --check "$FORM" >/dev/null || fail "the orders form checks"
formcase() {
    local expect=$1
    shift
    printf '%s\n' 'form t' 'page 1 inline' 'text' 'end' 'endpage' "$@" >"$WORK/bad.form"
    if "$CF" --check "$WORK/bad.form" >/dev/null 2>"$WORK/err"; then
        fail "form accepted, wanted: $expect"
    elif ! grep -qF "bad.form:$expect" "$WORK/err"; then
        fail "wanted bad.form:$expect, got: $(cat "$WORK/err")"
    fi
}
formcase '6:24: a choice field needs' 'field a at 1 1 width 5 kind choice'
formcase '6:49: "red" a second time' 'field a at 1 1 width 5 kind choice values "Red" "red"'
formcase '6:43: longer than the field' 'field a at 1 1 width 3 kind choice values "Yellow"'
formcase '6:34: only a choice field takes "values"' 'field a at 1 1 width 5 kind text values "x"'
formcase '6:24: a lookup field needs' 'field a at 1 1 width 5 kind lookup'
formcase '6:36: cannot read the form' 'field a at 1 1 width 5 kind lookup in "nosuch.form" name'
formcase '6:36: no field "nope" in companies.form' 'field a at 1 1 width 5 kind lookup in "companies.form" nope'
sed -i 's/^field city .*/field city at 17 4 width 20 kind text/' "$WORK/companies.form"
formcase '6:36: "city" of companies.form is not searched' \
    'field a at 1 1 width 5 kind lookup in "companies.form" city'
cp "$SRC"/demos/cardfile/companies.form "$WORK/"
formcase '6:38: only money, digits and date fields take "min"' 'field a at 1 1 width 5 kind text min "1"'
formcase '6:39: max: more than two decimals' 'field a at 1 1 width 9 kind money max "1.005"'
formcase '6:55: max is less than min' 'field a at 1 1 width 8 kind date min "2020-01-01" max "2019-12-31"'
formcase '6:41: lines from 2 to 24' 'field a at 1 1 width 20 kind text lines 1'
formcase '6:36: only a text field of one width takes "lines"' 'field a at 1 1 width 20 kind upper lines 3'
formcase '6:36: the note runs past row 24' 'field a at 1 22 width 20 kind text lines 4'
formcase '6:35: a note cannot be searched' 'field a at 1 1 width 20 kind text lines 4 search'
formcase '7:7: the field overlaps "a"' 'field a at 1 1 width 20 kind text lines 4' 'field b at 5 3 width 3 kind text'
formcase '6:7: a today field is never typed: not "required"' 'field a at 1 1 width 8 kind today required'
formcase '7:10: no field "nobody"' 'field a at 1 1 width 5 kind text' 'list a 5 nobody 4'
formcase '7:8: a column of 1 to 78' 'field a at 1 1 width 5 kind text' 'list a 99'

# ---- the lookup's database must be there, and then CSV in and out.
printf 'at 1\nkey Esc\n' >"$WORK/script"
"$CF" "$FORM" "$WORK/script" 2>"$WORK/err" && fail "ran without the lookup's database"
grep -q 'companies.db, which is missing' "$WORK/err" || fail "missing lookup told: $(cat "$WORK/err")"
[ -e "$WORK/orders.db" ] && fail "a database made before the lookup was found"
"$CF" --import "$WORK/companies.csv" "$WORK/companies.form" >/dev/null || fail "companies import"
H='customer,company,colour,quantity,amount,due,notes'
csvcase() {
    local expect=$1
    shift
    printf '%s\r\n' "$H" "$@" >"$WORK/bad.csv"
    "$CF" --import "$WORK/bad.csv" "$FORM" >/dev/null 2>"$WORK/err" && fail "CSV accepted, wanted: $expect"
    grep -qF "bad.csv:$expect" "$WORK/err" || fail "wanted bad.csv:$expect, got: $(cat "$WORK/err")"
}
csvcase '2: customer: a value is required' ',Acme Corp,Red,1,1.00,2026-01-01,'
csvcase '2: colour: "Pink" is not one of Red, Green, Blue, Black' 'Ada,Acme Corp,Pink,1,1.00,2026-01-01,'
csvcase '2: quantity: more than the largest allowed, 500' 'Ada,Acme Corp,Red,501,1.00,2026-01-01,'
csvcase '2: amount: less than the smallest allowed, 0.01' 'Ada,Acme Corp,Red,1,0.00,2026-01-01,'
csvcase '2: due: less than the smallest allowed, 2020-01-01' 'Ada,Acme Corp,Red,1,1.00,2019-12-31,'
csvcase '2: company: "Acne" is not one of the company values (nearest: Acme Corp)' 'Ada,Acne,Red,1,1.00,2026-01-01,'
csvcase "2: notes: more than the note's 4 rows" $'Ada,Acme Corp,Red,1,1.00,2026-01-01,"a\nb\nc\nd\ne"'
# Notes with line breaks (CR LF read as LF), a choice in any case stored as the form
# spells it; out and back in, the same.
{
    printf '%s\r\n' "$H"
    printf '%s\r\n' 'Ada Able,Acme Corp,red,5,12.50,2026-01-02,"first line' 'second, line"'
    for i in $(seq 1 60); do printf 'Cust %02d,Apex Ltd,Blue,%d,1.00,2026-02-01,\r\n' "$i" "$i"; done
} >"$WORK/orders.csv"
"$CF" --import "$WORK/orders.csv" "$FORM" >/dev/null || fail "orders import"
[ "$(q "SELECT colour, notes FROM orders WHERE id = 1")" = "Red|first line
second, line" ] || fail "notes and choice stored: $(q 'SELECT colour, notes FROM orders WHERE id = 1')"
"$CF" --export "$WORK/out.csv" "$FORM" >/dev/null || fail "export"
cp "$WORK/orders.db" "$WORK/keep.db"
rm -f "$WORK"/orders.db*
"$CF" --import "$WORK/out.csv" "$FORM" >/dev/null || fail "export read back"
[ "$(q 'SELECT customer, notes FROM orders ORDER BY id' | md5sum)" = "$(sqlite3 "$WORK/keep.db" 'SELECT customer, notes FROM orders ORDER BY id' | md5sum)" ] ||
    fail "notes through CSV and back"

# ---- the list: the form has a list line, so Enter on the search form shows it. Type-
# ahead, PgDn, Enter opens a line with the record menu, Skip comes back to the list
# where it was.
t=$(run 'at 1
key Enter
wait 1
dump
type cust 5
dump
key PgDn
dump
key Enter
wait 1
dump
key Down Enter
wait 1
dump
key Esc Esc')
has "$t" ' Customer                 Company              Colour   Quant. Amount' || fail "the list's heading: the fields' labels"
has "$t" ' Ada Able                 Acme Corp            Red      5      12.50' || fail "the first line"
d=$(printf '%s\n' "$t" | awk '/^dump/{n++} n==2')
printf '%s\n' "$d" | sed -n 5p | grep -q '^ Cust 50 ' || fail "type-ahead jumps to Cust 50: $(printf '%s\n' "$d" | sed -n 5p)"
d=$(printf '%s\n' "$t" | awk '/^dump/{n++} n==3')
printf '%s\n' "$d" | sed -n 5p | grep -q '^ Cust 5[0-9] \|^ Cust 60' || fail "PgDn pages on"
has "$t" '║ Customer       Cust 60' || fail "Enter opens the line under the bar: $(printf '%s\n' "$t" | grep Customer | head -2)"
d=$(printf '%s\n' "$t" | awk '/^dump/{n++} n==5')
printf '%s\n' "$d" | grep -q 'the matches' || fail "leaving the record comes back to the list"
# A search by prefix lists only its matches; F6 goes to one at a time and F6 in the
# record menu back to the list.
t=$(run 'at 1
type ada
key Enter
wait 1
dump
key F6
wait 1
dump
key F6
wait 1
dump
key Esc Esc')
[ "$(printf '%s\n' "$t" | awk '/^dump/{n++} n==1' | grep -c '^ Cust [0-9]')" = 0 ] || fail "a prefix lists its matches alone"
has "$t" 'Edit this record' || fail "F6 shows one at a time"
[ "$(printf '%s\n' "$t" | grep -c 'the matches')" -ge 2 ] || fail "F6 in the record menu lists again"
# One at a time, the wheel goes to the next match and back.
t=$(run 'at 1
type cust
key F6
wait 1
key F6
wait 1
wheel down 40 12
wait 1
dump
wheel up 40 12
wait 1
dump
wheel up 40 12
wait 1
dump
key Esc Esc')
[ "$(printf '%s\n' "$t" | grep -o '║ Customer       Cust 0[12]' | head -3 | tr -d '\n')" = "║ Customer       Cust 02║ Customer       Cust 01║ Customer       Cust 01" ] ||
    fail "the wheel through the matches: $(printf '%s\n' "$t" | grep -o '║ Customer       Cust ..')"

# ---- choice and lookup fields: completion taken with Right, refusals naming the
# nearest values, F1's pick list; required and ranges at the keys.
t=$(run 'at 1
key F5
wait 1
type Zed
key Tab
type ap
dump
key Right Tab
type Gx
key Tab
wait 1
dump
wait 5
key F9
type Gr
key Right Tab
type 900
key Tab
wait 1
dump
wait 5
key F9
type 9
key Tab
type 12.5
key Tab
type 010226
key Tab
type Line one
key Enter
type Line two
key Esc Down Enter
wait 1
dump
wait 5
key Esc')
has "$t" '║ Company        apex Ltd' || fail "the completion shown after what was typed"
has "$t" 'Not one of the colour values. Nearest: Green' || fail "a choice refused, the nearest named"
has "$t" 'The number must be from 1 to 500.' || fail "a range refused"
[ "$(q "SELECT company, colour, quantity, amount, due, notes FROM orders WHERE customer = 'Zed'")" = "Apex Ltd|Green|9|1250|2026-01-02|Line one
Line two" ] || fail "the new order: $(q "SELECT * FROM orders WHERE customer = 'Zed'")"
# F1 in a note opens the edit's help, as in any other field.
t=$(run 'at 1
key F5
wait 1
key Tab Tab Tab Tab Tab Tab
type Jot
key F1
wait 1
dump
key Space
wait 1
key Esc
wait 1
key Down Enter
wait 1
key Down Enter
wait 5
key Esc')
has "$t" 'Editing a record: type over a field.' || fail "F1 in a note: the help box"
[ "$(q "SELECT count(*) FROM orders WHERE notes LIKE 'Jot%'")" = 0 ] || fail "the dropped note was saved"
# The lookup refuses what the companies table lacks, and F1 picks from it.
t=$(run 'at 1
key F5
wait 1
type Yan
key Tab
type Acne
key Tab
wait 1
dump
wait 5
key F1
wait 1
dump
type d
key Enter Esc Down Enter
wait 1
key Esc')
has "$t" 'Not one of the company values. Nearest: Acme Corp' || fail "a lookup refused"
has "$t" '║ Cedar Works' || fail "F1 lists the companies"
[ "$(q "SELECT company FROM orders WHERE customer = 'Yan'")" = "Delta Freight" ] || fail "picked from the list"
# Required: the save is refused and names the field.
t=$(run 'at 1
key F5
wait 1
key Tab
type Acme
key Right Esc Down Enter
wait 1
dump
wait 5
key Esc Down Down Enter
wait 1
key Down Enter
wait 1
key Esc')
has "$t" 'Not saved: a value is required in customer.' || fail "required refused"

# ---- the mouse: a click on a field goes there, a click on a menu item chooses it, a
# double click on a line opens it, the wheel scrolls the list.
t=$(run 'at 1
key F5
wait 1
type Mo
click 20 7
type 3.00
key Esc
wait 1
click 35 2
wait 5
key Enter
wait 1
dump
wait 1
wheel down 10 10
wheel down 10 10
dump
click 5 4
click 5 4
wait 1
dump
key Esc Esc')
[ "$(q "SELECT amount FROM orders WHERE customer = 'Mo'")" = 300 ] || fail "a click moved to the amount and the menu's click saved: $(q "SELECT * FROM orders WHERE customer = 'Mo'")"
d=$(printf '%s\n' "$t" | awk '/^dump/{n++} n==2')
printf '%s\n' "$d" | sed -n 5p | grep -q '^ Cust 0[5-7] ' || fail "the wheel scrolled the list: $(printf '%s\n' "$d" | sed -n 5p)"
has "$t" 'Edit this record' || fail "a double click opens the line"

[ "$failures" = 0 ] || exit 1
echo "orders: all passed"
