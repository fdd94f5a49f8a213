#!/bin/bash
# ./run cardfile and ./run screendesign in a real terminal, from a fresh clone as a
# newcomer has it: cardfile opens on the sample's 300 contacts (imported into a
# scratch database the first time, kept the next), screendesign on a copy of the
# sample's form; the tree's own files stay as they were. What is cloned is the
# checkout's last commit.
#   runsample.sh SOURCE-DIR
SRC=$(realpath "$1")
. "$SRC/tests/host/tmux/lib.sh"
git -C "$SRC" rev-parse --git-dir >/dev/null 2>&1 || { echo "SKIP: not a git checkout"; exit 77; }
command -v sqlite3 >/dev/null || { echo "SKIP: no sqlite3"; exit 77; }

git clone -q "$SRC" "$WORK/tree" || fail "clone"
start 80 25
# The first build takes a while on a small machine.
type_line "cd '$WORK/tree' && ./run cardfile; echo status=\$?"
expect 900 'pane_has "Enter search"' "./run cardfile did not reach the search form"
T send-keys -t t -l varne
T send-keys -t t Enter
expect 5 'pane_has "Edit this record"' "no record of the sample found"
pane_has "Surname        Varne" || fail "the sample's Varne not shown"
T send-keys -t t Down Down Down Enter
expect 5 'pane_has "Enter search"' "back to the search form"
T send-keys -t t Escape
expect 10 'pane_has "^status=0$"' "cardfile did not end well"
[ "$(sqlite3 "$WORK/tree/build/run/contacts.db" 'SELECT count(*) FROM contacts')" = 300 ] || fail "300 contacts"
# Again: the scratch database is kept, not imported twice.
type_line "clear; ./run cardfile; echo status=\$?"
expect 120 'pane_has "Enter search"' "./run cardfile a second time"
T send-keys -t t Escape
expect 10 'pane_has "^status=0$"' "cardfile did not end well the second time"
[ "$(sqlite3 "$WORK/tree/build/run/contacts.db" 'SELECT count(*) FROM contacts')" = 300 ] || fail "imported twice"

type_line "clear; ./run screendesign; echo status=\$?"
expect 900 'pane_has "Contacts"' "./run screendesign did not show the sample's form"
T send-keys -t t Escape
waitfor 5 'pane_has "^status=0$"' || { T send-keys -t t Down Enter; expect 5 'pane_has "^status=0$"' "screendesign did not end"; }
[ -z "$(git -C "$WORK/tree" status --porcelain)" ] || fail "the tree changed: $(git -C "$WORK/tree" status --porcelain)"
echo "./run cardfile and ./run screendesign work from a fresh clone"
