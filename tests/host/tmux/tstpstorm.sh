#!/bin/bash
# An outside SIGTSTP never leaves the program reading in line mode. formdemo leads its
# own session here (the pane's command, as with tmux new-session or xterm -e), where a
# stop signal cannot stop it; a storm of SIGTSTP and SIGCONT arrives while "@" is typed
# into the postal code (each refused with a tune). Nothing the program draws holds an
# "@", so one in what reaches the terminal is the terminal's own echo of the key: there
# must be none, and the form still answers its keys afterwards.
. "$(dirname "$0")/lib.sh"

demos=$(dirname "$FORMDEMO")
T new-session -d -x 80 -y 25 -s t \
    "cd '$demos' && exec env -i PATH=\"$PATH\" LANG=C.UTF-8 TERM=tmux-256color '$FORMDEMO'" || fail "tmux did not start"
T set -g remain-on-exit on
T set -g escape-time 0
expect 5 'at_is 1 32 "Edit this record"' "formdemo did not start"
pid=$(flag pane_pid)
T send-keys -t t Enter
expect 3 '[ "$(flag cursor_x),$(flag cursor_y)" = "17,3" ]' "the record menu did not close"
T send-keys -t t Enter Enter Enter Enter Enter Enter Enter
expect 3 '[ "$(flag cursor_x),$(flag cursor_y)" = "17,10" ]' "not in the postal code"

storm=300
T pipe-pane -t t "cat > '$WORK/stream'"
from=$(date +%s)
for ((i = 1; i <= storm; i++)); do
    kill -TSTP "$pid" 2>/dev/null || fail "formdemo went away in the storm, after $i signals"
    kill -CONT "$pid"
    ((i % 10 == 0)) && T send-keys -t t -l "@"
    [ $(($(date +%s) - from)) -lt 60 ] || fail "the storm took over a minute"
done
T pipe-pane -t t
echoes=$(tr -cd '@' <"$WORK/stream" | wc -c)
[ "$echoes" = 0 ] || fail "$echoes typed keys echoed onto the terminal"
# Whatever was typed was refused: the postal code is as it was, and the cursor in it.
expect 10 'at_is 10 0 "║ Postal code    57321 " && [ "$(flag cursor_x),$(flag cursor_y)" = "17,10" ]' \
    "the postal code is not as it was after the storm"
# The form still takes keys: the end-of-form menu, Quit, the next record's menu, Stop
# searching, its message, the closing menu, Exit program.
T send-keys -t t Escape
expect 10 'at_is 1 33 "Continue editing"' "Esc after the storm did not bring up the end-of-form menu"
T send-keys -t t Down Down Enter
expect 5 'at_is 1 32 "Edit this record"' "no record menu after Quit"
T send-keys -t t Down Down Down Enter
expect 5 'at_is 10 24 "║  What, just like that?!  ║"' "no message after Stop searching"
T send-keys -t t Space
expect 5 'at_is 1 26 "Continue demonstration"' "no closing menu"
T send-keys -t t Down Enter
# tmux can mark the pane dead at the terminal's close, before it has reaped the program and
# learnt its status; once the process is gone, tmux has reaped it. A sanitizer build checks
# for leaks at the end, which on a loaded machine takes a while. tmux has been seen to leave
# the zombie unreaped for seconds after the storm, so a SIGCHLD tells it to look again.
gone() { ! kill -0 "$pid" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ]; }
expect 30 'gone' "formdemo did not end"
reaped() {
    [ "$(flag pane_dead)" = 1 ] && [ -n "$(flag pane_dead_status)" ] && return 0
    kill -CHLD "$(T display -p '#{pid}')" 2>/dev/null
    return 1
}
expect 10 reaped "tmux has no status for formdemo"
[ "$(flag pane_dead_status)" = 0 ] || fail "formdemo ended with status $(flag pane_dead_status)"

echo "PASS: $storm stops and continues while typing: no echo, the form still answers"
