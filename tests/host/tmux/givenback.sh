#!/bin/bash
# Nothing a program writes is lost and the terminal comes back usable: a terminal found
# raw gets a line mode back; output to a pipe shows once the terminal is given back;
# all of a long console output reaches the scrollback (or the loss is told); a write of
# standard output that fails ends with a failure, and so does an exception out of it.
. "$(dirname "$0")/lib.sh"

# A session with room for the scrollback of 2000 lines and more.
T start-server \; set -g history-limit 10000 \; new-session -d -x 80 -y 25 -s t \
    "env -i PATH=\"$PATH\" HOME=\"$WORK\" LANG=C.UTF-8 TERM=tmux-256color PS1='$ ' sh" || fail "tmux did not start"
T set -g escape-time 0
waitfor 5 'pane_has "^\$ "'
demos=$(dirname "$FORMDEMO")
up_keyecho='[ "$(text 1 2 8)" = "Key echo" ]'
# formdemo the short way to its end: Stop searching, the message, Exit program.
formdemo_to_end() {
    expect 5 'at_is 1 32 "Edit this record"' "formdemo did not start"
    stop_searching_and_exit
}
status_is() { pane_has "^status=$1$" || fail "$2: status $(pane | grep status= | tail -1), wanted $1"; }

# Started on a terminal left raw (as by another program on it): a line mode back.
run "stty raw -echo; \"$KEYECHO\"; stty -a > stty.raw; stty sane"
expect 5 "$up_keyecho" "keyecho did not start on a raw terminal"
T send-keys -t t x
expect 5 '[ -s "$WORK/stty.raw" ]' "keyecho did not end"
for mode in icanon echo isig icrnl opost; do
    grep -qw -- "-$mode" "$WORK/stty.raw" && fail "raw at start: given back with -$mode: $(cat "$WORK/stty.raw")"
done
rm -f "$WORK/stty.before"  # the mode found was raw: not the one to compare with
rm -f "$WORK/stty.after" && expect_restored

# Output to a pipe: held until the terminal is given back, so the reader's copy stays
# on the shell's screen, and in the log.
run "(cd '$demos' && exec '$FORMDEMO') | tee '$WORK/log'"
formdemo_to_end
status_is 0 "formdemo into a pipe"
pane_has '^\*\*\* Balance: \$10.00Dr$' || fail "the balance line piped through tee is not on the screen"
grep -q '^\*\*\* Balance: \$10.00Dr$' "$WORK/log" || fail "the log lacks the balance line: $(od -c "$WORK/log")"
rm -f "$WORK/stty.after" && expect_restored

# 2000 lines of console output (140 KB): every one of them in the scrollback.
T send-keys -t t -l "clear" && T send-keys -t t Enter && T clear-history -t t
run "\"$KEYECHO\""
expect 5 "$up_keyecho" "keyecho did not start"
T send-keys -t t C-p x
expect 5 'pane_has "^status="' "keyecho did not end after its lines"
status_is 0 "keyecho after 2000 lines"
history=$(T capture-pane -p -t t -S -10000)
for n in 0001 0002 1000 1999 2000; do
    grep -q "^line $n of 2000 \.*$" <<<"$history" || fail "line $n of 2000 is not in the scrollback"
done
[ "$(grep -c '^line [0-9]* of 2000 \.*$' <<<"$history")" = 2000 ] || fail "not all 2000 lines are in the scrollback"
rm -f "$WORK/stty.after" && expect_restored

# Nowhere to spill the output: the newest is shown and the loss is told.
T clear-history -t t
run "TMPDIR=/nonexistent \"$KEYECHO\""
expect 5 "$up_keyecho" "keyecho did not start without a temporary directory"
T send-keys -t t C-p x
expect 5 'pane_has "^status="' "keyecho did not end"
history=$(T capture-pane -p -t t -S -10000)
grep -q "^line 2000 of 2000 \.*$" <<<"$history" || fail "the last line is not in the scrollback"
grep -q "^output: the oldest [0-9]* bytes could not be kept$" <<<"$history" || fail "the loss is not told"
rm -f "$WORK/stty.after" && expect_restored

# Standard output that cannot take the bytes: said on standard error, status 74, or
# the program's own failure status.
run "\"$KEYECHO\" >/dev/full"
expect 5 "$up_keyecho" "keyecho did not start with its output on /dev/full"
T send-keys -t t C-p x
expect 5 'pane_has "^status="' "keyecho did not end"
status_is 74 "output on /dev/full"
pane_has "^keyecho: cannot write standard output: No space left on device$" || fail "no message for /dev/full"
rm -f "$WORK/stty.after" && expect_restored
run "\"$KEYECHO\" >/dev/full"
expect 5 "$up_keyecho" "keyecho did not start"
T send-keys -t t q
expect 5 'pane_has "^status="' "keyecho did not end on q"
status_is 1 "the program's own failure with output on /dev/full"
rm -f "$WORK/stty.after" && expect_restored
run "(cd '$demos' && exec '$FORMDEMO') >/dev/full"
formdemo_to_end
status_is 74 "formdemo with its output on /dev/full"
pane_has "^formdemo: cannot write standard output: No space left on device$" || fail "no message from formdemo"
rm -f "$WORK/stty.after" && expect_restored

# An exception out of the program: the terminal back, then its message, and a failure.
run "\"$KEYECHO\""
expect 5 "$up_keyecho" "keyecho did not start"
T send-keys -t t t
expect 5 'pane_has "^status="' "keyecho did not end on its exception"
status_is 70 "an exception out of the program"
pane_has "^keyecho: the key file is gone$" || fail "no message for the exception"
rm -f "$WORK/stty.after" && expect_restored

# A pipe whose reader is gone, SIGPIPE ignored: the held output fails at the end.
run "{ sh -c 'trap \"\" PIPE; \"\$0\"; echo \$? > st' \"$KEYECHO\"; } | true; echo ended"
expect 5 "$up_keyecho" "keyecho did not start into a closed pipe"
T send-keys -t t C-p x
expect 5 '[ -s "$WORK/st" ]' "keyecho did not end"
[ "$(cat "$WORK/st")" = 74 ] || fail "a closed pipe: status $(cat "$WORK/st"), wanted 74"
pane_has "^keyecho: cannot write standard output: Broken pipe$" || fail "no message for the closed pipe"
rm -f "$WORK/stty.after" && expect_restored
echo "PASS: a raw terminal, a pipe, 2000 lines, no room to spill, /dev/full, an exception and a closed pipe"
