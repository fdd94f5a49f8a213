#!/bin/bash
# cardfile in a real terminal as two clerks use it, each in a window of their own over
# one database: both open the same record, the second to save is told it changed and
# overwrites; the first then saves over that, is told, and reloads. Then a new record
# with F5 and the way out, the terminal given back.
#   tmux.sh CARDFILE SOURCE-DIR
CARDFILE=$(realpath "$1")
SRC=$(realpath "$2")
if [ -f "$SRC/tests/host/tmux/lib.sh" ]; then . "$SRC/tests/host/tmux/lib.sh"; else . "$SRC/tests/tmux/lib.sh"; fi
command -v sqlite3 >/dev/null || { echo "SKIP: no sqlite3"; exit 77; }

cp "$SRC"/demos/cardfile/contacts.form "$SRC"/demos/cardfile/contacts?.design "$SRC"/demos/cardfile/contacts.csv "$WORK/"
"$CARDFILE" --import "$WORK/contacts.csv" "$WORK/contacts.form" >/dev/null || fail "import"
q() { sqlite3 "$WORK/contacts.db" "$@"; }
id=$(q "SELECT id FROM contacts WHERE surname__key >= 'varne' ORDER BY surname__key, id LIMIT 1")

start 80 25
# The second clerk's window.
T new-window -d -t t: -n b "env -i PATH=\"$PATH\" HOME=\"$WORK\" LANG=C.UTF-8 TERM=tmux-256color PS1='$ ' sh"
paneb() { T capture-pane -p -t t:b; }
rowb() { paneb | sed -n "$(($1 + 1))p"; }
b_has() { paneb | grep -q -- "$1"; }
sendb() { T send-keys -t t:b "$@"; }
typeb() { T send-keys -t t:b -l "$1"; }
waitfor 5 'b_has "^\$"' || fail "second window"

# Both clerks search for Varne and edit the first match's company.
run "exec_cardfile() { '$CARDFILE' contacts.form; }; exec_cardfile"
expect 5 'pane_has "Enter search"' "clerk A: no search form"
sendb -l "cd '$WORK' && '$CARDFILE' contacts.form; echo status=\$?"
sendb Enter
waitfor 5 'b_has "Enter search"' || fail "clerk B: no search form"
T send-keys -t t -l varne
T send-keys -t t Enter
expect 5 'pane_has "Edit this record"' "clerk A: no record menu"
typeb varne
sendb Enter
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu"
T send-keys -t t Enter
expect 3 'pane_has "Esc end-of-form menu"' "clerk A: not editing"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "Clerk A Ltd"
sendb Enter
waitfor 3 'b_has "Esc end-of-form menu"' || fail "clerk B: not editing"
sendb Tab Tab F9
typeb "Clerk B Ltd"

# B saves first: stored.
sendb Escape
waitfor 3 'b_has "Save this record"' || fail "clerk B: no end-of-form menu"
sendb Down Enter
waitfor 5 'b_has "Record $id saved"' || fail "clerk B: save not confirmed"
[ "$(q "SELECT company, version FROM contacts WHERE id = $id")" = "Clerk B Ltd|2" ] || fail "B's save: $(q "SELECT company, version FROM contacts WHERE id = $id")"

# A saves: told, and overwrites.
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu"
T send-keys -t t Down Enter
expect 5 'pane_has "Someone changed this record since you opened it"' "clerk A not told of the change"
expect_text 13 31 "Reload it (your changes are dropped)"
T send-keys -t t Down Enter
expect 5 'pane_has "Record $id saved"' "clerk A: overwrite not confirmed"
[ "$(q "SELECT company, version FROM contacts WHERE id = $id")" = "Clerk A Ltd|3" ] || fail "A's overwrite: $(q "SELECT company, version FROM contacts WHERE id = $id")"

# A opens the record again (as A saved it); B saves a change meanwhile; A's save is
# told and reloads: B's change on A's screen, nothing written.
T send-keys -t t Space
expect 5 'pane_has "Edit this record"' "clerk A: no record menu after the save"
T send-keys -t t Enter
expect 3 'pane_has "Esc end-of-form menu"' "clerk A: not editing again"
sendb Space
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu after the save"
sendb Enter
waitfor 3 'b_has "Esc end-of-form menu"' || fail "clerk B: not editing again"
sendb Tab Tab Tab F9
typeb "1 Other Street"
sendb Escape
waitfor 3 'b_has "Save this record"' || fail "clerk B: no end-of-form menu again"
sendb Down Enter
waitfor 5 'b_has "Record $id saved"' || fail "clerk B: second save not confirmed"
[ "$(q "SELECT street, version FROM contacts WHERE id = $id")" = "1 Other Street|4" ] || fail "B's second save"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "Clerk A Again"
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu again"
T send-keys -t t Down Enter
expect 5 'pane_has "Someone changed this record"' "clerk A not told of the second change"
T send-keys -t t Enter
expect 5 'at_is 6 0 "║ Address        1 Other Street"' "clerk A: not reloaded"
expect_text 5 0 "║ Company        Clerk A Ltd "
[ "$(q "SELECT company, street, version FROM contacts WHERE id = $id")" = "Clerk A Ltd|1 Other Street|4" ] || fail "reload wrote"
# A quits the reloaded record untouched: no question; back to the record menu.
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu to quit"
T send-keys -t t Down Down Enter
expect 5 'pane_has "Edit this record"' "clerk A: quit did not go back to the record"
pane_has "Quit without saving" && fail "quit asked about an untouched record"
T send-keys -t t Up Enter
expect 5 'pane_has "Enter search"' "clerk A: stop searching"
# A edits the record while B deletes it: A's save is told and saves A's as a new one.
T send-keys -t t -l varne
T send-keys -t t Enter
expect 5 'pane_has "Edit this record"' "clerk A: no record menu for the third edit"
T send-keys -t t Enter
expect 3 'pane_has "Esc end-of-form menu"' "clerk A: not editing a third time"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "Clerk A Last"
sendb Space
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu to delete from"
sendb Down Down Enter
waitfor 5 'b_has "Delete this record for good"' || fail "clerk B: delete not asked"
sendb Down Enter
waitfor 5 'b_has "Record deleted"' || fail "clerk B: delete not told"
[ "$(q "SELECT count(*) FROM contacts WHERE id = $id")" = 0 ] || fail "B's delete"
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu the third time"
T send-keys -t t Down Enter
expect 5 'pane_has "Someone deleted this record since you opened it"' "clerk A not told of the delete"
T send-keys -t t Enter
expect 5 'pane_has "saved"' "clerk A: not saved as new"
[ "$(q "SELECT count(*) FROM contacts WHERE company = 'Clerk A Last' AND id > $id")" = 1 ] || fail "A's record as a new one"
T send-keys -t t Space
expect 5 'pane_has "Edit this record"' "clerk A: no next match"
T send-keys -t t Up Enter
expect 5 'pane_has "Enter search"' "clerk A: stop searching the third time"

# B stops searching and leaves.
sendb Space
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu"
sendb Up Enter
waitfor 5 'b_has "Enter search"' || fail "clerk B: stop searching"
sendb Escape
waitfor 5 'b_has "^status=0"' || fail "clerk B did not leave"

# A: F5 from the search form, a new record saved, then Esc leaves.
T send-keys -t t F5
expect 3 'pane_has "Esc end-of-form menu"' "clerk A: F5 gives no new record"
T send-keys -t t -l "Tmuxley"
T send-keys -t t Tab
T send-keys -t t -l "Ana"
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu for the new record"
T send-keys -t t Down Enter
expect 5 'pane_has "saved"' "clerk A: new record not confirmed"
[ "$(q "SELECT firstname FROM contacts WHERE surname = 'Tmuxley'")" = "Ana" ] || fail "new record not stored"
T send-keys -t t Space
expect 5 'pane_has "Enter search"' "clerk A: not back at the search form"
T send-keys -t t Escape
expect 5 'pane_has "^status=0"' "clerk A did not leave"
expect_restored
[ "$(q 'PRAGMA integrity_check')" = ok ] || fail "integrity"
echo "cardfile in tmux: passed"
