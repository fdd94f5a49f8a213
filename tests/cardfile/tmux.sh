#!/bin/bash
# cardfile in a real terminal as two clerks use it, each in a window of their own over
# one database: both edit the same record and each is told the other does; where both
# changed a field the second to save is asked (keep mine, take theirs), where they
# changed different fields both changes stay unasked. Then a new record with F5 and
# the way out, the terminal given back.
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
# Editing: the keys at the foot, or in their place who else edits the record.
a_editing() { pane_has "Esc end-of-form menu" || pane_has "Being edited by"; }
b_editing() { b_has "Esc end-of-form menu" || b_has "Being edited by"; }

# Both clerks search for Varne and edit the first match; each is told of the other.
run "exec_cardfile() { USER=clerk1 '$CARDFILE' contacts.form; }; exec_cardfile"
expect 5 'pane_has "Enter search"' "clerk A: no search form"
sendb -l "cd '$WORK' && USER=clerk2 '$CARDFILE' contacts.form; echo status=\$?"
sendb Enter
waitfor 5 'b_has "Enter search"' || fail "clerk B: no search form"
T send-keys -t t -l varne
T send-keys -t t Enter
expect 5 'pane_has "Edit this record"' "clerk A: no record menu"
typeb varne
sendb Enter
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu"
T send-keys -t t Enter
expect 3 a_editing "clerk A: not editing"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "Clerk A Ltd"
sendb Enter
waitfor 3 b_editing || fail "clerk B: not editing"
waitfor 3 'b_has "Being edited by clerk1 since [0-2][0-9]:[0-5][0-9]"' || fail "clerk B not told A edits it"
expect 5 'pane_has "Being edited by clerk2 since"' "clerk A not told B edits it too"
[ "$(q "SELECT group_concat(clerk) FROM (SELECT clerk FROM cardfile_editing WHERE id = $id ORDER BY clerk)")" = clerk1,clerk2 ] ||
    fail "the marks: $(q "SELECT * FROM cardfile_editing")"
sendb Tab Tab F9
typeb "Clerk B Ltd"

# B saves first: stored.
sendb Escape
waitfor 3 'b_has "Save this record"' || fail "clerk B: no end-of-form menu"
sendb Down Enter
waitfor 5 'b_has "Record $id saved"' || fail "clerk B: save not confirmed"
[ "$(q "SELECT company, version FROM contacts WHERE id = $id")" = "Clerk B Ltd|2" ] || fail "B's save: $(q "SELECT company, version FROM contacts WHERE id = $id")"
sendb Space
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu after the save"

# A saves: both changed the company, so A is asked, in a box that names it with both
# values and leaves the form's company row in sight; A keeps A's.
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu"
T send-keys -t t Down Enter
expect 5 'pane_has "Someone else changed these fields too"' "clerk A not asked about the company"
pane_has "company *Clerk B Ltd *Clerk A Ltd" || fail "the box does not show both companies"
expect_text 5 0 "║ Company        Clerk A Ltd"
pane_has "Take theirs" && pane_has "Keep mine" && pane_has "Go back to editing" || fail "the box's choices"
# Back to editing first: nothing written, A's typing still there; then saved again.
T send-keys -t t Down Down Enter
expect 3 '! pane_has "Someone else changed"' "clerk A: the box stayed"
expect_text 5 0 "║ Company        Clerk A Ltd"
[ "$(q "SELECT company, version FROM contacts WHERE id = $id")" = "Clerk B Ltd|2" ] || fail "going back wrote"
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu after going back"
T send-keys -t t Down Enter
expect 5 'pane_has "Someone else changed these fields too"' "clerk A not asked again"
T send-keys -t t Down Enter
expect 5 'pane_has "Record $id saved"' "clerk A: keep mine not confirmed"
[ "$(q "SELECT company, version FROM contacts WHERE id = $id")" = "Clerk A Ltd|3" ] || fail "A's keep mine: $(q "SELECT company, version FROM contacts WHERE id = $id")"

# Different fields: B changes the address and saves while A changes the company; A's
# save asks nothing, keeps B's address and shows it.
T send-keys -t t Space
expect 5 'pane_has "Edit this record"' "clerk A: no record menu after the save"
T send-keys -t t Enter
expect 3 a_editing "clerk A: not editing again"
# B's mark went with B's edit; A's, one only, is A's edit now.
[ "$(q "SELECT group_concat(clerk) FROM cardfile_editing")" = clerk1 ] || fail "the marks after the edits: $(q "SELECT * FROM cardfile_editing")"
sendb Enter
waitfor 3 b_editing || fail "clerk B: not editing again"
sendb Tab Tab Tab F9
typeb "1 Other Street"
sendb Escape
waitfor 3 'b_has "Save this record"' || fail "clerk B: no end-of-form menu again"
sendb Down Enter
waitfor 5 'b_has "Record $id saved"' || fail "clerk B: second save not confirmed"
[ "$(q "SELECT street, version FROM contacts WHERE id = $id")" = "1 Other Street|4" ] || fail "B's second save"
sendb Space
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu after the second save"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "Clerk A Again"
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu again"
T send-keys -t t Down Enter
expect 5 'pane_has "Record $id saved"' "clerk A: the merged save not confirmed"
pane_has "Someone else changed" && fail "asked about a field only B changed"
[ "$(q "SELECT company, street, version FROM contacts WHERE id = $id")" = "Clerk A Again|1 Other Street|5" ] ||
    fail "the merge: $(q "SELECT company, street, version FROM contacts WHERE id = $id")"
T send-keys -t t Space
expect 5 'pane_has "Edit this record"' "clerk A: no record menu after the merged save"
expect 5 'at_is 6 0 "║ Address        1 Other Street"' "clerk A: B's address not shown"

# Both change the company again, A the second address line too; B saves; A takes
# theirs: B's company, A's second line.
T send-keys -t t Enter
expect 3 a_editing "clerk A: not editing a third time"
sendb Enter
waitfor 3 b_editing || fail "clerk B: not editing the third time"
sendb Tab Tab F9
typeb "B Third"
sendb Escape
waitfor 3 'b_has "Save this record"' || fail "clerk B: no end-of-form menu the third time"
sendb Down Enter
waitfor 5 'b_has "Record $id saved"' || fail "clerk B: third save not confirmed"
sendb Space
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu after the third save"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "A Third"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "Suite 9"
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu the third time"
T send-keys -t t Down Enter
expect 5 'pane_has "Someone else changed these fields too"' "clerk A not asked the third time"
pane_has "company *B Third *A Third" || fail "the third box"
pane_has "street2" && fail "the box names a field only A changed"
T send-keys -t t Enter
expect 5 'pane_has "Record $id saved"' "clerk A: take theirs not confirmed"
[ "$(q "SELECT company, street2, version FROM contacts WHERE id = $id")" = "B Third|Suite 9|7" ] ||
    fail "take theirs: $(q "SELECT company, street2, version FROM contacts WHERE id = $id")"
T send-keys -t t Space
expect 5 'pane_has "Edit this record"' "clerk A: no record menu after taking theirs"
expect_text 5 0 "║ Company        B Third "

# A mark left by a program killed while it edits is nobody's: B is killed editing, and
# A, editing after, is told of nobody. B starts again.
sendb Enter
waitfor 3 b_editing || fail "clerk B: not editing a fourth time"
bpid=$(pgrep -P "$(T display -p -t t:b '#{pane_pid}')")
[ "$(q "SELECT clerk FROM cardfile_editing WHERE id = $id")" = clerk2 ] || fail "B's fourth mark"
kill -9 "$bpid"
waitfor 5 'b_has "^status=137"' || fail "clerk B not killed"
T send-keys -t t Enter
expect 3 a_editing "clerk A: not editing a fourth time"
sleep 4  # two looks
pane_has "Being edited by" && fail "A told of a killed clerk"
[ "$(q "SELECT clerk FROM cardfile_editing WHERE id = $id")" = clerk1 ] || fail "the killed clerk's mark was not cleared"
# A killed program leaves the terminal raw: a line feed ends the line that mends it.
sendb -l "stty sane; USER=clerk2 '$CARDFILE' contacts.form; echo status=\$?"
sendb C-j
waitfor 5 'b_has "Enter search"' || fail "clerk B: no search form again"
typeb varne
sendb Enter
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu again"
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu the fourth time"
T send-keys -t t Down Down Enter
expect 5 'pane_has "Edit this record"' "clerk A: quit did not go back to the record"
# A quit of the untouched record asked nothing.
pane_has "Quit without saving" && fail "quit asked about an untouched record"
T send-keys -t t Up Enter
expect 5 'pane_has "Enter search"' "clerk A: stop searching"
# A edits the record while B deletes it: A's save is told and saves A's as a new one.
T send-keys -t t -l varne
T send-keys -t t Enter
expect 5 'pane_has "Edit this record"' "clerk A: no record menu for the third edit"
T send-keys -t t Enter
expect 3 a_editing "clerk A: not editing a third time"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "Clerk A Last"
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
expect 3 a_editing "clerk A: F5 gives no new record"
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
