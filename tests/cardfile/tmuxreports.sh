#!/bin/bash
# cardfile's reports on the screen in a real terminal: F7 on the search form lists the
# form's reports, the one chosen is shown page by page (PgDn, PgUp, End, Home, the
# arrows), and P prints it through the PC's printer to the file TESK_PRINTER names,
# which then holds the same pages as the report written by --report, a form feed after
# each (in the PC's code page, 437 here: a letter it lacks is printed as its stand-in, as the
# screen shows it). Without the setting the printer is not selected, and the clerk is told.
#   tmuxreports.sh CARDFILE SOURCE-DIR
CARDFILE=$(realpath "$1")
SRC=$(realpath "$2")
. "$SRC/tests/host/tmux/lib.sh"

cp "$SRC"/demos/cardfile/contacts.form "$SRC"/demos/cardfile/contacts?.design "$SRC"/demos/cardfile/dues.txt \
    "$SRC"/demos/cardfile/contacts.csv "$WORK/"
"$CARDFILE" --import "$WORK/contacts.csv" "$WORK/contacts.form" >/dev/null || fail "import"
"$CARDFILE" --report states --to "$WORK/states.txt" "$WORK/contacts.form" >/dev/null || fail "the text report"
pages=$(($(tr -cd '\f' <"$WORK/states.txt" | wc -c) + 1))

start 80 25
run "TESK_PRINTER='$WORK/paper.txt' '$CARDFILE' contacts.form"
expect 5 'pane_has "Enter search"' "no search form"
T send-keys -t t F7
expect 5 'pane_has "states: Contacts by state"' "F7 shows no menu of the reports"
pane_has "mailing: labels" || fail "the labels are not in the menu"
T send-keys -t t Enter
expect 5 "pane_has 'Contacts by state: page 1 of $pages'" "the report is not shown"
expect 3 'pane_has "^State: CA"' "the first page's first group"
T send-keys -t t PgDn
expect 3 "pane_has 'page 2 of $pages'" "PgDn shows no second page"
T send-keys -t t End
expect 3 "pane_has 'page $pages of $pages'" "End shows no last page"
for _ in $(seq 50); do T send-keys -t t Down; done
expect 3 "pane_has 'Page $pages of $pages'" "scrolled down, the last page's foot"
T send-keys -t t Home
expect 3 "pane_has 'page 1 of $pages'" "Home shows the first page again"
T send-keys -t t p
expect 10 "pane_has 'Printed: $pages pages.'" "printing is not confirmed"
T send-keys -t t Space
expect 5 "! pane_has 'Printed:'" "the message stays"
T send-keys -t t Escape
expect 5 'pane_has "Back to the search"' "Esc does not lead back to the menu"
T send-keys -t t Escape
expect 5 '! pane_has "Back to the search"' "Esc does not lead back to the search form"
T send-keys -t t Escape
expect 5 'pane_has "^status=0"' "cardfile did not leave"
python3 - "$WORK/paper.txt" "$WORK/states.txt" <<'PY' || fail "the printout differs from the report"
import sys
printed = open(sys.argv[1], encoding="utf-8").read()
report = open(sys.argv[2], encoding="utf-8").read()
def pc(ch):
    try:
        ch.encode("cp437")
        return ch
    except UnicodeEncodeError:
        return "\u00bf"
report = "".join(pc(c) for c in report)
assert printed.endswith("\f"), printed[-20:]
got = [p.rstrip("\n") for p in printed.split("\f")[:-1]]
assert got == report.rstrip("\n").split("\f"), (len(got), got[0][:200])
PY

# No printer: not selected, and said.
run "'$CARDFILE' contacts.form"
expect 5 'pane_has "Enter search"' "no search form the second time"
T send-keys -t t F7
expect 5 'pane_has "states: Contacts by state"' "no menu the second time"
T send-keys -t t Enter
expect 5 "pane_has 'page 1 of $pages'" "no report the second time"
T send-keys -t t P
expect 5 'pane_has "No printer is selected"' "printing with no printer is not refused"
T send-keys -t t Space
expect 5 "! pane_has 'No printer'" "the message stays"
T send-keys -t t Escape
expect 5 'pane_has "Back to the search"' "not back at the menu"
T send-keys -t t Escape
expect 5 '! pane_has "Back to the search"' "not back at the search form"
T send-keys -t t Escape
expect 5 'pane_has "^status=0"' "cardfile did not leave the second time"
echo "cardfile's reports in tmux: passed"
