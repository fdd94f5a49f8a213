#!/bin/bash
# screendesign in a real terminal as a designer uses it: a new form file; a label typed
# (an accented letter among it), marked with Shift and the arrows and painted bright, a
# frame drawn in line mode, a field marked and named, the help box, an undo, a
# character from the picker, the page as cardfile will show it, and Esc
# with the question answered "Save and leave"; the file as drawn, the terminal given back.
#   tmux.sh SCREENDESIGN SOURCE-DIR
SD=$(realpath "$1")
SRC=$(realpath "$2")
. "$SRC/tests/host/tmux/lib.sh"

start 80 25
run "'$SD' card.form"
expect 5 'pane_has "F10 keys"' "no status row"
expect_text 24 1 "DRAW    p1/1 r00 c00"

# The label, with é typed as it is; Shift and the arrows mark it, F5 paints it bright.
T send-keys -t t -l "Né:"
expect 3 'at_is 0 0 "Né:"' "typing"
T send-keys -t t Home S-Right S-Right
expect 3 'pane_has "BLOCK"' "Shift and the arrows mark no block"
T send-keys -t t F5
expect 3 'pane_has "Monochrome, as the view shows them"' "no palette"
T send-keys -t t Right Enter
expect 3 'pane_has "attr 0F bright"' "the block not painted: $(row 24)"

# A single-line frame in line mode, from row 2: right, down, left, up.
T send-keys -t t Down Down Home F3
expect 3 'pane_has "LINE ─"' "no line mode"
T send-keys -t t Right Right Right Down Down Left Left Left Up Up Escape
expect 3 'pane_has "DRAW "' "Esc does not end line mode"
expect 3 'at_is 2 0 "┌──┐"' "the frame's top"
expect_text 3 0 "│  │"
expect_text 4 0 "└──┘"

# A field of six cells after the label: F7, the arrows, F7; the kind from the menu.
T send-keys -t t PgUp Home Right Right Right Right F7 Right Right Right Right Right F7
expect 3 'pane_has "computed"' "no menu of kinds"
T send-keys -t t Enter
expect 3 'pane_has "A text field"' "no field form"
T send-keys -t t -l "surname"
T send-keys -t t PgDn
expect 3 'at_is 0 4 "surnam"' "the field not shown with its name"

# Help, then an undo of a typed letter.
T send-keys -t t F10
expect 3 'pane_has "line mode: single, double, off"' "no help box"
T send-keys -t t Space
expect 3 '! pane_has "line mode: single, double, off"' "the help box stays"
T send-keys -t t Down Down Down Down Down Down Home
T send-keys -t t -l "x"
expect 3 'at_is 6 0 "x"' "typing on row 6"
T send-keys -t t C-u
expect 3 '! at_is 6 0 "x"' "undo"

# The picker: a character typed there goes to it, Enter writes it at the cursor.
T send-keys -t t F6
expect 3 'pane_has "Enter takes"' "no character picker"
T send-keys -t t -l "╬"
expect 3 'pane_has "206 CE"' "the picker did not go to the typed character"
T send-keys -t t Enter
expect 3 'at_is 6 0 "╬"' "the picked character not written"

# F9: the page as cardfile's search form draws it, its key line on the last row.
T send-keys -t t F9
expect 3 'row 24 | grep -q "^ Enter search │.*│ Esc leave"' "F9 shows no key line"
T send-keys -t t Space
expect 3 'pane_has "F10 keys"' "back from F9"

# Esc asks; saving and leaving gives the terminal back.
T send-keys -t t Escape
expect 3 'pane_has "Save and leave"' "no question on leaving"
T send-keys -t t Enter
expect 5 'pane_has "^status=0"' "did not leave"
expect_restored
grep -q "^field surname page 1 at 4 0 width 6 kind text$" "$WORK/card.form" || fail "the field: $(grep field "$WORK/card.form")"
grep -q "^Né:$" "$WORK/card.form" || fail "the label"
grep -q "^┌──┐$" "$WORK/card.form" || fail "the frame"
grep -q "^x" "$WORK/card.form" && fail "the undone letter was saved"
grep -q "^╬$" "$WORK/card.form" || fail "the picked character"
# The label and the frame drawn after it in the bright attribute the palette gave.
grep -q "^key \* = 0F$" "$WORK/card.form" && sed -n '/^map$/,/^end$/p' "$WORK/card.form" | sed -n 2,6p | tr '\n' '/' |
    grep -qx '\*\*\*//\*\*\*\*/\*  \*/\*\*\*\*/' || fail "the painted cells: $(sed -n '/^key/,/^end/p' "$WORK/card.form")"
echo "screendesign in tmux: passed"
