#!/bin/bash
# What a terminal screen reader follows in formdemo: the cursor on the highlighted choice
# after each move of a menu's bar (hidden, as the PC hides it), on the message shown and
# in the field; with TESK_ACCESSIBLE=1 each announcement as the pane's title too, and the
# user's title back at the end. Without the setting the title is left alone.
#   speech.sh TERM
. "$(dirname "$0")/lib.sh"

term=${1:-tmux-256color}
start 80 25 "$term"
demos=$(dirname "$FORMDEMO")
T select-pane -t t -T "the user's title"

# at COL ROW TITLE: the cursor there, hidden, and the pane's title (- for any).
at() {
    [ "$(flag cursor_x),$(flag cursor_y)" = "$1,$2" ] && [ "$(flag cursor_flag)" = "${4:-0}" ] &&
        { [ "$3" = - ] || [ "$(flag pane_title)" = "$3" ]; }
}
where() { echo "cursor $(flag cursor_x),$(flag cursor_y) shown $(flag cursor_flag), title \"$(flag pane_title)\""; }

run "(cd '$demos' && TESK_ACCESSIBLE=1 exec '$FORMDEMO')"
expect 5 'at_is 1 32 "Edit this record"' "no record menu"
# The record menu's bar: each move, the cursor on the choice's row and the title saying it.
# Down from the last row turns the list under a bar that stays there.
steps=(
    ""   32 1 "Record menu: Edit this record, 1 of 4"
    Down 32 2 "Skip this record, 2 of 4"
    Down 32 3 "Delete this record, 3 of 4"
    Down 32 4 "Stop searching, 4 of 4"
    Down 32 4 "Edit this record, 1 of 4"
    Up   32 3 "Stop searching, 4 of 4"
    Home 32 1 "Edit this record, 1 of 4"
)
for ((i = 0; i < ${#steps[@]}; i += 4)); do
    key=${steps[i]} col=${steps[i + 1]} row=${steps[i + 2]} title=${steps[i + 3]}
    [ -n "$key" ] && T send-keys -t t "$key"
    expect 3 "at $col $row \"$title\"" "after ${key:-the start}: wanted $col,$row \"$title\", $(where)"
    # The highlighted choice is the row the cursor is on.
    choice=${title%%,*}
    choice=${choice#Record menu: }
    expect_text "$row" "$col" "$choice"
done
# Edit this record: the PC's own cursor in the surname, shown.
T send-keys -t t Enter
expect 3 'at 17 3 "Surname, text, Varne" 1' "not in the surname: $(where)"
# The end-of-form menu, its second choice, then the message of the save.
T send-keys -t t Escape
expect 3 'at 33 1 "End of form menu: Continue editing, 1 of 3"' "no end-of-form menu: $(where)"
T send-keys -t t Down
expect 3 'at 33 2 "Save this record, 2 of 3"' "the bar did not take the cursor: $(where)"
T send-keys -t t Enter
expect 3 'at 23 10 "Pretending to save this form!"' "the cursor is not on the message: $(where)"
T send-keys -t t Space
expect 3 'at 26 1 "Menu: Continue demonstration, 1 of 2"' "no closing menu: $(where)"
T send-keys -t t Down Enter
expect 5 'pane_has "^status=0$"' "formdemo did not end"
expect 3 '[ "$(flag pane_title)" = "the user'"'"'s title" ]' "the title was not given back: $(where)"
expect_restored

# Without the setting: the cursor still follows the bar, the title is the user's.
run "(cd '$demos' && exec '$FORMDEMO')"
expect 5 'at_is 1 32 "Edit this record"' "no record menu without the setting"
T send-keys -t t Down
expect 3 "at 32 2 \"the user's title\"" "without the setting: $(where)"
T send-keys -t t Down Down Enter
expect 3 'at 27 10 "the user'"'"'s title"' "the cursor is not on the message without the setting: $(where)"
T send-keys -t t Space
expect 3 'at_is 1 26 "Continue demonstration"' "no closing menu"
T send-keys -t t Down Enter
expect 5 'pane_has "^status=0$"' "formdemo did not end"
[ "$(flag pane_title)" = "the user's title" ] || fail "the title changed without the setting: $(where)"
expect_restored
echo "PASS: speech on $term: the cursor on each choice and message, the titles, the user's title back"
