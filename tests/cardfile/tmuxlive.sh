#!/bin/bash
# Two clerks in two terminals over one PostgreSQL database (under tests/pg/withpg.sh):
# what one saves or deletes shows on the other's screen with no key pressed there; an
# edit in progress keeps its typing and is told; a server that goes away during an edit
# keeps the typing with a message, and the save made once it is back is made once.
#   tmuxlive.sh CARDFILE SOURCE-DIR
CARDFILE=$(realpath "$1")
SRC=$(realpath "$2")
. "$SRC/tests/host/tmux/lib.sh"
[ -n "${TESK_PG:-}" ] || { echo "FAIL: no server: run under tests/pg/withpg.sh"; exit 1; }
q() { psql -XqAt -c "$1"; }

"$CARDFILE" --db "$TESK_PG" --import "$SRC/demos/cardfile/contacts.csv" "$SRC/demos/cardfile/contacts.form" >/dev/null ||
    fail "import"
id=$(q "SELECT id FROM contacts WHERE surname__key >= 'varne' ORDER BY surname__key, id LIMIT 1")
pg="PGHOST=$PGHOST PGPORT=$PGPORT PGUSER=$PGUSER PGDATABASE=$PGDATABASE PGPASSFILE=$PGPASSFILE"
clerk="env $pg '$CARDFILE' --db '$TESK_PG' '$SRC/demos/cardfile/contacts.form'"
# B logs in as a clerk of the office's own (the server names who edits by the login).
q "GRANT ALL ON contacts TO clerk" >/dev/null
clerkb="env $pg PGUSER=clerk '$CARDFILE' --db '$TESK_PG' '$SRC/demos/cardfile/contacts.form'"

start 80 25
T new-window -d -t t: -n b "env -i PATH=\"$PATH\" HOME=\"$WORK\" LANG=C.UTF-8 TERM=tmux-256color PS1='$ ' sh"
paneb() { T capture-pane -p -t t:b; }
b_has() { paneb | grep -q -- "$1"; }
sendb() { T send-keys -t t:b "$@"; }
typeb() { T send-keys -t t:b -l "$1"; }
waitfor 5 'b_has "^\$"' || fail "second window"
# Editing: the keys at the foot, or in their place who else edits the record.
b_editing() { b_has "Esc end-of-form menu" || b_has "Being edited by"; }
run "$clerk"
expect 5 'pane_has "Enter search"' "clerk A: no search form"
sendb -l "$clerkb; echo status=\$?"
sendb Enter
waitfor 5 'b_has "Enter search"' || fail "clerk B: no search form"

# Both look at the same record; B changes its company and saves. A presses nothing.
T send-keys -t t -l varne
T send-keys -t t Enter
expect 5 'pane_has "Edit this record"' "clerk A: no record menu"
typeb varne
sendb Enter
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu"
sendb Enter
waitfor 3 'b_has "Esc end-of-form menu"' || fail "clerk B: not editing"
sendb Tab Tab F9
typeb "Live Ltd"
sendb Escape
waitfor 3 'b_has "Save this record"' || fail "clerk B: no end-of-form menu"
sendb Down Enter
waitfor 5 'b_has "Record $id saved"' || fail "clerk B: save not confirmed"
expect 5 'pane_has "Company        Live Ltd"' "clerk A's screen not redrawn with no key pressed"
pane_has "Someone changed this record: it is shown as it is now" || fail "clerk A not told"
pane_has "Edit this record" || fail "clerk A's record menu went"

# A edits it (the editor shows B's values) and types; B saves another field: A's typing
# stays, A is told, and A's save keeps both changes without asking.
T send-keys -t t Enter
expect 3 'pane_has "Esc end-of-form menu"' "clerk A: not editing"
pane_has "Company        Live Ltd" || fail "clerk A edits the old values"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "Typed By A"
sendb Space
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu after the save"
sendb Enter
waitfor 3 b_editing || fail "clerk B: not editing again"
# Each is told the other edits it, by the server: a shared lock on the record each.
waitfor 3 'b_has "Being edited by tesk since [0-2][0-9]:[0-5][0-9]"' || fail "clerk B not told A edits it"
expect 3 'pane_has "Being edited by clerk since [0-2][0-9]:[0-5][0-9]"' "clerk A not told B edits it too"
[ "$(q "SELECT string_agg(a.usename, ',' ORDER BY a.usename) FROM pg_locks l JOIN pg_stat_activity a USING (pid)
        WHERE l.locktype = 'advisory' AND l.objid = $id AND l.objsubid = 2")" = clerk,tesk ] || fail "the edits' locks"
sendb Tab Tab Tab F9
typeb "2 Live Street"
sendb Escape
waitfor 3 'b_has "Save this record"' || fail "clerk B: no end-of-form menu again"
sendb Down Enter
waitfor 5 'b_has "Record $id saved"' || fail "clerk B: second save"
expect 5 'pane_has "Someone changed this record: Save keeps their changes"' "clerk A, editing, not told"
pane_has "Company        Typed By A" || fail "clerk A's typing lost"
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu"
T send-keys -t t Down Enter
expect 5 'pane_has "Record $id saved"' "clerk A: the merged save"
pane_has "Someone else changed" && fail "clerk A asked about B's street"
# The save answered what the status line said: it is gone, not left beside the answer.
pane_has "Someone changed this record" && fail "clerk A's status line went stale: $(pane | grep Someone)"
[ "$(q "SELECT company, street, version FROM contacts WHERE id = $id")" = "Typed By A|2 Live Street|4" ] ||
    fail "A's merged save: $(q "SELECT company, street, version FROM contacts WHERE id = $id")"

# B deletes it while A looks at it.
T send-keys -t t Space
expect 5 'pane_has "Edit this record"' "clerk A: no record menu after the save"
sendb Space
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no record menu to delete from"
[ "$(q "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = $id AND objsubid = 2")" = 0 ] ||
    fail "an edit's lock outlived it"
sendb Down Down Enter
waitfor 5 'b_has "Delete this record for good"' || fail "clerk B: delete not asked"
sendb Down Enter
waitfor 5 'b_has "Record deleted"' || fail "clerk B: delete not told"
expect 5 'pane_has "Someone deleted this record\."' "clerk A not told of the delete"
sendb Space
waitfor 5 'b_has "Edit this record"' || fail "clerk B: no next match"
sendb Up Enter
waitfor 5 'b_has "Enter search"' || fail "clerk B: stop searching"
sendb Escape
waitfor 5 'b_has "^status=0"' || fail "clerk B did not leave"

# The server goes away during A's edit of another record: the save fails with a
# message and the typing stays; once it is back the save goes in, once.
T send-keys -t t Up Enter
expect 5 'pane_has "Enter search"' "clerk A: stop searching"
T send-keys -t t -l varne
T send-keys -t t Enter
expect 5 'pane_has "Edit this record"' "clerk A: no record menu for the last edit"
other=$(q "SELECT id FROM contacts WHERE surname__key >= 'varne' ORDER BY surname__key, id LIMIT 1")
T send-keys -t t Enter
expect 3 'pane_has "Esc end-of-form menu"' "clerk A: not editing the last time"
T send-keys -t t Tab Tab F9
T send-keys -t t -l "Through The Outage"
$TESK_PG_CTL -D "$TESK_PG_DATA" -m immediate -w stop >/dev/null
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu with the server away"
T send-keys -t t Down Enter
expect 15 'pane_has "Not saved: the"' "clerk A: the server's going not told"
expect 10 'pane_has "Company        Through The Outage"' "clerk A's typing lost with the server"
$TESK_PG_CTL -D "$TESK_PG_DATA" -w -l "$TESK_PG_DIR/log" start >/dev/null
# The message goes by itself (a key would only take it away).
expect 15 '! pane_has "Not saved"' "clerk A: the message stays"
T send-keys -t t Escape
expect 3 'pane_has "Save this record"' "clerk A: no end-of-form menu with the server back"
T send-keys -t t Down Enter
expect 10 'pane_has "Record $other saved"' "clerk A: not saved once the server was back"
[ "$(q "SELECT company, version FROM contacts WHERE id = $other")" = "Through The Outage|2" ] ||
    fail "the save after the outage: $(q "SELECT company, version FROM contacts WHERE id = $other")"
T send-keys -t t Space
expect 5 'pane_has "Edit this record"' "clerk A: no record menu at the end"
T send-keys -t t Up Enter
expect 5 'pane_has "Enter search"' "clerk A: stop searching at the end"
T send-keys -t t Escape
expect 5 'pane_has "^status=0"' "clerk A did not leave"
expect_restored
echo "cardfile live in tmux: passed"
