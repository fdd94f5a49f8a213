#!/bin/bash
# formdemo in a real terminal: the record menu over the first page, one edit, the
# end-of-form menu, the save, the closing menu and the end; the balance line left on the
# shell's screen and the terminal given back. Then the same end with standard output in
# a file, and the fatal end of a missing screen image.
#   formdemo.sh TERM LOOK
# LOOK is how the frame of the page shows in capture-pane -e: blue256 (the PC's blue
# from the 256 colours) or blue8 (ANSI blue).
. "$(dirname "$0")/lib.sh"

term=$1 look=$2
start 80 25 "$term"
demos=$(dirname "$FORMDEMO")
# Started where its screen images are, as the user starts it.
formdemo="(cd '$demos' && exec '$FORMDEMO')"

# Each menu shows its items in its frame at the place it is drawn: row, column, items.
expect_menu() {
    local row=$1 col=$2 item
    shift 2
    for item in "$@"; do
        row=$((row + 1))
        expect_text $row $col "║ $item"
    done
}
# A terminal without an alternate screen (linux) draws over the shell's own.
on_program_screen() {
    if has_altscreen "$term"; then [ "$(flag alternate_on)" = 1 ] || fail "not on the alternate screen"; fi
}

run "$formdemo"
expect 5 'at_is 1 32 "Edit this record"' "no record menu on the first page"
on_program_screen
expect_text 0 0 "╔═════════════════════════════╔════════════════════╗"
expect_menu 0 30 "Edit this record   ║" "Skip this record   ║" "Delete this record ║" "Stop searching     ║"
expect_text 5 30 "╚════════════════════╝"
expect_text 3 0 "║ Surname        Varne        ║"
expect_text 12 0 "║ Telephone 1    (555) 410-"
expect_text 15 0 "║ Today's date   $(env -u TZ date +%m/%d/%y)"
[ "$(flag cursor_flag)" = 0 ] || fail "the cursor shows over the menu"
colours=$(T capture-pane -e -p -t t | sed -n 5p)
case $look in
blue256) look="48;5;19m" ;;
blue8) look="[44m" ;;
esac
case "$colours" in *"$look"*) ;; *) fail "row 4 lacks $(printf %q "$look"): $(printf %q "$colours")" ;; esac

# Edit this record: the cursor in the surname; typed letters replace the old ones.
T send-keys -t t Enter
expect 3 'at_is 0 30 "═" && [ "$(flag cursor_flag)" = 1 ]' "the record menu did not close"
[ "$(flag cursor_x),$(flag cursor_y)" = "17,3" ] || fail "the cursor is at $(flag cursor_x),$(flag cursor_y), not in the surname"
T send-keys -t t -l "Quill"
expect 3 'at_is 3 17 "Quill        "' "the typing did not reach the surname"

# The editing and moving keys as this terminal type sends them: key, then the surname
# and the cursor after it.
table=(
    Home  "Quill " 17,3
    DC    "uill  " 17,3
    IC    " uill " 17,3
    -l:Q  "Quill " 18,3
    End   "Quill " 22,3
    Enter "Quill " 17,4
    BTab  "Quill " 17,3
)
for ((i = 0; i < ${#table[@]}; i += 3)); do
    key=${table[i]} want=${table[i + 1]} at=${table[i + 2]}
    case $key in -l:*) T send-keys -t t -l "${key#-l:}" ;; *) T send-keys -t t "$key" ;; esac
    expect 3 'at_is 3 17 "$want" && [ "$(flag cursor_x),$(flag cursor_y)" = "$at" ]' \
        "after $key: wanted '$want' with the cursor at $at"
done
# The second page shows the new surname in the full name; back to the first.
T send-keys -t t PgDn
expect 3 'at_is 1 66 "Page 2 of 2" && at_is 4 0 "║ Full name      Alden R. Quill "' "PgDn did not show page 2 with the new name"
T send-keys -t t PgUp
expect 3 'at_is 1 66 "Page 1 of 2" && [ "$(flag cursor_x),$(flag cursor_y)" = "17,3" ]' "PgUp did not go back to page 1"
# The help box: its glyphs as the PC draws them.
T send-keys -t t F10
expect 3 'at_is 8 3 "    F10 displays this box    "' "F10 did not show the help box"
expect_text 9 3 "        Home ↑ PgUp          "
expect_text 10 3 "           ← · →             "
expect_text 0 1 "╡ Verdane v. 3.0 ╞═"
T send-keys -t t Space
expect 3 'at_is 10 0 "║ Postal code    57321 " && [ "$(flag cursor_x),$(flag cursor_y)" = "17,3" ]' "the help box did not close"

# The end-of-form menu, then Save this record.
T send-keys -t t Escape
expect 3 'at_is 1 33 "Continue editing"' "Esc did not bring up the end-of-form menu"
expect_menu 0 31 "Continue editing ║" "Save this record ║" "Quit             ║"
T send-keys -t t Down Enter
expect 3 'at_is 10 20 "║  Pretending to save this form!  ║"' "no save message"
expect_text 8 20 "╔═════════════════════════════════╗"
expect_text 3 0 "║ Surname        Quill"
T send-keys -t t Space

# The closing menu; Exit program.
expect 3 'at_is 1 26 "Continue demonstration"' "no closing menu"
expect_menu 0 24 "Continue demonstration ║" "Exit program           ║"
T send-keys -t t Down Enter
expect 5 'pane_has "^status="' "formdemo did not end"
pane_has "^status=0$" || fail "exit status: $(pane | grep status=)"
[ "$(pane | grep -B2 '^status=0$' | tr '\n' '|')" = '*** Balance: $10.00Dr||status=0|' ] ||
    fail "the balance line and its blank line are not just before the status"
expect_restored

# Standard output in a file: exactly the balance line and its blank line, nothing of it
# on the terminal. Stop searching is the short way to the closing menu.
run "$formdemo > out.txt"
expect 5 'at_is 1 32 "Edit this record"' "formdemo did not start with its output in a file"
stop_searching_and_exit
pane_has "^status=0$" || fail "exit status: $(pane | grep status=)"
[ "$(od -c "$WORK/out.txt")" = "$(printf '*** Balance: $10.00Dr\n\n' | od -c)" ] ||
    fail "the file holds: $(od -c "$WORK/out.txt")"
! pane_has "Balance" || fail "redirected output reached the terminal"
expect_restored

# No screen image where it is started: damage control's message and key prompt on the
# program's screen; a key ends it with 255 and the message stays on the shell's screen.
mkdir "$WORK/empty"
run "(cd empty && exec '$FORMDEMO')"
expect 5 'pane_has "^\*\*\* press any key"' "no key prompt without DRV1.S"
on_program_screen
pane_has "^\*\*\* error: can't find screen file: DRV1.S$" || fail "no message on the program's screen"
T send-keys -t t Space
expect 5 'pane_has "status=[0-9]*$"' "formdemo did not end at the key"
pane_has "^status=255$" || fail "exit status: $(pane | grep status=)"
# The key prompt has no line end of its own: the shell goes on below it.
[ "$(pane | grep -B4 '^status=255$' | tr '\n' '|')" = "*** error: can't find screen file: DRV1.S|||*** press any key|status=255|" ] ||
    fail "the message is not on the shell's screen just before the status"
expect_restored
echo "PASS: formdemo on $term: menus, an edit, the save, the end, redirected output, a missing screen image"
