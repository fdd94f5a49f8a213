#!/bin/bash
# cardfile's clerk screen against the cases a probe found: lookups that lead back to
# their own form, End in a list emptied by a delete, one rule for notes, digit ranges
# and lookups wherever a value comes from, the pick list over more values than a
# screenful of pages, and nothing the clerk typed lost (a search that finds nothing, a
# refused value, Esc in the pick list); the keys each menu shows, the list's heading.
# usage: probe.sh CARDFILE-SCRIPT SOURCE-DIR
set -u
CF=$(realpath "$1")
SRC=$2
WORK=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
# Failures are counted in a file: run's happen in the subshell of $(...).
fail() {
    echo "FAIL: $*" >&2
    echo x >>"$WORK/failures"
}
cp "$SRC"/demos/cardfile/orders.form "$SRC"/demos/cardfile/companies.form "$SRC"/demos/cardfile/companies.csv "$WORK/"
cd "$WORK" || exit 1
q() { sqlite3 orders.db "$@"; }
# run FORM SCRIPT-TEXT: the transcript of a headless run, which must end by itself.
run() {
    printf '%s\n' "$2" >script
    "$CF" "$1" script transcript 2>err || fail "run exited $?: $(cat err)"
    cat transcript
}
has() { printf '%s\n' "$1" | grep -qF -- "$2"; }
# dumpof N TRANSCRIPT: the Nth screen dumped.
dumpof() { printf '%s\n' "$2" | awk -v n="$1" '/^dump/{d++} d==n'; }
"$CF" --import companies.csv companies.form >/dev/null || fail "companies import"

# ---- a lookup that leads back to its own form, or through another, is refused with
# its line and the chain of forms: by --check and at the start alike.
sed 's|in "companies.form" name|in "self.form" customer|' orders.form >self.form
sed 's|in "companies.form" name|in "b.form" name|' orders.form >a.form
{ cat companies.form; echo 'field ordered at 17 5 width 30 kind lookup in "a.form" customer'; } >b.form
line=$(grep -n 'kind lookup' orders.form | cut -d: -f1)
for c in "self.form|$WORK/self.form -> $WORK/self.form" "a.form|$WORK/a.form -> $WORK/b.form -> $WORK/a.form"; do
    form=${c%%|*} chain=${c#*|}
    "$CF" --check "$WORK/$form" >/dev/null 2>err
    status=$?
    [ "$status" = 1 ] || fail "--check $form exited $status"
    grep -qE -- "^$WORK/$form:$line:[0-9]+: the lookup leads back to a form it is read from: $chain\$" err ||
        fail "--check $form: wanted line $line and $chain, got: $(cat err)"
    printf 'at 1\nkey Esc\n' >script
    "$CF" "$WORK/$form" script transcript 2>err
    status=$?
    [ "$status" = 1 ] || fail "started on $form: exited $status"
done

# ---- End in a list that a delete emptied, then a letter: the list's cursor stays in it.
printf 'customer,company\r\nSolo,Acme Corp\r\n' >one.csv
"$CF" --import one.csv orders.form >/dev/null || fail "one order"
t=$(run orders.form 'at 1
key Enter
wait 1
key Enter
wait 1
key Down Down Enter
wait 1
key Down Enter
wait 5
key End
type s
key Home Down Up PgDn PgUp
type x
dump
key Esc Esc')
[ "$(q 'SELECT count(*) FROM orders')" = 0 ] || fail "the only order deleted"
dumpof 1 "$t" | grep -q 'Orders: the matches' || fail "back in the emptied list: $(dumpof 1 "$t" | head -4)"

# ---- a note's rows and widths count characters as the screen shows them, not bytes.
printf '%s\n' 'form n' 'codepage 866' 'page 1 inline' 'text' 'end' 'endpage' \
    'field note at 1 1 width 20 kind text lines 2' >notes.form
row() { printf "%${1}s" '' | sed "s/ /$2/g"; }
for c in "$(row 20 Я)$(row 19 Ж)|yes" "$(row 21 Я)|yes" "$(row 41 Я)|no" "$(row 39 a)|yes"; do
    note=${c%|*} want=${c#*|}
    printf 'note\r\n%s\r\n' "$note" >note.csv
    if "$CF" --db notes.db --import note.csv notes.form >/dev/null 2>err; then got=yes; else got=no; fi
    [ "$got" = "$want" ] || fail "a note of ${#note} characters imported: $got: $(cat err)"
done
# Three rows of 40 é typed on the screen are saved, as the note's rows take them.
e=$(printf '\202%.0s' $(seq 40))
run orders.form "at 1
key F5
wait 1
type Ann
key Tab Tab Tab Tab Tab Tab
type $e$e$e
key Esc Down Enter
wait 5
key Esc" >/dev/null
[ "$(q "SELECT length(notes) FROM orders WHERE customer = 'Ann'")" = 120 ] ||
    fail "three rows of é saved: $(q "SELECT notes FROM orders WHERE customer = 'Ann'" | head -c 80)"

printf '%s\n' 'form t' 'page 1 inline' 'text' 'end' 'endpage' 'field a at 1 1 width 5 kind digits min "1-2"' >bound.form
"$CF" --check bound.form >/dev/null 2>err && fail "a bound of 1-2 taken"
grep -qF 'bound.form:6:40: min: a whole number' err || fail "the bound 1-2 refused: $(cat err)"

# ---- one rule for a digits field's range: a whole number, as the screen reads one;
# and a lookup's value kept as the other form spells it.
H='customer,company,quantity'
for c in '5-999|no' '500-1|no' '1 000|no' '1-2|no' '-5|no' '500|yes' ' 7|yes'; do
    v=${c%|*} want=${c#*|}
    printf '%s\r\nQ,Acme Corp,%s\r\n' "$H" "$v" >q.csv
    if "$CF" --import q.csv orders.form >/dev/null 2>err; then got=yes; else got=no; fi
    [ "$got" = "$want" ] || fail "quantity \"$v\" imported: $got: $(cat err)"
done
printf '%s\r\nLower,acme corp,1\r\n' "$H" >q.csv
"$CF" --import q.csv orders.form >/dev/null || fail "a lookup in another case"
[ "$(q "SELECT company FROM orders WHERE customer = 'Lower'")" = "Acme Corp" ] ||
    fail "the lookup stored as the other form spells it: $(q "SELECT company FROM orders WHERE customer = 'Lower'")"

# ---- nothing the clerk typed is lost: a search that finds nothing (one at a time and
# as a list), a refused value, the field under the pick list left with Esc.
t=$(run orders.form 'at 1
type zzz
key Enter
wait 5
dump
key Tab
type qq
key F6
wait 5
dump
key Esc')
dumpof 1 "$t" | grep -qF '║ Customer       zzz' || fail "the search kept after no match: $(dumpof 1 "$t" | grep Customer)"
dumpof 2 "$t" | grep -qF '║ Company        qq' || fail "the search kept after no match in a list"
dumpof 2 "$t" | grep -qF '║ Customer       zzz' || fail "the first field kept too"
# A search that cannot be made: the customer index damaged, the file opens and the
# search says why.
mkdir damaged
cp orders.form companies.form companies.db damaged/
"$CF" --import one.csv damaged/orders.form >/dev/null || fail "an order to damage"
python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(16384 * (int(sys.argv[2]) - 1)); f.write(b"\xff" * 16384)' \
    damaged/orders.db "$(sqlite3 damaged/orders.db "SELECT rootpage FROM sqlite_master WHERE name = 'orders__customer'")"
t=$(run damaged/orders.form 'at 1
type sol
key Enter
wait 1
dump
wait 5
dump
key Esc')
dumpof 1 "$t" | grep -qF 'Cannot search: the database is damaged' || fail "the damaged index told"
dumpof 2 "$t" | grep -qF '║ Customer       sol' || fail "the search kept after it failed: $(dumpof 2 "$t" | grep Customer)"
t=$(run orders.form 'at 1
key F5
wait 1
type Bo
key Tab
type gr
key Tab
wait 1
dump
wait 5
dump
key F3 Tab Tab
type 900
key Tab
wait 5
dump
key F9
type 9
key BackTab BackTab
type Ap
key F1
wait 1
key Esc
wait 1
dump
key Esc Down Enter
wait 1
key Esc')
dumpof 1 "$t" | grep -qF 'Not one of the company values' || fail "gr refused"
dumpof 2 "$t" | grep -qF '║ Company        gr' || fail "the refused gr stays: $(dumpof 2 "$t" | grep Company)"
dumpof 3 "$t" | grep -qF '║ Quantity       900' || fail "the refused 900 stays: $(dumpof 3 "$t" | grep Quantity)"
dumpof 4 "$t" | grep -qF '║ Company        Ap ' || fail "Esc in the pick list gives the typing back: $(dumpof 4 "$t" | grep '║ Company')"

# ---- the pick list opens at what was typed and reaches every value, however many.
mkdir many
cp orders.form companies.form many/
{
    echo name,city
    for i in $(seq 0 1499); do printf 'Company %04d,Town\n' "$i"; done
} >many/companies.csv
"$CF" --import many/companies.csv many/companies.form >/dev/null || fail "1500 companies"
t=$(run many/orders.form 'at 1
key F5
wait 1
type X
key Tab
type Company 14
key F1
wait 1
dump
key End
wait 1
dump
key PgUp Up Enter
wait 1
dump
key Esc Down Enter
wait 1
key Esc')
bar() { dumpof "$1" "$t" | awk 'NR>2 && NR<28' | grep -o '║ Company [0-9]*' | head -"$2" | tail -1; }
dumpof 1 "$t" | grep -q '║ Company 1400 ' || fail "F1 opens at the typed start: $(dumpof 1 "$t" | grep -o 'Company [0-9]*' | head -3)"
dumpof 2 "$t" | grep -q '║ Company 1499 ' || fail "End reaches the last of 1500"
dumpof 3 "$t" | grep -qF '║ Company        Company 1482' ||
    fail "PgUp and Up page back from the end: $(dumpof 3 "$t" | grep '║ Company  ')"
dumpof 1 "$t" | grep -qF 'Enter take it' || fail "the pick list's keys"

# ---- each menu shows its own keys: the end-of-form menu, not the editing keys.
t=$(run orders.form 'at 1
key F5
wait 1
key Esc
wait 1
dump
key Down Enter
wait 1
key Esc')
d=$(dumpof 1 "$t" | sed -n 27p)
case "$d" in
' ↑↓ choose │ Enter take the choice'*) ;;
*) fail "the end-of-form menu's key line: $d" ;;
esac

# ---- the list's heading: the labels the form shows, cut at a word, or the list line's.
t=$(run orders.form 'at 1
key Enter
wait 1
dump
key Esc Esc')
has "$t" ' Customer                 Company              Colour   Quant. Amount' || fail "the labels head the list"
sed 's/^list customer 24 company 20/list customer 24 "Who ordered it" company 20 "Firm"/' orders.form >headed.form
cp orders.db headed.db
t=$(run headed.form 'at 1
key Enter
wait 1
dump
key Esc Esc')
has "$t" ' Who ordered it           Firm                 Colour' || fail "the list line's headings"
"$CF" --check headed.form >/dev/null || fail "a list line with headings checks"

[ -s "$WORK/failures" ] && exit 1
echo "probe: all passed"
