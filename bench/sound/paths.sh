#!/bin/bash
# Peak memory once a tune has played, by the way the sound reaches the server: a PulseAudio
# server of this script's own (a null sink, as tests/host/tmux/pulse.sh starts it), the
# probe's process through each way (median of 5), then formdemo on a pseudo-terminal to its
# record menu, whose tune plays at once, through our own client of the server's protocol,
# through SDL2, and with sound off; dialog's --menu beside it, the peer.
#   paths.sh BUILD-DIR   (build/gcc)
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
probe=$build/bench/soundprobe
demos=$build/demos
work=$(mktemp -d)
chmod 755 "$work"
run_dir=$work/pulse
mkdir "$run_dir"
asuser=()
if [ "$(id -u)" = 0 ]; then
    chown 65534:65534 "$run_dir"
    asuser=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$run_dir"
socket=$run_dir/socket
cat >"$work/server.pa" <<PA
load-module module-null-sink sink_name=tesk rate=48000 channels=1
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
set-default-sink tesk
PA
chmod 644 "$work/server.pa"
"${asuser[@]}" env -i PATH="$PATH" HOME="$run_dir" XDG_RUNTIME_DIR="$run_dir" pulseaudio -n -F "$work/server.pa" \
    --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=file:"$run_dir/log" </dev/null >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || { echo "the sound server did not start"; exit 1; }
chmod 755 "$run_dir"
# 60 ms of the server's buffer, as the test asks (SDL2's own request of 5 ms stalls here).
export PULSE_SERVER=unix:$socket PULSE_LATENCY_MSEC=60

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "| way to the sound server | played | peak | more than the probe alone |"
echo "|---|---|---|---|"
for way in none native pulse-simple alsa sdl pipewire; do
    : >"$work/runs"
    for _ in 1 2 3 4 5; do
        env -i PATH="$PATH" HOME="$work" PULSE_SERVER="$PULSE_SERVER" PULSE_LATENCY_MSEC=60 SDL_AUDIODRIVER=pulseaudio \
            "$probe" $way 2>/dev/null >>"$work/runs"
    done
    played=$(awk '{ print $2 }' "$work/runs" | sort | uniq | tr '\n' ' ')
    peak=$(awk '{ print $4 }' "$work/runs" | median)
    before=$(awk '{ print $3 }' "$work/runs" | median)
    printf '| %s | %s | %.1f MB | %.1f MB |\n' "$way" "$played" "$(echo "$peak / 1024" | bc -l)" \
        "$(echo "($peak - $before) / 1024" | bc -l)"
done
# formdemo to its record menu, the menu tune played; dialog's menu beside it.
PYTHONPATH="$here/../pty" python3 - "$demos" <<'PY'
import os, statistics, sys, time
from ptyharness import Child
demos = sys.argv[1]
MENU = ["Edit this record", "Next matching record", "Previous matching record", "Stop searching"]

def peak(argv, ready, env, cwd=None, n=5, settle=1.5):
    peaks = []
    for _ in range(n):
        c = Child(argv, "xterm-256color", cwd=cwd, env=env)
        try:
            c.waittext(ready)
            c.settle(quiet=settle)  # the tune played, the device closed after it
            with open(f"/proc/{c.pid}/status") as f:
                peaks += [int(l.split()[1]) for l in f if l.startswith("VmHWM:")]
        finally:
            c.kill()
    return statistics.median(peaks) / 1024

server = {"PULSE_SERVER": os.environ["PULSE_SERVER"], "PULSE_LATENCY_MSEC": "60"}
argv = [os.path.join(demos, "formdemo")]
rows = [("formdemo, the tune through our client of the server's protocol", peak(argv, "Edit this record", server, demos)),
        ("formdemo, the tune through SDL2 (SDL_AUDIODRIVER=pulseaudio)",
         peak(argv, "Edit this record", {**server, "SDL_AUDIODRIVER": "pulseaudio"}, demos)),
        ("formdemo, TESK_SOUND=off", peak(argv, "Edit this record", {**server, "TESK_SOUND": "off"}, demos))]
menu = ["dialog", "--menu", "Record", "12", "40", "4"]
for i, item in enumerate(MENU):
    menu += [str(i + 1), item]
dialog = peak(menu, "Stop searching", {})
print()
print("| | peak memory | against dialog's |")
print("|---|---|---|")
for name, mb in rows:
    print(f"| {name} | {mb:.1f} MB | {mb / dialog:.2f} x |")
print(f"| dialog --menu | {dialog:.1f} MB | 1 x |")
PY
