#!/bin/bash
# cardfile's European sample in a real terminal, in the code page each clerk chose
# (TESK_CODEPAGE): a name's start typed in its own alphabet's capitals finds it, the
# record shows as stored, a city typed in the page is saved as UTF-8, and a name the
# page lacks shows stand-ins and is kept. Checked with sqlite3.
#   tmuxpages.sh CARDFILE SOURCE-DIR
CARDFILE=$(realpath "$1")
SRC=$(realpath "$2")
. "$SRC/tests/host/tmux/lib.sh"
command -v sqlite3 >/dev/null || { echo "SKIP: no sqlite3"; exit 77; }

cp "$SRC"/demos/cardfile/europe.form "$SRC"/demos/cardfile/europe.csv "$WORK/"
"$CARDFILE" --import "$WORK/europe.csv" "$WORK/europe.form" >/dev/null || fail "import"
q() { sqlite3 "$WORK/europe.db" "$@"; }

start 80 25
# PAGE  TYPED  FOUND  CITY-TYPED
while read -r page typed found city; do
    run "TESK_CODEPAGE=$page '$CARDFILE' europe.form"
    expect 5 'pane_has "Enter search"' "$page: no search form"
    T send-keys -t t -l "$typed"
    T send-keys -t t Enter
    expect 5 "pane_has '$found'" "$page: $typed does not find $found"
    T send-keys -t t Enter
    expect 5 'pane_has "Edit this record"' "$page: no record menu"
    T send-keys -t t Enter
    expect 3 'pane_has "Esc end-of-form menu"' "$page: not editing"
    T send-keys -t t Tab Tab F9
    T send-keys -t t -l "$city"
    expect 3 "pane_has '$city'" "$page: $city not shown as typed"
    T send-keys -t t Escape
    expect 3 'pane_has "Save this record"' "$page: no end-of-form menu"
    T send-keys -t t Down Enter
    expect 5 'pane_has "saved"' "$page: not saved"
    [ "$(q "SELECT city FROM europe WHERE surname = '$found'")" = "$city" ] ||
        fail "$page: stored $(q "SELECT city FROM europe WHERE surname = '$found'")"
    T send-keys -t t Escape
    expect 5 'pane_has "Stop searching"' "$page: no record menu after the save"
    T send-keys -t t Up Enter
    expect 5 'pane_has "Enter search"' "$page: not back at the search form"
    T send-keys -t t Escape
    expect 5 'pane_has "^status=0"' "$page: did not leave"
done <<'EOF'
852 ŁUK Łukasiewicz Łódź-Bałuty
852 DVOŘ Dvořák Kralupy
866 ЧАЙ Чайковский Москва
737 ΣΩΚ Σωκράτης Πειραιάς
EOF

# In 852 a Greek first name shows stand-ins and is kept when another field is saved.
run "TESK_CODEPAGE=852 '$CARDFILE' europe.form"
expect 5 'pane_has "Enter search"' "852: no search form"
T send-keys -t t -l NOWAK
T send-keys -t t Enter
expect 5 'pane_has "Nowak"' "852: Nowak not found"
T send-keys -t t Enter
expect 5 'pane_has "Edit this record"' "852: no record menu"
expect 3 'pane_has "First name     ■■■ "' "852: Ζωή not shown as stand-ins"
T send-keys -t t Enter
expect 3 'pane_has "Esc end-of-form menu"' "852: not editing"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "Kraków-Płaszów"
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "852: no end-of-form menu"
T send-keys -t t Down Enter
expect 5 'pane_has "saved"' "852: not saved"
[ "$(q "SELECT firstname || '|' || city FROM europe WHERE surname = 'Nowak'")" = "Ζωή|Kraków-Płaszów" ] ||
    fail "852: $(q "SELECT firstname, city FROM europe WHERE surname = 'Nowak'")"
T send-keys -t t Escape
expect 5 'pane_has "Stop searching"' "852: no record menu after the save"
T send-keys -t t Up Enter
expect 5 'pane_has "Enter search"' "852: not back at the search form"
T send-keys -t t Escape
expect 5 'pane_has "^status=0"' "852: did not leave"
expect_restored
echo "cardfile in tmux in the code pages: passed"
