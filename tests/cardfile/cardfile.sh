#!/bin/bash
# cardfile run headless over a real database file, checked afterwards with sqlite3:
# the command line, every form-file error, every CSV refusal, and a clerk's search,
# browse, edit, add and delete. With postgresql, the same over the server that
# tests/pg/withpg.sh started, checked with psql, and the server's own failures.
# usage: cardfile.sh CARDFILE-SCRIPT SOURCE-DIR [sqlite|postgresql]
set -u
CF=$1
SRC=$2
ENGINE=${3:-sqlite}
FORM=$SRC/demos/cardfile/contacts.form
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The engine's two databases, how to ask them SQL, and how to empty them.
if [ "$ENGINE" = sqlite ]; then
    DB=$WORK/c.db DB2=$WORK/d.db
    q() { sqlite3 "$WORK/c.db" "$@"; }
    q2() { sqlite3 "$WORK/d.db" "$@"; }
    empty() { rm -f "$WORK"/c.db*; }
    dumpsum() { q .dump | md5sum; }
    sound() { [ "$(q 'PRAGMA integrity_check')" = ok ]; }
    lit=quote
else
    [ -n "${TESK_PG:-}" ] || { echo "FAIL: no server: run under tests/pg/withpg.sh"; exit 1; }
    psql -XqAt -c 'CREATE DATABASE other' >/dev/null
    DB=$TESK_PG DB2=postgresql:///other
    q() { psql -XqAt -v ON_ERROR_STOP=1 -c "$1"; }
    q2() { psql -XqAt -d other -c "$1"; }
    empty() { q 'DROP TABLE IF EXISTS contacts' >/dev/null 2>&1; }
    dumpsum() { q "SELECT md5(string_agg(c::text, ',' ORDER BY id)) FROM contacts c"; }
    sound() { true; }  # the server keeps its own tables whole
    lit=quote_nullable
fi
# run SCRIPT-TEXT: the transcript of a headless run over $DB.
run() {
    printf '%s\n' "$1" >"$WORK/script"
    "$CF" --db "$DB" "$FORM" "$WORK/script" "$WORK/transcript" || fail "run exited $?"
    cat "$WORK/transcript"
}
# run_on NAME SCRIPT-TEXT: the same over $WORK/NAME.db; run_form FORM SCRIPT-TEXT over $WORK/c.db.
run_on() {
    printf '%s\n' "$2" >"$WORK/script"
    "$CF" --db "$WORK/$1.db" "$FORM" "$WORK/script" "$WORK/transcript" || fail "run exited $?"
    cat "$WORK/transcript"
}
run_form() {
    printf '%s\n' "$2" >"$WORK/script"
    "$CF" --db "$WORK/c.db" "$1" "$WORK/script" "$WORK/transcript" || fail "run exited $?"
    cat "$WORK/transcript"
}
fresh() {
    empty
    "$CF" --db "$DB" --import "$SRC/demos/cardfile/contacts.csv" "$FORM" >/dev/null || fail "sample import"
}

# ---- the command line
"$CF" >/dev/null 2>"$WORK/err"; [ $? = 2 ] && grep -q usage "$WORK/err" || fail "no argument: usage on stderr, status 2"
"$CF" --help >"$WORK/out" 2>&1 && grep -q usage "$WORK/out" || fail "--help"
"$CF" --version | grep -qE '^cardfile [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"
"$CF" --bogus "$FORM" 2>/dev/null; [ $? = 2 ] || fail "an unknown option is refused"
"$CF" --check "$FORM" >/dev/null || fail "the sample form checks"
"$CF" --check "$WORK/missing.form" 2>"$WORK/err"; [ $? = 1 ] && grep -q "cannot read" "$WORK/err" || fail "missing form"
# The database beside the form, made when missing.
cp "$SRC"/demos/cardfile/contacts.form "$SRC"/demos/cardfile/contacts?.design "$WORK/"
printf 'at 1\nkey Esc\n' >"$WORK/script"
"$CF" "$WORK/contacts.form" "$WORK/script" "$WORK/transcript" && [ -f "$WORK/contacts.db" ] || fail "FORM.db made beside the form"
[ "$(sqlite3 "$WORK/contacts.db" 'PRAGMA journal_mode')" = wal ] || fail "write-ahead logging"
rm -f "$WORK"/contacts.db*
# The sample shows right in code page 437: a form naming it takes every contact.
if [ "$ENGINE" = sqlite ]; then
    sed 's/^title .*/&\ncodepage 437/' "$WORK/contacts.form" >"$WORK/c437.form"
    "$CF" --db "$WORK/c437.db" --import "$SRC/demos/cardfile/contacts.csv" "$WORK/c437.form" >/dev/null 2>"$WORK/err" ||
        fail "the contacts in code page 437: $(head -3 "$WORK/err")"
    rm -f "$WORK"/c437.*
fi

# ---- form-file errors: each case a form and the LINE:COLUMN: message expected.
formcase() {
    local expect=$1
    shift
    printf '%s\n' "$@" >"$WORK/bad.form"
    printf 'text\nend\n' >"$WORK/blank.design"
    if "$CF" --check "$WORK/bad.form" >/dev/null 2>"$WORK/err"; then
        fail "form accepted, wanted: $expect"
    elif ! grep -qF "bad.form:$expect" "$WORK/err"; then
        fail "wanted bad.form:$expect, got: $(cat "$WORK/err")"
    fi
    # A bad form never half-runs: no database is made.
    rm -f "$WORK/bad.db"
    printf 'at 1\nkey Esc\n' >"$WORK/script"
    "$CF" "$WORK/bad.form" "$WORK/script" 2>/dev/null && fail "bad form ran: $expect"
    [ -e "$WORK/bad.db" ] && fail "bad form made a database: $expect"
}
P='page 1 "blank.design"'
formcase '1:1: unknown keyword "frm"' 'frm x'
formcase '1:6: a table name' 'form X1' "$P" 'field a at 1 1 width 3 kind text'
formcase '1:1: no "form TABLE" line' "$P" 'field a at 1 1 width 3 kind text'
formcase '2:8: cannot read the design' 'form t' 'page 1 "nosuch.design"' 'field a at 1 1 width 3 kind text'
formcase '2:6: a page is numbered 1 or 2' 'form t' 'page 3 "blank.design"' 'field a at 1 1 width 3 kind text'
formcase '3:7: a field name' 'form t' "$P" 'field Bad at 1 1 width 3 kind text'
formcase '3:7: a field name' 'form t' "$P" 'field id at 1 1 width 3 kind text'
formcase '3:29: unknown kind "txt"' 'form t' "$P" 'field a at 1 1 width 3 kind txt'
formcase '3:24: unknown field setting "colour"' 'form t' "$P" 'field a at 1 1 width 3 colour 4 kind text'
formcase '3:7: the field has no width' 'form t' "$P" 'field a at 1 1 kind text'
formcase '3:7: the field has no "at COLUMN ROW"' 'form t' "$P" 'field a width 3 kind text'
formcase '3:14: at COLUMN ROW: columns 0-79, rows 0-24' 'form t' "$P" 'field a at 1 25 width 3 kind text'
formcase '3:17: the field runs past column 79' 'form t' "$P" 'field a at 70 1 width 30 kind text'
formcase '3:16: a phone field is 14 wide' 'form t' "$P" 'field a at 1 1 width 12 kind phone'
formcase '3:16: only text fields can be wide' 'form t' "$P" 'field a at 1 1 wide 12 kind money'
formcase '3:25: a money field cannot be searched' 'form t' "$P" 'field a at 1 1 width 14 kind money search' 
formcase '4:7: field "a" a second time' 'form t' "$P" 'field a at 1 1 width 3 kind text' 'field a at 1 2 width 3 kind text'
formcase '4:7: the field overlaps "a"' 'form t' "$P" 'field a at 1 1 width 3 kind text' 'field b at 3 1 width 3 kind text'
formcase '3:43: initial value: no state "ZZ"' 'form t' "$P" 'field a at 1 1 width 2 kind state initial "ZZ"'
formcase '3:42: initial value: a date is written YYYY-MM-DD' 'form t' "$P" 'field a at 1 1 width 8 kind date initial "9/30/88"'
formcase '3:39: a string without its closing "' 'form t' "$P" 'field a at 1 1 width 3 kind text help "open'
formcase '3:24: a computed field needs "from FIELD + FIELD ..."' 'form t' "$P" 'field a at 1 1 width 9 kind computed'
formcase '4:43: "b" is not a money field' 'form t' "$P" 'field b at 1 2 width 3 kind text' 'field a at 1 1 width 9 kind computed from b'
formcase '3:43: no field "nope"' 'form t' "$P" 'field a at 1 1 width 9 kind computed from nope'
formcase '3:7: page 2 is not defined' 'form t' "$P" 'field a page 2 at 1 1 width 3 kind text'
formcase '2:1: page 2 has no fields' 'form t' 'page 2 inline' 'text' 'end' 'endpage' "$P" 'field a at 1 1 width 3 kind text'
formcase '3:1: unknown statement "bogus"' 'form t' 'page 1 inline' 'bogus' 'endpage' 'field a at 1 1 width 3 kind text'
formcase '2:8: an inline page without its "endpage" line' 'form t' 'page 1 inline' 'text'
# Every error is reported, not just the first.
printf '%s\n' 'form t' "$P" 'field a at 1 1 width 3 kind txt' 'field b at 1 30 width 3 kind text' >"$WORK/bad.form"
"$CF" --check "$WORK/bad.form" 2>"$WORK/err"
[ "$(grep -c 'bad.form:[0-9]*:[0-9]*:' "$WORK/err")" = 2 ] || fail "every error: $(cat "$WORK/err")"

# ---- CSV: refusals leave the database exactly as it was.
fresh
[ "$(q 'SELECT count(*) FROM contacts')" = 300 ] || fail "300 imported"
sound || fail "integrity after import"
before=$(dumpsum)
csvcase() {
    local expect=$1
    shift
    printf '%s\r\n' "$@" >"$WORK/bad.csv"
    if "$CF" --db "$DB" --import "$WORK/bad.csv" "$FORM" >/dev/null 2>"$WORK/err"; then
        fail "CSV accepted, wanted: $expect"
    fi
    grep -qF "bad.csv:$expect" "$WORK/err" || fail "wanted bad.csv:$expect, got: $(cat "$WORK/err")"
    [ "$(dumpsum)" = "$before" ] || fail "database changed by a refused import: $expect"
}
H='surname,state,amount1,since'
csvcase '3: 3 columns where the header has 4' "$H" 'Able,IA,1.00,1988-01-01' 'Baker,IA,2.00'
csvcase '2: state: no state "ZZ"' "$H" 'Able,ZZ,1.00,1988-01-01'
csvcase '2: amount1: more than two decimals' "$H" 'Able,IA,1.005,1988-01-01'
csvcase '2: since: no such date as 1988-02-30' "$H" 'Able,IA,1.00,1988-02-30'
csvcase '1: unknown column "colour"' 'surname,colour' 'Able,red'
csvcase '1: column "surname" a second time' 'surname,surname' 'Able,Baker'
csvcase '2: surname: longer than the field' 'surname' "$(printf 'x%.0s' $(seq 31))"
csvcase '2: not CSV' 'surname' '"Able"x'
# Every bad line is named, with a quoted line break counted.
printf '%s\r\n' "$H" 'Able,ZZ,1.00,1988-01-01' '"Baker' 'Jr",IA,2.00,1988-01-01' 'Cole,IA,x,1988-01-01' >"$WORK/bad.csv"
"$CF" --db "$DB" --import "$WORK/bad.csv" "$FORM" 2>"$WORK/err"
grep -q 'bad.csv:2: state' "$WORK/err" && grep -q 'bad.csv:5: amount1' "$WORK/err" || fail "every bad line: $(cat "$WORK/err")"
[ "$(dumpsum)" = "$before" ] || fail "database changed by a refused import"
# Out and back in: the same records.
"$CF" --db "$DB" --export "$WORK/out.csv" "$FORM" >/dev/null || fail "export"
[ "$(head -1 "$WORK/out.csv" | tr -d '\r')" = "entered,surname,firstname,company,street,street2,city,state,postcode,phone1,phone2,amount1,amount2,balance,mailing,since,nickname,note" ] || fail "export header"
rm -f "$WORK"/d.db*
"$CF" --db "$DB2" --import "$WORK/out.csv" "$FORM" >/dev/null || fail "export read back"
cols='surname,firstname,company,street,street2,city,state,postcode,phone1,phone2,amount1,amount2,balance,mailing,since,entered,nickname,note'
[ "$(q "SELECT $cols FROM contacts ORDER BY id" | md5sum)" = "$(q2 "SELECT $cols FROM contacts ORDER BY id" | md5sum)" ] || fail "export and import lose nothing"
[ "$(q "SELECT count(*) FROM contacts WHERE balance != amount1 - amount2")" = 0 ] || fail "balances computed on import"

# ---- values held to one rule a kind, wherever they come from.
rm -f "$WORK"/e.db*
e() { sqlite3 "$WORK/e.db" "$@"; }
imp() { "$CF" --db "$WORK/e.db" --import "$WORK/e.csv" "$FORM"; }
# Amounts at the edges of 32-bit cents come in; a balance beyond them is refused with the line.
printf '%s\r\n' 'surname,amount1,amount2' 'Top,21474836.47,0' 'Bottom,-21474836.48,0' >"$WORK/e.csv"
imp >/dev/null 2>"$WORK/err" || fail "edge amounts refused: $(cat "$WORK/err")"
[ "$(e "SELECT group_concat(amount1 || '/' || balance, ' ') FROM contacts")" = "2147483647/2147483647 -2147483648/-2147483648" ] ||
    fail "edge amounts: $(e 'SELECT amount1, balance FROM contacts')"
printf '%s\r\n' 'surname,amount1,amount2' 'Ok,1.00,0' 'Wide,21474836.47,-21474836.47' >"$WORK/e.csv"
imp >/dev/null 2>"$WORK/err" && fail "a balance beyond 32-bit cents imported"
grep -q 'e.csv:3: balance: worked out as 42949672.94, more than 21,474,836.47' "$WORK/err" || fail "balance refusal: $(cat "$WORK/err")"
printf '%s\r\n' 'surname,amount1' 'Over,21474836.48' 'Under,-21474836.49' >"$WORK/e.csv"
imp >/dev/null 2>"$WORK/err" && fail "an amount beyond 32-bit cents imported"
grep -q 'e.csv:2: amount1: more than 21,474,836.47' "$WORK/err" && grep -q 'e.csv:3: amount1: less than -21,474,836.48' "$WORK/err" ||
    fail "amount refusals: $(cat "$WORK/err")"
# Typed: an amount too large is refused with the largest named, never stored wrapped;
# a balance too large refuses the save.
printf '%s\n' 'at 1' 'key F5' 'wait 1' 'type Typed' 'key PgDn' 'type 5155551234' 'key Tab' 'wait 1' 'dump' 'wait 5' \
    'type 21474836.47' 'key Tab' 'type -21474836.47' 'key Tab Esc' 'wait 1' 'key Down Enter' 'wait 1' 'dump' 'wait 5' \
    'key Esc' 'wait 1' 'key Down Down Enter' 'wait 1' 'key Down Enter' 'wait 1' 'key Esc' >"$WORK/script"
"$CF" --db "$WORK/e.db" "$FORM" "$WORK/script" "$WORK/transcript" || fail "typed amounts run"
grep -q 'The largest amount is 21,474,836.47' "$WORK/transcript" || fail "the largest amount named"
grep -q 'Not saved: balance more than 21,474,836.47' "$WORK/transcript" || fail "the balance refused at the save"
[ "$(e "SELECT count(*) FROM contacts WHERE surname = 'Typed'")" = 0 ] || fail "a balance beyond 32-bit cents saved"
# A telephone number typed in part is exported, and the export imported again.
printf '%s\n' 'at 1' 'key F5' 'wait 1' 'type Partial' 'key Tab Tab Tab Tab Tab Tab Tab Tab' 'type 50309' 'key Esc' \
    'wait 1' 'key Down Enter' 'wait 5' 'key Esc' >"$WORK/script"
"$CF" --db "$WORK/e.db" "$FORM" "$WORK/script" "$WORK/transcript" || fail "partial phone run"
[ "$(e "SELECT phone1 FROM contacts WHERE surname = 'Partial'")" = "(503) 09 -" ] || fail "partial phone: $(e 'SELECT phone1 FROM contacts')"
"$CF" --db "$WORK/e.db" --export "$WORK/e.csv" "$FORM" >/dev/null || fail "export with a partial phone"
rm -f "$WORK"/f.db*
"$CF" --db "$WORK/f.db" --import "$WORK/e.csv" "$FORM" >/dev/null 2>"$WORK/err" || fail "own export refused: $(cat "$WORK/err")"
# Dates: four-digit years shown as stored; a two-digit date refuses a year it cannot show.
rm -f "$WORK"/e.db*
printf '%s\r\n' 'surname,since' 'Early,1930-05-01' >"$WORK/e.csv"
imp >/dev/null || fail "a 1930 date for a four-digit field"
t=$(run_on e 'at 1
type early
key Enter
wait 1
key Enter
wait 1
key PgDn
wait 1
dump
key Esc
wait 1
key Down Down Enter
wait 1
key Down Down Down Enter
wait 1
key Esc')
printf '%s\n' "$t" | grep -q '║ Member since   05/01/1930' || fail "four-digit year shown"
printf '%s\n' 'form t' 'page 1 inline' 'text' 'end' 'endpage' 'field d at 1 1 width 8 kind date' >"$WORK/d2.form"
printf '%s\r\n' 'd' '2049-12-31' '1930-05-01' >"$WORK/d2.csv"
"$CF" --db "$WORK/d2.db" --import "$WORK/d2.csv" "$WORK/d2.form" >/dev/null 2>"$WORK/err" && fail "1930 in a two-digit date"
grep -q 'd2.csv:3: d: the year of 1930-05-01 is outside 1950-2049' "$WORK/err" || fail "two-digit window: $(cat "$WORK/err")"
# Header names in any case; an unknown one lists the form's names; counts in good English;
# repeats told.
printf '%s\r\n' 'Surname,STATE' 'Once,IA' >"$WORK/e.csv"
out=$(imp 2>&1) || fail "capitals in the header: $out"
[ "$out" = "$WORK/e.csv: 1 record added to $WORK/e.db" ] || fail "one record: $out"
out=$(imp 2>&1)
printf '%s\n' "$out" | grep -q '1 record added.*1 of them repeats a record stored before (an import always adds)' || fail "repeat told: $out"
printf '%s\r\n' 'surname,colour' 'Able,red' >"$WORK/e.csv"
imp >/dev/null 2>"$WORK/err"
grep -q 'unknown column "colour" (the form.s fields: entered surname firstname company' "$WORK/err" || fail "names listed: $(cat "$WORK/err")"
"$CF" --help | grep -q 'always' || fail "--help says an import always adds"

# ---- keys: a full field waits for the clerk, and typing over a value replaces it.
rm -f "$WORK"/e.db*
printf '%s\n' 'at 1' 'key F5' 'wait 1' 'type Full' 'key Tab Tab Tab' "type $(printf 'x%.0s' $(seq 30))" 'key Enter' \
    'type Second' 'key Esc' 'wait 1' 'key Down Enter' 'wait 5' 'key Esc' >"$WORK/script"
"$CF" --db "$WORK/e.db" "$FORM" "$WORK/script" "$WORK/transcript" || fail "full field run"
[ "$(e "SELECT length(street) || '|' || street2 || '|' || quote(city) FROM contacts")" = "30|Second|NULL" ] ||
    fail "a full field skipped the next: $(e 'SELECT street, street2, city FROM contacts')"
# The form file may ask for advance; the key line says so.
sed 's/^title .*/&\nadvance/' "$FORM" >"$WORK/adv.form"
cp "$SRC"/demos/cardfile/contacts?.design "$WORK/"
t=$(run_form "$WORK/adv.form" 'at 1
key F5
wait 1
dump
key Esc
wait 1
key Down Down Enter
wait 1
key Esc')
printf '%s\n' "$t" | grep -q 'a full field moves on ' || fail "advance told on the key line"
printf '%s\r\n' 'surname,firstname,company' 'Lune,Mireille L.,Acme' >"$WORK/e.csv"
imp >/dev/null
t=$(run_on e 'at 1
type lune
key Enter
wait 1
key Enter
wait 1
key Tab
type ClerkA
key Tab
key Right
type x
key Esc
wait 1
dump
key Down Enter
wait 5
key Esc')
[ "$(e "SELECT firstname, company FROM contacts WHERE surname = 'Lune'")" = "ClerkA|Axme" ] || fail "typing over: $(e "SELECT firstname, company FROM contacts")"
# Under a question of the program's own, the key line tells the menu's keys.
t=$(run_on e 'at 1
key F5
wait 1
type Dropped
key Esc
wait 1
key Down Down Enter
wait 1
dump
key Down Enter
wait 1
key Esc')
printf '%s\n' "$t" | grep 'Quit without saving' >/dev/null || fail "quit asks"
printf '%s\n' "$t" | grep -q 'Esc end-of-form menu' && fail "the key line under the Quit question still tells the form's keys"
printf '%s\n' "$t" | grep -q 'choose .* Enter take the choice' || fail "the menu's keys"
# The key that closes the help box never reaches the field: the box takes it.
t=$(run_on e 'at 1
key F5
wait 1
key F1
wait 1
key Space
type Help
key Esc
wait 1
key Down Enter
wait 5
key Esc')
[ "$(e "SELECT surname FROM contacts WHERE surname LIKE 'Help%'")" = "Help" ] || fail "the help box's key: $(e "SELECT surname FROM contacts WHERE surname LIKE 'Help%'")"

# ---- search and browse: every Varne, then the end of the matches.
n=$(q "SELECT count(*) FROM contacts WHERE surname__key LIKE 'varne%'")
[ "$n" -gt 2 ] || fail "the sample has several Varnes"
s='at 1
type vArN
key Enter'
for _ in $(seq "$n"); do s="$s
wait 1
dump
key Down Enter"; done
s="$s
wait 1
dump
wait 5
key Esc"
t=$(run "$s")
[ "$(printf '%s\n' "$t" | grep -c '║ Surname        Varne ')" -ge "$n" ] || fail "each match shown"
printf '%s\n' "$t" | grep -q 'No more matching records' || fail "the end of the matches is told"
printf '%s\n' "$t" | grep -q '^exit 0' || fail "Esc on the search form leaves: $(printf '%s\n' "$t" | tail -3)"
t=$(run 'at 1
type Nobodyatall
key Enter
wait 1
dump
key Esc')
printf '%s\n' "$t" | grep -q 'No record matches' || fail "no match is told"
# Two criteria: surname and state.
want=$(q "SELECT count(*) FROM contacts WHERE surname__key LIKE 'o%' AND state = 'IA'")
t=$(run "at 1
type o
key Tab Tab Tab Tab
type ia
key Enter
wait 1
$(for _ in $(seq "$want"); do printf 'dump\nkey Down Enter\nwait 1\n'; done)
dump
wait 5
key Esc")
[ "$(printf '%s\n' "$t" | grep -c '║ State          IA')" -ge "$want" ] || fail "two criteria"
printf '%s\n' "$t" | grep -q 'No more matching records' || fail "two criteria end"

# A search field takes any start, left with Tab: one letter of a state is no state, but
# finds IA, ID, IL and IN.
want=$(q "SELECT count(*) FROM contacts WHERE surname__key LIKE 'o%' AND state__key LIKE 'i%'")
t=$(run "at 1
type o
key Tab Tab Tab Tab
type i
key Tab Enter
wait 1
$(for _ in $(seq "$want"); do printf 'dump\nkey Down Enter\nwait 1\n'; done)
dump
wait 5
key Esc")
printf '%s\n' "$t" | grep -q 'Foreign' && fail "a search prefix went to the state list"
[ "$(printf '%s\n' "$t" | grep -c '║ State          I')" -ge "$want" ] || fail "state prefix"
printf '%s\n' "$t" | grep -q 'No more matching records' || fail "state prefix end"

# ---- edit: one field changed, version up, every other column byte for byte as it was.
id=$(q "SELECT id FROM contacts WHERE surname__key >= 'varne' ORDER BY surname__key, id LIMIT 1")
others="SELECT $lit(surname),$lit(firstname),$lit(street),$lit(city),$lit(phone1),$lit(amount1),$lit(since),$lit(note),$lit(entered) FROM contacts WHERE id = $id"
was=$(q "$others")
run "at 1
type varne
key Enter
wait 1
key Enter
wait 1
key Tab Tab F9
type $(printf '\232n\213ted W\213dgets')
key Esc
wait 1
key Down Enter
wait 5
key Down Down Down Enter
wait 1
key Esc" >/dev/null
[ "$(q "SELECT company, version FROM contacts WHERE id = $id")" = "Ünïted Wïdgets|2" ] || fail "edit saved: $(q "SELECT company, version FROM contacts WHERE id = $id")"
[ "$(q "$others")" = "$was" ] || fail "other columns untouched"
[ "$(q "SELECT company__key FROM contacts WHERE id = $id")" = "ünïted wïdgets" ] || fail "search key follows the edit"
# Typing into a field and leaving it with Tab keeps it too.
run 'at 1
type varne
key Enter
wait 1
key Enter
wait 1
key Tab Tab F9
type Tabbed
key Tab Esc
wait 1
key Down Enter
wait 5
key Down Down Down Enter
wait 1
key Esc' >/dev/null
[ "$(q "SELECT company FROM contacts WHERE id = $id")" = "Tabbed" ] || fail "Tab keeps what was typed"

# ---- a value the PC cannot show: shown with a stand-in, kept unless edited.
q "UPDATE contacts SET surname = 'Łukasiewicz 名', surname__key = 'łukasiewicz 名' WHERE id = $id"
t=$(run 'at 1
key Tab Tab
type tabbed
key Enter
wait 1
dump
key Enter
wait 1
key Tab Tab F9
type Kept Ltd
key Esc
wait 1
key Down Enter
wait 5
key Down Down Down Enter
wait 1
key Esc')
printf '%s\n' "$t" | grep -q '║ Surname        ¿ukasiewicz ¿' || fail "stand-ins shown"
[ "$(q "SELECT surname, company FROM contacts WHERE id = $id")" = "Łukasiewicz 名|Kept Ltd" ] || fail "unshown value kept byte for byte"

# ---- add: F5 from the search form, Save stores, with the day entered and the accents typed.
empty
printf '%s\n' 'at 1' 'key F5' 'wait 1' 'type Z' >"$WORK/script"
printf 'key \202\n' >>"$WORK/script"
printf '%s\n' 'type rno' 'key Tab' 'type Re' "key $(printf '\244')" 'key Tab Tab Tab Tab Tab' 'type ia' 'key Tab PgDn' 'type 12.50' \
    'key Tab' 'type 2.25' 'key Esc' 'wait 1' 'key Down Enter' 'wait 1' 'dump' 'wait 5' 'key Esc' >>"$WORK/script"
"$CF" --db "$DB" "$FORM" "$WORK/script" "$WORK/transcript" || fail "add run"
[ "$(q "SELECT surname, firstname, state, amount1, amount2, balance, entered, mailing FROM contacts")" = "Zérno|Reñ|IA|1250|225|1025|1988-09-30|1" ] ||
    fail "new record: $(q 'SELECT * FROM contacts')"
grep -q 'Record 1 saved' "$WORK/transcript" || fail "the save is confirmed"
# Quit asks before dropping a changed new record; Go on editing keeps it.
t=$(run 'at 1
key F5
wait 1
type Dropped
key Esc
wait 1
key Down Down Enter
wait 1
dump
key Down Enter
wait 1
key Esc')
printf '%s\n' "$t" | grep -q 'Quit without saving this new record' || fail "quit asks"
[ "$(q "SELECT count(*) FROM contacts WHERE surname = 'Dropped'")" = 0 ] || fail "quit drops"

# ---- delete: asks, and No keeps it; Yes really deletes.
run "at 1
type z$(printf '\202')r
key Enter
wait 1
key Down Down Enter
wait 1
key Enter
wait 1
key Down Down Down Enter
wait 1
key Esc" >/dev/null
[ "$(q "SELECT count(*) FROM contacts")" = 1 ] || fail "No keeps the record"
t=$(run "at 1
type z$(printf '\202')r
key Enter
wait 1
key Down Down Enter
wait 1
key Down Enter
wait 1
dump
wait 9
key Esc")
[ "$(q "SELECT count(*) FROM contacts")" = 0 ] || fail "Yes deletes"
printf '%s\n' "$t" | grep -q 'Record deleted' || fail "the delete is told"

# ---- databases that are not right: a clear message, the database untouched.
if [ "$ENGINE" = sqlite ]; then
    printf 'this is not a database, it only looks like a file someone cares about\n' >"$WORK/x.db"
    sum=$(md5sum <"$WORK/x.db")
    "$CF" --db "$WORK/x.db" --export "$WORK/x.csv" "$FORM" 2>"$WORK/err"
    [ $? = 1 ] && grep -q 'not a database' "$WORK/err" || fail "not SQLite: $(cat "$WORK/err")"
    [ "$(md5sum <"$WORK/x.db")" = "$sum" ] && [ ! -e "$WORK/x.db-wal" ] || fail "not-SQLite file touched"
    # A FIFO nobody writes: refused at once by every way in, the lookup's database too.
    mkfifo "$WORK/fifo.db"
    printf 'at 1\nkey Esc\n' >"$WORK/script"
    printf 'surname\nX\n' >"$WORK/one.csv"
    for way in "$WORK/script $WORK/transcript" "--export $WORK/x.csv" "--check-db" "--import $WORK/one.csv"; do
        # shellcheck disable=SC2086 # the way's words
        set -- $way
        if [ "${1#--}" = "$1" ]; then
            timeout 10 "$CF" --db "$WORK/fifo.db" "$FORM" "$@" 2>"$WORK/err"
        else
            timeout 10 "$CF" --db "$WORK/fifo.db" "$@" "$FORM" 2>"$WORK/err"
        fi
        [ $? = 1 ] && grep -q 'fifo.db is not a database file (it is a FIFO' "$WORK/err" ||
            fail "a FIFO by $1: $(cat "$WORK/err")"
    done
    mkdir "$WORK/looks"
    cp "$SRC"/demos/cardfile/orders.form "$SRC"/demos/cardfile/companies.form "$WORK/looks/"
    mkfifo "$WORK/looks/companies.db"
    timeout 10 "$CF" --export "$WORK/x.csv" "$WORK/looks/orders.form" 2>"$WORK/err"
    [ $? = 1 ] && grep -q 'companies.db is not a database file (it is a FIFO' "$WORK/err" ||
        fail "a FIFO as the lookup's database: $(cat "$WORK/err")"
    rm -rf "$WORK/fifo.db" "$WORK/looks"
    fresh
    q 'PRAGMA journal_mode=DELETE' >/dev/null
    cp "$WORK/c.db" "$WORK/bad.db"
    size=$(stat -c %s "$WORK/bad.db")
    # From the start of a page in the middle: its header, so that the damage is never
    # in a page's unused space alone.
    dd if=/dev/urandom of="$WORK/bad.db" bs=1 seek=$((size / 2 / 16384 * 16384)) count=4096 conv=notrunc 2>/dev/null
    sum=$(md5sum <"$WORK/bad.db")
    # Opening reads the header and the schema alone; the full check is asked for.
    "$CF" --db "$WORK/bad.db" --check-db "$FORM" 2>"$WORK/err"
    [ $? = 1 ] && grep -q 'damaged' "$WORK/err" || fail "corrupt: $(cat "$WORK/err")"
    "$CF" --db "$WORK/bad.db" --export "$WORK/x.csv" "$FORM" >/dev/null 2>&1
    [ "$(md5sum <"$WORK/bad.db")" = "$sum" ] || fail "corrupt file touched"
    "$CF" --db "$WORK/c.db" --check-db "$FORM" | grep -q 'c.db: every page checked: good' || fail "a sound file checked"
    # Read-only: browsing allowed, edits refused, the file untouched. Run as somebody
    # else when root, whom file modes do not stop; the program and the form are copied
    # where that user can reach them, since the tree may lie in a directory only root may enter.
    asclerk() { if [ "$(id -u)" = 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi; }
    chmod a-w "$WORK/c.db"
    chmod 755 "$WORK"
    OUT=$(mktemp -d)
    chmod 777 "$OUT"
    cp "$CF" "$OUT/cardfile-script"
    cp "$FORM" "$SRC"/demos/cardfile/contacts?.design "$OUT/"
    chmod a+rX "$OUT"/*
    sum=$(md5sum <"$WORK/c.db")
    printf '%s\n' 'at 1' 'dump' 'wait 5' 'type varne' 'key Enter' 'wait 1' 'key Enter' 'wait 1' 'dump' 'wait 5' \
        'key Down Down Down Enter' 'wait 1' 'key F5' 'wait 1' 'dump' 'wait 5' 'key Esc' >"$OUT/script"
    asclerk test -x "$OUT/cardfile-script" -a -r "$OUT/contacts.form" -a -r "$WORK/c.db" ||
        fail "the read-only user cannot reach $OUT or $WORK (TMPDIR=${TMPDIR:-})"
    asclerk "$OUT/cardfile-script" --db "$WORK/c.db" "$OUT/contacts.form" "$OUT/script" "$OUT/transcript" ||
        fail "read-only run"
    t=$(cat "$OUT/transcript")
    rm -rf "$OUT"
    printf '%s\n' "$t" | grep -q 'can only be read: search and browse only' || fail "read-only told"
    printf '%s\n' "$t" | grep -q 'can only be read: no changes' || fail "read-only edit refused"
    printf '%s\n' "$t" | grep -q 'can only be read: no new records' || fail "read-only add refused"
    [ "$(md5sum <"$WORK/c.db")" = "$sum" ] || fail "read-only file touched"
    chmod u+w "$WORK/c.db"

    # A disk that takes no more (files limited to 32 KiB, room for the shared-memory index
    # alone): the save fails with a message, the record stays on the screen, and the
    # database is as it was.
    printf '%s\n' 'at 1' 'key F5' 'wait 1' 'type Fullup' 'key Esc' 'wait 1' 'key Down Enter' 'wait 1' 'dump' 'wait 5' 'dump' \
        'key Esc' 'wait 1' 'key Down Down Enter' 'wait 1' 'key Down Enter' 'wait 1' 'key Esc' >"$WORK/script"
    (
        trap '' XFSZ
        ulimit -f 32
        "$CF" --db "$WORK/c.db" "$FORM" "$WORK/script" "$WORK/transcript"
    ) || fail "full disk run"
    grep -q 'Not saved: the disk' "$WORK/transcript" || fail "full disk told"
    grep -q '║ Surname        Fullup' "$WORK/transcript" || fail "the record stays on the screen"
    [ "$(q "SELECT count(*) FROM contacts WHERE surname = 'Fullup'")" = 0 ] || fail "full disk saved"
    [ "$(q 'PRAGMA integrity_check')" = ok ] || fail "full disk integrity"
else
    . "$(dirname "$0")/pgfaults.sh"
fi

# A one-page form with nothing searched: a menu in place of the search form, every
# record in turn, and a new one through the one page.
printf '%s\n' 'form notes' 'page 1 inline' 'text' 'Note' 'end' 'endpage' 'field body at 10 0 width 30 kind text' \
    'field paid at 10 1 width 1 kind yesno' >"$WORK/notes.form"
printf '%s\r\n' 'body,paid' 'First,Y' 'Second,n' >"$WORK/notes.csv"
"$CF" --db "$DB" --import "$WORK/notes.csv" "$WORK/notes.form" >/dev/null || fail "notes import"
printf '%s\n' 'at 0.5' 'dump' 'at 1' 'key Enter' 'wait 1' 'dump' 'key Down Enter' 'wait 1' 'dump' 'key Down Enter' 'wait 1' 'dump' 'wait 5' \
    'key Down Enter' 'wait 1' 'type Third' 'key Tab' 'type y' 'key Esc' 'wait 1' 'key Down Enter' 'wait 5' \
    'key Down Down Enter' >"$WORK/script"
"$CF" --db "$DB" "$WORK/notes.form" "$WORK/script" "$WORK/transcript" || fail "notes run"
grep -q 'Browse every record' "$WORK/transcript" || fail "the menu without searched fields"
grep -q 'Note      First' "$WORK/transcript" && grep -q 'Note      Second' "$WORK/transcript" || fail "every record in turn"
grep -q 'No more matching records' "$WORK/transcript" || fail "the end of every record"
[ "$(q "SELECT body || ':' || paid FROM notes ORDER BY id" | tr '\n' ' ')" = "First:1 Second:0 Third:1 " ] ||
    fail "notes: $(q 'SELECT * FROM notes')"

# A field added to the form later becomes a new column; nothing is dropped.
fresh
sed 's/^field note .*/&\nfield email page 2 at 17 19 width 40 kind text search/' "$FORM" >"$WORK/more.form"
cp "$SRC"/demos/cardfile/contacts?.design "$WORK/"
"$CF" --db "$DB" --export "$WORK/x.csv" "$WORK/more.form" >/dev/null || fail "grown form"
q "SELECT email FROM contacts LIMIT 1" >/dev/null 2>&1 && fail "an export changed the table"
printf 'surname\r\n' >"$WORK/none.csv"
"$CF" --db "$DB" --import "$WORK/none.csv" "$WORK/more.form" >/dev/null || fail "grown form, a change"
q "SELECT email, email__key FROM contacts LIMIT 1" >/dev/null || fail "email column added"
[ "$(q 'SELECT count(*) FROM contacts')" = 300 ] || fail "nothing dropped"
if [ "$ENGINE" = sqlite ]; then
    q "SELECT name FROM sqlite_master WHERE name = 'contacts__email'" | grep -q . || fail "searched field indexed"
else
    q "SELECT indexname FROM pg_indexes WHERE indexname = 'contacts__email'" | grep -q . || fail "searched field indexed"
fi

[ "$failures" = 0 ] || exit 1
echo "cardfile: all passed on $ENGINE"
