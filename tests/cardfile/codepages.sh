#!/bin/bash
# cardfile's European sample in the PC's national code pages, headless: imported
# (refused where the page lacks a letter, kept with --keep-unshown), searched by each
# alphabet's own capitals typed in the page's codes, edited, and exported unchanged;
# a database folded the old way made right once. Checked with sqlite3, or with psql
# over the server that tests/pg/withpg.sh started.
# usage: codepages.sh CARDFILE-SCRIPT CARDFILE SOURCE-DIR [sqlite|postgresql]
set -u
CF=$1
CARDFILE=$2
SRC=$3
ENGINE=${4:-sqlite}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
if [ "$ENGINE" = sqlite ]; then
    DB=$WORK/e.db
    q() { sqlite3 "$DB" "$@"; }
    empty() { rm -f "$WORK"/e.db*; }
else
    [ -n "${TESK_PG:-}" ] || { echo "FAIL: no server: run under tests/pg/withpg.sh"; exit 1; }
    DB=$TESK_PG
    q() { psql -XqAt -v ON_ERROR_STOP=1 -c "$1"; }
    empty() { q 'DROP TABLE IF EXISTS europe, cardfile_fold' >/dev/null 2>&1; }
fi
CSV=$SRC/demos/cardfile/europe.csv
# The sample form switched to a page, as a clerk's own copy of it would be.
formin() { sed "s/^title .*/&\ncodepage $1/" "$SRC/demos/cardfile/europe.form" >"$WORK/e$1.form"; }
# pc PAGE TEXT: the text as that page's codes, as its keyboard types them.
pc() { printf '%s' "$2" | iconv -f UTF-8 -t "CP$1"; }
# run PAGE SCRIPT-TEXT: the transcript of a headless run on the form in that page.
run() {
    printf '%s\n' "$2" >"$WORK/script"
    "$CF" --db "$DB" "$WORK/e$1.form" "$WORK/script" "$WORK/transcript" || fail "$1: run exited $?"
    cat "$WORK/transcript"
}

# ---- the sample as it is: a form without a page takes every name, kept as written.
cp "$SRC/demos/cardfile/europe.form" "$WORK/"
empty
"$CARDFILE" --db "$DB" --import "$CSV" "$WORK/europe.form" >/dev/null || fail "the sample imported"
"$CARDFILE" --db "$DB" --export "$WORK/out.csv" "$WORK/europe.form" >/dev/null || fail "the sample exported"
cmp -s "$WORK/out.csv" "$CSV" || fail "the sample's export differs: $(diff "$WORK/out.csv" "$CSV" | head -5)"

# ---- the clerk's own page (TESK_CODEPAGE) for a form that names none.
printf '%s\n' "at 1" "type $(pc 866 'ЧАЙ')" "key Enter" "wait 1" "dump" "wait 5" "key Esc" "wait 1" "key Esc" >"$WORK/script"
TESK_CODEPAGE=866 "$CF" --db "$DB" "$WORK/europe.form" "$WORK/script" "$WORK/transcript" || fail "866 setting: run exited $?"
grep -q "Чайковский" "$WORK/transcript" || fail "866 setting: ЧАЙ finds Чайковский: $(grep -m2 'Surname\|matches' "$WORK/transcript")"

# ---- each page: its refusals, then its names found by its own capitals.
# PAGE  FIRST-REFUSED-LINE  TYPED-PREFIX  NAME-FOUND
cases='852 6 ŁUK Łukasiewicz
852 6 DVOŘ Dvořák
852 6 ŘEHOŘ Řehořová
865 2 ØDE Ødegaard
865 2 ÆR Ærø
857 2 IŞI Işık
857 2 ÇEL Çelik
737 2 ΣΩΚΡΆΤΗΣ Σωκράτης
737 2 ΨΑΡ Ψαράς
866 2 ЧАЙ Чайковский
866 2 ЯРОС Ярославская'
while read -r page refused typed name; do
    formin "$page"
    empty
    "$CARDFILE" --db "$DB" --import "$CSV" "$WORK/e$page.form" >/dev/null 2>"$WORK/err" && fail "$page: the sample imported whole"
    grep -q "^$CSV:$refused: .* is not in the form's code page $page (--keep-unshown" "$WORK/err" ||
        fail "$page: the first refusal: $(head -2 "$WORK/err")"
    [ "$(q "SELECT count(*) FROM europe" 2>/dev/null || echo 0)" = 0 ] || fail "$page: a refused import kept rows"
    "$CARDFILE" --db "$DB" --keep-unshown --import "$CSV" "$WORK/e$page.form" >/dev/null || fail "$page: kept import"
    t=$(run "$page" "at 1
type $(pc "$page" "$typed")
key Enter
wait 1
dump
wait 5
key Esc
wait 1
key Esc")
    printf '%s\n' "$t" | grep -q "$name" || fail "$page: $typed finds $name: $(printf '%s\n' "$t" | grep -m3 '║ Surname\|matches')"
    "$CARDFILE" --db "$DB" --export "$WORK/out.csv" "$WORK/e$page.form" >/dev/null || fail "$page: export"
    cmp -s "$WORK/out.csv" "$CSV" || fail "$page: the export differs: $(diff "$WORK/out.csv" "$CSV" | head -5)"
done <<<"$cases"

# ---- editing in 852: a Greek first name shows stand-ins and is kept byte for byte when
# another field is saved; the city and a capitals field typed in the page's letters.
formin 852
empty
"$CARDFILE" --db "$DB" --keep-unshown --import "$CSV" "$WORK/e852.form" >/dev/null || fail "852: kept import"
t=$(run 852 "at 1
type NOW
key Enter
wait 1
key Enter
wait 1
key Enter
wait 1
dump
key Tab Tab F9
type $(pc 852 'Płaszów')
key Tab
type $(pc 852 'żółw')
key Esc
wait 1
key Down Enter
wait 5
key Esc
wait 1
key Esc
wait 1
key Esc")
printf '%s\n' "$t" | grep -q '║ First name     ■■■ ' || fail "852: Ζωή shown as stand-ins: $(printf '%s\n' "$t" | grep -m2 'First name')"
[ "$(q "SELECT firstname || '|' || city || '|' || nickname FROM europe WHERE surname = 'Nowak'")" = "Ζωή|Płaszów|ŻÓŁW" ] ||
    fail "852: the edit: $(q "SELECT firstname, city, nickname FROM europe WHERE surname = 'Nowak'")"
# The edited city is found by its capitals afterwards, its folded copy made from it.
[ "$(q "SELECT city__key FROM europe WHERE surname = 'Nowak'")" = "płaszów" ] || fail "852: the city's folded copy"

# ---- a database folded the old way: Greek and Cyrillic kept their capitals, İ became ı.
# Opening it for the screen folds its copies again, once; an export alone leaves it.
formin 737
empty
"$CARDFILE" --db "$DB" --keep-unshown --import "$CSV" "$WORK/e737.form" >/dev/null || fail "737: kept import"
q "DROP TABLE cardfile_fold" >/dev/null
q "UPDATE europe SET surname__key = surname, firstname__key = firstname, city__key = city
    WHERE surname IN ('Σωκράτης', 'Ψαράς', 'Чайковский', 'Ярославская')" >/dev/null
q "UPDATE europe SET city__key = 'ızmir' WHERE city = 'İzmir'" >/dev/null
q "UPDATE europe SET surname = 'ΣΩΚΡΆΤΗΣ', surname__key = 'ΣΩΚΡΆΤΗΣ' WHERE surname = 'Ψαράς'" >/dev/null
# Quotes and a backslash, which the refold's arrays must carry as they are.
q "UPDATE europe SET surname = 'O\"NEIL\\Ø', surname__key = 'stale' WHERE surname = 'Ødegaard'" >/dev/null
"$CARDFILE" --db "$DB" --export "$WORK/out.csv" "$WORK/e737.form" >/dev/null || fail "old fold: export"
[ "$(q "SELECT surname__key FROM europe WHERE surname = 'Σωκράτης'")" = "Σωκράτης" ] || fail "old fold: an export refolded"
t=$(run 737 "at 1
type $(pc 737 'σωκ')
key Enter
wait 1
dump
wait 5
key Esc
wait 1
key Esc")
[ "$(printf '%s\n' "$t" | grep -c 'Σωκράτης\|ΣΩΚΡΆΤΗΣ')" -ge 2 ] || fail "old fold: σωκ finds both Socrateses"
[ "$(q "SELECT count(DISTINCT surname__key) || ':' || min(surname__key) FROM europe WHERE surname IN ('Σωκράτης', 'ΣΩΚΡΆΤΗΣ')")" = "1:σωκράτησ" ] ||
    fail "old fold: the copies refolded: $(q "SELECT surname, surname__key FROM europe")"
[ "$(q "SELECT city__key FROM europe WHERE city = 'İzmir'")" = "izmir" ] || fail "old fold: İ folded anew"
[ "$(q "SELECT fold FROM cardfile_fold WHERE tbl = 'europe'")" = 2 ] || fail "old fold: the table marked as folded anew"
[ "$(q "SELECT count(*) FROM europe WHERE surname__key IS NULL")" = 0 ] || fail "old fold: a copy lost"
[ "$(q "SELECT surname__key FROM europe WHERE city = 'Tromsø'")" = 'o"neil\ø' ] ||
    fail "old fold: quotes and backslash: $(q "SELECT surname__key FROM europe WHERE city = 'Tromsø'")"

[ "$failures" = 0 ] && echo "codepages ($ENGINE): all passed"
exit $((failures > 0))
