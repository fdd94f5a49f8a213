#!/bin/bash
# formdemo heard through the sound system, SDL's disk driver recording what the host
# plays: the menu tune as the record menu opens, the device closed after a second of
# quiet, the click and the error tune of a refused key. Then, where no sound system
# opens, the bell once per refusal; never with the setting off or speaker.
. "$(dirname "$0")/lib.sh"

start 80 25 xterm-256color
demos=$(dirname "$FORMDEMO")
rec="$WORK/out.raw"
bytes="$WORK/bytes"
T pipe-pane -t t -o "cat >> '$bytes'"

# heard TUNE...: the recording comes to be those tunes and silence after them.
heard() {
    tunes="$*"
    waitfor 5 '"$SOUNDCHECK" --raw "$rec" $tunes >"$WORK/check" 2>&1'
}
# The device is closed: the disk driver has let go of its recording.
still() {
    local pid
    pid=$(pgrep -P "$(flag pane_pid)" | head -1)
    [ -n "$pid" ] && ! find "/proc/$pid/fd" -lname "$rec" 2>/dev/null | grep -q .
}
bells() { tr -cd '\a' <"$bytes" | wc -c; }
# formdemo SETTINGS: started with the settings; then Edit this record and the cursor
# taken to the postal code.
formdemo() {
    rm -f "$rec"
    : >"$bytes"
    run "(cd '$demos' && $1 exec '$FORMDEMO')"
    expect 5 'at_is 1 32 "Edit this record"' "no record menu"
}
topostalcode() {
    T send-keys -t t Enter
    expect 3 '[ "$(flag cursor_y)" = 3 ]' "the record menu did not close"
    T send-keys -t t Down Down Down Down Down Down Down
    expect 3 '[ "$(flag cursor_y),$(flag cursor_x)" = 10,17 ]' "the cursor is not in the postal code"
}
quit() {
    T send-keys -t t C-c
    expect 5 'pane_has "^status=130"' "formdemo did not end on Ctrl-C"
}

# playback: the menu tune, the device closing, the click and error tune of a refused key.
# The notes are timed by the real clock: on a machine so loaded that a sleep wakes
# milliseconds late a run may miss, so it is given three tries; a fault misses all three.
playback() {
    formdemo "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$rec'"
    heard menu || { why="the menu tune: $(cat "$WORK/check")"; quit; return 1; }
    # The sound system's own log would be drawn over the screen and move the cursor.
    ! grep -qaE "disk i/o|Writing to \[" "$bytes" ||
        fail "the sound system wrote on the terminal: $(grep -aoE "[[:alpha:]: ]*(disk i/o|Writing to \[)[^\r]*" "$bytes")"
    expect 4 still "the device stayed open after the menu tune"
    length=$(($(stat -c %s "$rec") / 96))
    [ "$length" -lt 2500 ] || fail "the device stayed open ${length} ms for an 80 ms tune"
    topostalcode
    expect 4 still "the device stayed open after the clicks"
    # The device opens again: the driver starts a new recording.
    T send-keys -t t -l x
    heard click+error || { why="the refused key: $(cat "$WORK/check")"; quit; return 1; }
    quit
    [ "$(bells)" = 0 ] || fail "the bell rang with the sound system playing"
}
tries=0
until playback; do
    tries=$((tries + 1))
    [ $tries -lt 3 ] || fail "not heard in three tries; the last: $why"
    echo "try $tries missed: $why"
done

# refusals SETTINGS BELLS [RECORDED]: two refused keys ring the bell that many times.
refusals() {
    formdemo "$1"
    topostalcode
    T send-keys -t t -l x
    sleep 0.5
    T send-keys -t t -l y
    sleep 0.5
    quit
    # The pane's bytes reach the file a moment after the program has ended.
    local want=$2
    waitfor 3 '[ "$(bells)" = "$want" ]' || fail "$1: the bell rang $(bells) times, not $2"
    if [ -n "${3:-}" ]; then
        [ -e "$rec" ] || fail "$1: nothing recorded"
    else
        [ ! -e "$rec" ] || fail "$1: the sound system was opened"
    fi
}
refusals "TESK_SOUND=bell SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$rec'" 2
refusals "SDL_AUDIODRIVER=none" 2
refusals "TESK_SOUND=auto SDL_AUDIODRIVER=none" 2
refusals "TESK_SOUND=speaker SDL_AUDIODRIVER=none" 0
refusals "TESK_SOUND=off SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$rec'" 0
refusals "TESK_SOUND=speaker SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$rec'" 0 recorded
# Over SSH the sound system is the far machine's: auto is the bell, speaker still plays.
remote="SSH_CONNECTION='10.0.0.2 50000 10.0.0.1 22'"
refusals "$remote SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$rec'" 2
refusals "$remote TESK_SOUND=speaker SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$rec'" 0 recorded

# A device that blocks as it opens (the disk driver writing a FIFO nobody reads) holds
# nothing: the menu tune asks for it, yet a key is taken at once, and SIGTERM ends the
# program with the terminal given back.
mkfifo "$WORK/stall"
run "(cd '$demos' && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='$WORK/stall' exec '$FORMDEMO')"
expect 5 'at_is 1 32 "Edit this record"' "no record menu"
T send-keys -t t Enter
expect 3 '[ "$(flag cursor_y)" = 3 ]' "a key waited for the sound device"
pid=$(pgrep -P "$(flag pane_pid)" | head -1)
[ -n "$pid" ] && kill -TERM "$pid"
expect 3 'pane_has "^status=143"' "SIGTERM waited for the sound device"
expect_restored
echo "PASS: sound through the disk driver, the bell without it"
