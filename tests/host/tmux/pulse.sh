#!/bin/bash
# formdemo heard through a real sound server: a PulseAudio server of the test's own with
# a null sink, recorded from its monitor with parecord, hears the menu tune within 1 %
# of its notes; once the device has closed after its second of quiet, the program has
# no thread but its own (the sound system shut down with it). The server runs as an
# unprivileged user when the test runs as root, as it refuses root.
#   pulse.sh                through our own client of the server's native protocol (no sound
#                           library loaded), the server letting anyone in
#   pulse.sh pulseaudio     through SDL2's driver of that name
#   pulse.sh cookie         through our client, the server letting in only its own user or the
#                           holder of its cookie (which the program is given)
#   pulse.sh faults         the server stopped mid-tune, then killed mid-tune: the program carries
#                           on without sound and ends on Ctrl-C at once
#   pulse.sh pipewire       through our client, to PipeWire's own PulseAudio server (with its
#                           session manager, on a D-Bus session of the test's own)
. "$(dirname "$0")/lib.sh"
mode=${1:-}
sdldriver=
[ "$mode" = pulseaudio ] && sdldriver=$mode
anonymous=1
[ "$mode" = cookie ] && anonymous=0
here=$(cd "$(dirname "$0")" && pwd)
tools="pulseaudio parecord"
[ "$mode" = pipewire ] && tools="pipewire wireplumber pipewire-pulse pactl parecord dbus-daemon"
for tool in $tools; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/deps.sh test installs it)"; exit 77; }
done

asuser=()
[ "$(id -u)" = 0 ] && [ "$mode" != pipewire ] && asuser=(setpriv --reuid=65534 --regid=65534 --clear-groups)
chmod 755 "$WORK"
run_dir=$WORK/pulse
mkdir "$run_dir"
[ ${#asuser[@]} != 0 ] && chown 65534:65534 "$run_dir"
chmod 700 "$run_dir"
servers=()
stopall() {
    [ -n "${recorder:-}" ] && kill "$recorder" 2>/dev/null
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
    cleanup
}
trap stopall EXIT
if [ "$mode" = pipewire ]; then
    # PipeWire, its session manager (which links a stream to the default sink) and its
    # PulseAudio server, each of the test's own; a null sink made the default through it.
    socket=$run_dir/pulse/native
    bus=$(dbus-daemon --session --fork --address="unix:path=$WORK/bus" --print-pid)
    servers+=("$bus")
    pwenv=(env -i PATH="$PATH" HOME="$run_dir" XDG_RUNTIME_DIR="$run_dir" DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/bus")
    "${pwenv[@]}" pipewire </dev/null >"$WORK/pipewire.log" 2>&1 &
    servers+=($!)
    waitfor 10 '[ -S "$run_dir/pipewire-0" ]' || fail "PipeWire did not start: $(tail -3 "$WORK/pipewire.log")"
    "${pwenv[@]}" wireplumber </dev/null >"$WORK/wireplumber.log" 2>&1 &
    servers+=($!)
    "${pwenv[@]}" pipewire-pulse </dev/null >"$WORK/pipewire-pulse.log" 2>&1 &
    server=$!
    servers+=("$server")
    waitfor 10 '[ -S "$socket" ]' || fail "PipeWire's PulseAudio server did not start: $(tail -3 "$WORK/pipewire-pulse.log")"
    "${pwenv[@]}" pactl load-module module-null-sink sink_name=tesk rate=48000 channels=1 >/dev/null ||
        fail "no null sink"
    waitfor 10 '"${pwenv[@]}" pactl set-default-sink tesk 2>/dev/null' || fail "the null sink is not the default"
    # Its recordings otherwise come in pieces of seconds, the last lost when the recorder ends.
    recordlatency=20
else
    socket=$run_dir/socket
    cat >"$WORK/server.pa" <<PA
load-module module-null-sink sink_name=tesk rate=48000 channels=1
load-module module-native-protocol-unix auth-anonymous=$anonymous socket=$socket
set-default-sink tesk
PA
    chmod 644 "$WORK/server.pa"
    "${asuser[@]}" env -i PATH="$PATH" HOME="$run_dir" XDG_RUNTIME_DIR="$run_dir" pulseaudio -n -F "$WORK/server.pa" \
        --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=file:"$run_dir/log" </dev/null >/dev/null 2>&1 &
    server=$!
    servers+=("$server")
    waitfor 10 '[ -S "$socket" ]' || fail "the sound server did not start: $(tail -3 "$run_dir/log" 2>/dev/null)"
fi

start 80 25 xterm-256color
demos=$(dirname "$FORMDEMO")
cookie=
if [ "$mode" = cookie ]; then
    # The server's own cookie, made at its start, handed to the program.
    waitfor 5 '[ -s "$run_dir/.config/pulse/cookie" ]' || fail "the server made no cookie"
    cp "$run_dir/.config/pulse/cookie" "$WORK/cookie"
    cookie="PULSE_COOKIE='$WORK/cookie'"
fi
# listen: the menu tune recorded from the sink's monitor while formdemo opens its record
# menu; the device closed and the program down to its one thread afterwards.
listen() {
    rec=$run_dir/menu.raw
    rm -f "$rec"
    "${asuser[@]}" env -i HOME="$run_dir" XDG_RUNTIME_DIR="$run_dir" PULSE_SERVER="unix:$socket" \
        parecord --raw --format=s16le --rate=48000 --channels=1 -d tesk.monitor ${recordlatency:+--latency-msec=$recordlatency} "$rec" </dev/null >/dev/null 2>&1 &
    recorder=$!
    sleep 0.3
    # 60 ms of the server's buffer: room for a loaded machine's late wakeups.
    run "(cd '$demos' && PULSE_SERVER='unix:$socket' PULSE_LATENCY_MSEC=60 $cookie ${sdldriver:+SDL_AUDIODRIVER=$sdldriver} TESK_SOUND=speaker LSAN_OPTIONS=suppressions='$here/pulse.supp' exec '$FORMDEMO')"
    expect 5 'at_is 1 32 "Edit this record"' "no record menu"
    pid=$(pgrep -P "$(flag pane_pid)" | head -1)
    [ -n "$sdldriver" ] && waitfor 5 'grep -q libSDL2 "/proc/$pid/maps"'
    # Quiet a second after the tune: the device closed, the sound system's threads gone.
    waitfor 5 '[ "$(ls "/proc/$pid/task" 2>/dev/null | wc -l)" = 1 ]'
    threads=$(ls "/proc/$pid/task" 2>/dev/null | wc -l)
    # The way the tune went: our own client, no sound library loaded; or SDL2's.
    loaded=$(grep -o "libSDL2[^ ]*\|libpulse[^ ]*\|libasound[^ ]*" "/proc/$pid/maps" | sort -u | tr '\n' ' ')
    if [ -z "$sdldriver" ]; then
        [ -z "$loaded" ] || fail "a sound library was loaded where the native protocol plays: $loaded"
    else
        case $loaded in *libSDL2*) ;; *) fail "SDL2 was not loaded for SDL_AUDIODRIVER=$sdldriver" ;; esac
    fi
    T send-keys -t t C-c
    expect 5 'pane_has "^status=130"' "formdemo did not end on Ctrl-C"
    kill "$recorder"
    wait "$recorder" 2>/dev/null
    recorder=""
    [ "$threads" = 1 ] || fail "$threads threads a second after the tune: the sound system was not shut down"
    # The monitor records from the sink's first sound: silence before it to find its start.
    (head -c 9600 /dev/zero; cat "$rec") >"$WORK/heard.raw"
    "$SOUNDCHECK" --raw "$WORK/heard.raw" menu >"$WORK/check" 2>&1
}
# faults SIGNAL: formdemo's menu tune started, the server sent SIGNAL once the program is
# connected to it; the program still ends on Ctrl-C at once, with no crash.
faults() {
    run "(cd '$demos' && PULSE_SERVER='unix:$socket' PULSE_LATENCY_MSEC=60 TESK_SOUND=speaker LSAN_OPTIONS=suppressions='$here/pulse.supp' exec '$FORMDEMO')"
    expect 5 'at_is 1 32 "Edit this record"' "no record menu"
    pid=$(pgrep -P "$(flag pane_pid)" | head -1)
    waitfor 5 'ls -l "/proc/$pid/fd" 2>/dev/null | grep -q socket:' || fail "formdemo did not connect to the server"
    kill "-$1" "$server"
    # Past the tune and into the wait for the server, then the program asked to end.
    sleep 0.5
    at_is 1 32 "Edit this record" || fail "the record menu went with the server ($1)"
    T send-keys -t t C-c
    expect 2 'pane_has "^status=130"' "formdemo did not end at once on Ctrl-C with the server sent $1: $(pane | tail -3)"
    grep -q "libpulse\|libasound" "/proc/$pid/maps" 2>/dev/null && fail "a sound library was loaded"
    return 0
}
if [ "$mode" = faults ]; then
    faults STOP
    kill -CONT "$server"
    faults KILL
    echo "PASS: formdemo carries on when its sound server stalls or dies mid-tune"
    exit 0
fi
# The server's clock is the machine's: on a loaded machine a buffer may come late, so a
# run is given three tries; a fault misses all three.
tries=0
until listen; do
    tries=$((tries + 1))
    [ $tries -lt 3 ] || fail "not heard in three tries; the last: $(cat "$WORK/check")"
    echo "try $tries missed: $(cat "$WORK/check")"
done
echo "PASS: the menu tune through a sound server, the sound system shut down after it"
