#!/bin/bash
# The office as docs/cardfile.md sets it up, on the server tests/pg/withpg.sh started:
# its recipe run as written (a group role owning the database, a login role for each
# clerk, one that may only read), then either clerk importing, saving and reading what
# the other made; a role outside the group told what it lacks; the orders' lookups read
# from the office's database with no file beside the forms; and a table cardfile did
# not make refused.
# usage: office.sh CARDFILE-SCRIPT SOURCE-DIR
set -u
CF=$1
SRC=$2
[ -n "${TESK_PG:-}" ] || { echo "FAIL: no server: run under tests/pg/withpg.sh"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
admin() { psql -XqAt -v ON_ERROR_STOP=1 -d cards "$@"; }
q() { admin -c "$1"; }

# ---- the recipe, as the docs write it; each role's password is its name and "-secret".
awk '/^\*\*The database and the clerks. roles/ { on = 1 } on && /^```sql$/ { grab = 1; next }
     grab && /^```$/ { exit } grab' "$SRC/docs/cardfile.md" |
    sed -E "s/CREATE ROLE ([a-z0-9_]+) LOGIN PASSWORD '\.\.\.'/CREATE ROLE \1 LOGIN PASSWORD '\1-secret'/" >"$WORK/recipe.sql"
grep -q 'CREATE DATABASE cards OWNER cards_owner' "$WORK/recipe.sql" || fail "no recipe found in the docs"
psql -XqAt -d postgres -c 'DROP DATABASE cards' >/dev/null
psql -XqAt -v ON_ERROR_STOP=1 -d postgres -f "$WORK/recipe.sql" >"$WORK/out" 2>&1 || fail "the recipe: $(cat "$WORK/out")"
cp "$PGPASSFILE" "$WORK/pgpass"
for r in clerk1 clerk2 auditor stranger; do printf '%s:%s:*:%s:%s-secret\n' "$PGHOST" "$PGPORT" "$r" "$r"; done >>"$WORK/pgpass"
chmod 600 "$WORK/pgpass"
export PGPASSFILE=$WORK/pgpass
as() { echo "postgresql:///cards?user=$1"; }  # a clerk's connection, the password from the file

# The forms in a directory of their own, which must hold nothing else when they are done.
mkdir "$WORK/forms"
cp "$SRC"/demos/cardfile/contacts.form "$SRC"/demos/cardfile/contacts?.design "$SRC"/demos/cardfile/orders.form \
    "$SRC"/demos/cardfile/companies.form "$WORK/forms/"
FORM=$WORK/forms/contacts.form
CSV=$SRC/demos/cardfile/contacts.csv
rows=$(($(wc -l <"$CSV") - 1))
run() {  # ROLE SCRIPT-TEXT [FORM]: the transcript of a headless run
    printf '%s\n' "$2" >"$WORK/script"
    "$CF" --db "$(as "$1")" "${3:-$FORM}" "$WORK/script" "$WORK/transcript" || fail "$1's run exited $?"
    cat "$WORK/transcript"
}
# A message box's text on one line, however it was wrapped.
said() { printf '%s\n' "$1" | sed -n 's/^.*║  \(.*[^ ]\)  *║.*$/\1/p' | tr '\n' ' ' | grep -qF -- "$2"; }

# ---- either clerk imports, saves and reads what the other made
"$CF" --db "$(as clerk1)" --import "$CSV" "$FORM" >"$WORK/out" 2>&1 || fail "clerk1's import: $(cat "$WORK/out")"
[ "$(q "SELECT tableowner FROM pg_tables WHERE tablename = 'contacts'")" = cards_owner ] ||
    fail "the table belongs to $(q "SELECT tableowner FROM pg_tables WHERE tablename = 'contacts'")"
"$CF" --db "$(as clerk2)" --import "$CSV" "$FORM" >"$WORK/out" 2>&1 || fail "clerk2's import: $(cat "$WORK/out")"
[ "$(q 'SELECT count(*) FROM contacts')" = $((2 * rows)) ] || fail "both imports: $(q 'SELECT count(*) FROM contacts')"
# The first of clerk1's records by a name typed as it is, found first of the two imports'.
read -r id first < <(q "SELECT id, surname FROM contacts WHERE surname ~ '^[A-Za-z]+$' ORDER BY id LIMIT 1" | tr '|' ' ')
# clerk2 changes a record of clerk1's import, through the screen.
t=$(run clerk2 "at 1
type $first
key Enter
wait 1
key Enter
wait 1
key Tab Tab F9
type Second Clerk Ltd
key Esc
wait 1
key Down Enter
wait 1
dump
wait 5
key Esc
wait 1
key Esc")
[ "$(q "SELECT company FROM contacts WHERE id = $id")" = "Second Clerk Ltd" ] ||
    fail "clerk2's save of clerk1's record: $(q "SELECT company, version FROM contacts WHERE id = $id")"$'\n'"$t"
# A field the form gained since: clerk2's program grows clerk1's table, as the group.
sed 's/^list .*//' "$FORM" >"$WORK/forms/grown.form"
printf 'field extra at 60 20 width 8 kind text search\n' >>"$WORK/forms/grown.form"
sed -i 's/^form .*/form contacts/' "$WORK/forms/grown.form"
printf 'surname,extra\nGrown,X1\n' >"$WORK/grown.csv"
"$CF" --db "$(as clerk2)" --import "$WORK/grown.csv" "$WORK/forms/grown.form" >"$WORK/out" 2>&1 ||
    fail "clerk2 grows the table: $(cat "$WORK/out")"
[ "$(q "SELECT count(*) FROM contacts WHERE extra = 'X1'")" = 1 ] || fail "the grown field's value"
# clerk1 changes the record clerk2's program added, through the screen.
run clerk1 'at 1
type Grown
key Enter
wait 1
key Enter
wait 1
key Tab Tab F9
type First Clerk Ltd
key Esc
wait 1
key Down Enter
wait 1
key Esc
wait 1
key Esc' >/dev/null
[ "$(q "SELECT company FROM contacts WHERE surname = 'Grown'")" = "First Clerk Ltd" ] ||
    fail "clerk1's save of clerk2's record: $(q "SELECT company, version FROM contacts WHERE surname = 'Grown'")"
# clerk1 reads both clerks' work, and saves over clerk2's new field.
"$CF" --db "$(as clerk1)" --export "$WORK/out.csv" "$WORK/forms/grown.form" >"$WORK/out" 2>&1 ||
    fail "clerk1's export: $(cat "$WORK/out")"
grep -q 'X1' "$WORK/out.csv" || fail "clerk1 reads clerk2's new field"
grep -q 'Second Clerk Ltd' "$WORK/out.csv" || fail "clerk1 reads clerk2's save"
printf 'surname,extra\nAgain,X2\n' >"$WORK/grown.csv"
"$CF" --db "$(as clerk1)" --import "$WORK/grown.csv" "$WORK/forms/grown.form" >"$WORK/out" 2>&1 ||
    fail "clerk1 imports into the grown table: $(cat "$WORK/out")"
[ "$(q "SELECT string_agg(tableowner, ',') FROM pg_tables WHERE tablename IN ('contacts', 'cardfile_fold')")" != "" ] &&
    [ "$(q "SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tableowner <> 'cards_owner'")" = 0 ] ||
    fail "tables owned apart from the group: $(q "SELECT tablename, tableowner FROM pg_tables WHERE schemaname = 'public'")"

# ---- who may only read, and who is not of the group
t=$(run auditor 'at 1
dump
wait 5
key Esc')
said "$t" 'can only be read: search and browse only; the role auditor may not add, change or delete records in the table contacts (owned by cards_owner).' ||
    fail "the auditor's read-only message: $t"
"$CF" --db "$(as auditor)" --import "$WORK/grown.csv" "$WORK/forms/grown.form" >/dev/null 2>"$WORK/err" &&
    fail "the auditor imported"
grep -qF 'nothing can be changed; the role auditor may not add, change or delete records in the table contacts' \
    "$WORK/err" || fail "the auditor's import: $(cat "$WORK/err")"
q "CREATE ROLE stranger LOGIN PASSWORD 'stranger-secret'" >/dev/null
"$CF" --db "$(as stranger)" --export "$WORK/x.csv" "$FORM" >/dev/null 2>"$WORK/err" && fail "a stranger read the table"
grep -qF 'the role stranger may not read the table contacts (owned by cards_owner)' "$WORK/err" ||
    fail "the stranger's refusal: $(cat "$WORK/err")"
# Granted every change but not of the group: the records, but not the table's growth.
q "GRANT SELECT, INSERT, UPDATE, DELETE ON contacts TO stranger" >/dev/null
sed 's/^field extra .*/&\nfield extra2 at 60 21 width 8 kind text/' "$WORK/forms/grown.form" >"$WORK/forms/grown2.form"
"$CF" --db "$(as stranger)" --import "$WORK/grown.csv" "$WORK/forms/grown2.form" >/dev/null 2>"$WORK/err" &&
    fail "a stranger grew the table"
grep -qF "the role stranger may not add the form's new fields to the table contacts (owned by cards_owner)" "$WORK/err" ||
    fail "the stranger's growth: $(cat "$WORK/err")"
"$CF" --db "$(as stranger)" --import "$WORK/grown.csv" "$WORK/forms/grown.form" >"$WORK/out" 2>&1 ||
    fail "a stranger with the rights to change imports: $(cat "$WORK/out")"
q "REVOKE ALL ON contacts FROM stranger" >/dev/null
"$CF" --db "$(as stranger)" --export "$WORK/x.csv" "$WORK/forms/companies.form" >/dev/null 2>"$WORK/err" &&
    fail "a stranger opened a table it may not make"
grep -qF 'the database has no table companies and cannot be written: the role stranger may not make tables in the database (it is not a member of cards_owner, its owner)' "$WORK/err" ||
    fail "the stranger's refusal to make: $(cat "$WORK/err")"

# ---- the orders' lookups: the companies table of the same database, no file anywhere
ORDERS=$WORK/forms/orders.form
# A file of companies beside the forms, as a machine of the office might keep: never read.
printf 'name\nFile Only Ltd\n' >"$WORK/file.csv"
"$CF" --db "$WORK/forms/companies.db" --import "$WORK/file.csv" "$WORK/forms/companies.form" >/dev/null ||
    fail "the file of companies"
kept=$(md5sum <"$WORK/forms/companies.db")
"$CF" --db "$(as clerk1)" --export "$WORK/x.csv" "$ORDERS" >/dev/null 2>"$WORK/err" && fail "orders without companies"
grep -qF 'company looks its values up in the table companies of postgresql:///cards?user=clerk1, which is missing' \
    "$WORK/err" || fail "the missing lookup table: $(cat "$WORK/err")"
"$CF" --db "$(as clerk1)" --import "$SRC/demos/cardfile/companies.csv" "$WORK/forms/companies.form" >/dev/null ||
    fail "companies import"
q "INSERT INTO companies (name, name__key) VALUES ('Server Only Inc', 'server only inc')" >/dev/null
printf 'customer,company\nAda,Server Only Inc\n' >"$WORK/orders.csv"
"$CF" --db "$(as clerk2)" --import "$WORK/orders.csv" "$ORDERS" >"$WORK/out" 2>&1 ||
    fail "an order of a company on the server: $(cat "$WORK/out")"
printf 'customer,company\nBea,Nowhere Plc\n' >"$WORK/orders.csv"
"$CF" --db "$(as clerk2)" --import "$WORK/orders.csv" "$ORDERS" >/dev/null 2>"$WORK/err" && fail "an unknown company taken"
grep -qF '"Nowhere Plc" is not one of the company values' "$WORK/err" || fail "the refusal: $(cat "$WORK/err")"
t=$(run clerk1 'at 1
key F5
wait 1
type Cy
key Tab
type Server O
dump
wait 5
key Esc
wait 1
key Down Enter
wait 1
key Esc' "$ORDERS")
printf '%s\n' "$t" | grep -q 'Server Only Inc' || fail "the screen's completion from the server: $t"
printf 'customer,company\nCy,File Only Ltd\n' >"$WORK/orders.csv"
"$CF" --db "$(as clerk2)" --import "$WORK/orders.csv" "$ORDERS" >/dev/null 2>&1 && fail "a company of the file taken"
[ "$(md5sum <"$WORK/forms/companies.db")" = "$kept" ] || fail "the file of companies was changed"
for f in "$WORK"/forms/*.db*; do
    [ "$f" = "$WORK/forms/companies.db" ] || fail "a file made beside the forms: $f"
done

# ---- a table cardfile did not make: refused before anything is read or written
sed 's/^form contacts$/form alien/' "$FORM" >"$WORK/forms/alien.form"
aliencase() {  # CREATE-TABLE WANTED-MESSAGE
    local made=$1 wanted=$2
    q "DROP TABLE IF EXISTS alien; $made; ALTER TABLE alien OWNER TO cards_owner" >/dev/null
    local before
    before=$(q "SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ',' ORDER BY attnum)
                FROM pg_attribute WHERE attrelid = 'alien'::regclass")
    for way in --export --import --check-db; do
        case $way in
        --export) set -- --export "$WORK/x.csv" ;;
        --import) set -- --import "$WORK/grown.csv" ;;
        *) set -- --check-db ;;
        esac
        "$CF" --db "$(as clerk1)" "$@" "$WORK/forms/alien.form" >/dev/null 2>"$WORK/err" && fail "$way took: $made"
        grep -qF "the table alien is not cardfile's (left as it is): $wanted" "$WORK/err" ||
            fail "$way of $made: wanted $wanted, got: $(cat "$WORK/err")"
    done
    [ "$(q "SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ',' ORDER BY attnum)
            FROM pg_attribute WHERE attrelid = 'alien'::regclass")" = "$before" ] || fail "the alien table changed: $made"
}
printf 'surname\nAlien\n' >"$WORK/grown.csv"
aliencase "CREATE TABLE alien (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, version bigint, surname text,
           amount1 text)" 'amount1 is text where the form keeps bigint'
aliencase "CREATE TABLE alien (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, version bigint,
           surname__key text)" 'surname__key is collated by default where the form keeps C'
aliencase "CREATE TABLE alien (surname text, version bigint)" 'it has no id bigint primary key'
aliencase "CREATE TABLE alien (id bigint PRIMARY KEY, version bigint)" 'it has no id bigint primary key that numbers'
aliencase "CREATE TABLE alien (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, surname text)" \
    'it has no version column'

# ---- --check-db on the server: sound, then each fault another program could leave
"$CF" --db "$(as clerk1)" --check-db "$FORM" >"$WORK/out" 2>&1 &&
    grep -qF "postgresql:///cards?user=clerk1: table contacts, $((2 * rows + 3)) records checked: good" "$WORK/out" ||
    fail "a sound table checked: $(cat "$WORK/out")"
read -r a b c < <(q "SELECT min(id), min(id) + 1, min(id) + 2 FROM contacts" | tr '|' ' ')
q "UPDATE contacts SET mailing = 7 WHERE id = $a; UPDATE contacts SET amount1 = 3000000000 WHERE id = $b;
   UPDATE contacts SET city__key = 'elsewhere' WHERE id = $c; DROP INDEX contacts__company" >/dev/null
"$CF" --db "$(as clerk2)" --check-db "$FORM" >/dev/null 2>"$WORK/err" && fail "a faulty table passed"
for want in "record $a: mailing: a yes/no is kept as 1 or 0, not 7" "record $b: amount1: more than 21,474,836.47" \
    "the index contacts__company is missing"; do
    grep -qF "$want" "$WORK/err" || fail "check-db: wanted $want, got: $(cat "$WORK/err")"
done
q "CREATE INDEX contacts__company ON contacts (company__key, id)" >/dev/null
"$CF" --db "$(as clerk2)" --check-db "$FORM" >/dev/null 2>"$WORK/err" && fail "a faulty copy passed"
grep -qF "record $c: city__key is not the folded city" "$WORK/err" || fail "check-db of a copy: $(cat "$WORK/err")"

exit $((failures > 0))
