#!/bin/bash
# What the terminal host costs: windemo in a real terminal (tmux, 80 x 25), the
# processor time it used over its run, and the bytes it wrote to the terminal for each
# step of the demonstration (background, each window opened and closed, the end).
#   bench/terminal_cost.sh PATH/TO/windemo [TERM]
# Needs tmux, /usr/bin/time and strace.
set -e
windemo=$(realpath "$1")
term=${2:-tmux-256color}
for tool in tmux /usr/bin/time strace; do
    command -v $tool >/dev/null || { echo "needs $tool"; exit 77; }
done
work=$(mktemp -d)
socket="tesk-bench-$$"
T() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    local path
    path=$(T display -p '#{socket_path}' 2>/dev/null)
    T kill-server 2>/dev/null
    [ -n "$path" ] && rm -f "$path"
    rm -rf "$work"
}
trap cleanup EXIT

T new-session -d -x 80 -y 25 -s b "env -i PATH=\"$PATH\" LANG=C.UTF-8 TERM=$term sh"
# inpane COMMAND: runs it in the pane and waits for its end.
inpane() {
    rm -f "$work/done.txt"
    T send-keys -t b "cd $work && $1; echo done > done.txt" Enter
    for _ in $(seq 600); do [ -f "$work/done.txt" ] && return; sleep 0.1; done
    echo "windemo did not finish"
    exit 1
}
inpane "/usr/bin/time -o time.txt -f '%e %U %S' $windemo"
inpane "strace -o trace.txt -tt -e trace=write $windemo"

read -r wall user sys < "$work/time.txt"
echo "terminal $term: wall ${wall} s, user ${user} s, sys ${sys} s"
awk -v wall="$wall" -v user="$user" -v sys="$sys" 'BEGIN { printf "processor time: %.2f %% of the wall time\n", 100 * (user + sys) / wall }'

# Writes to the terminal (the first file opened, fd 3) in bursts split by quiet spells.
awk '
/ write\(3,/ {
    split($1, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]
    n = $NF + 0
    if (last != "" && s - last > 0.5) { printf "  %-22s %6d bytes in %d writes\n", names[++k], bytes, writes; bytes = writes = 0 }
    last = s; bytes += n; writes++
}
END { printf "  %-22s %6d bytes in %d writes\n", names[++k], bytes, writes }
BEGIN { split("start+background|window 1 opened|window 2 opened|window 3 opened|window 3 closed|window 2 closed|window 1 closed|cleared+end", names, "|") }
' "$work/trace.txt"
