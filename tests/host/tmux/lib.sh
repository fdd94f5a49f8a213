# Helpers for the terminal tests: a tmux server of our own with one pane running a
# plain sh (its line echo is the terminal's own, so it shows whether the terminal was
# given back), and polling of that pane with a deadline instead of long sleeps.
# Sourced by the tests; WINDEMO, FORMDEMO and KEYECHO name the programs under test.

export LC_ALL=C.UTF-8   # ${line:col:n} counts characters, the box glyphs included

if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed, the terminal tests need it"
    exit 77
fi

SOCKET="tesk-$$-$(basename "$0" .sh)"
T() { tmux -L "$SOCKET" -f /dev/null "$@"; }
# The server leaves its socket behind; it goes with the rest.
cleanup() {
    local path
    path=$(T display -p '#{socket_path}' 2>/dev/null)
    T kill-server 2>/dev/null
    [ -n "$path" ] && rm -f "$path"
    rm -rf "$WORK"
}
WORK=$(mktemp -d)
trap cleanup EXIT

# start WIDTH HEIGHT [TERM]: a detached session whose pane runs sh.
start() {
    local term=${3:-tmux-256color}
    T new-session -d -x "$1" -y "$2" -s t "env -i PATH=\"$PATH\" HOME=\"$WORK\" LANG=C.UTF-8 TERM=$term PS1='$ ' sh" || fail "tmux did not start"
    T set -g escape-time 0
    waitfor 5 'pane_has "^\$ "'
}

# has_altscreen TERM: the terminal type has an alternate screen (linux has none).
has_altscreen() { tput -T "$1" smcup >/dev/null 2>&1; }

pane() { T capture-pane -p -t t; }
pane_has() { pane | grep -q -- "$1"; }
row() { pane | sed -n "$(($1 + 1))p"; }
# text ROW COL LEN: the characters at a place on the pane.
text() {
    local line
    line=$(row "$1")
    printf '%s' "${line:$2:$3}"
}
# at_is ROW COL TEXT: the pane shows TEXT there.
at_is() { [ "$(text "$1" "$2" "${#3}")" = "$3" ]; }
flag() { T display -p -t t "#{$1}"; }
type_line() { T send-keys -t t -l "$1"; T send-keys -t t Enter; }

fail() {
    echo "FAIL: $*"
    echo "---- pane ----"
    pane
    echo "--------------"
    exit 1
}

# waitfor SECONDS 'COMMAND': polls until the command succeeds.
waitfor() {
    local deadline=$(($(date +%s%N) / 1000000 + $1 * 1000))
    while ! eval "$2"; do
        [ $(($(date +%s%N) / 1000000)) -lt $deadline ] || return 1
        sleep 0.05
    done
}

expect() { waitfor "$1" "$2" || fail "${3:-$2}"; }

# expect_text ROW COL TEXT: the pane comes to show TEXT there. Waited for, as the
# terminal may show a screen half drawn: its bytes come in more than one read.
expect_text() {
    local r=$1 c=$2 want=$3
    waitfor 3 '[ "$(text "$r" "$c" "${#want}")" = "$want" ]' ||
        fail "row $1 column $2: wanted '$3', found '$(text "$1" "$2" "${#3}")'"
}

# The terminal as the shell had it: normal screen, cursor shown, and the shell's own
# line echo (a terminal left raw would show neither the typed line nor run it).
expect_restored() {
    expect 5 '[ "$(flag alternate_on)" = 0 ]' "the alternate screen was not left"
    [ "$(flag cursor_flag)" = 1 ] || fail "the cursor is hidden"
    type_line 'echo restored-$((6 * 7)); stty -g > stty.after'
    expect 5 'pane_has "^restored-42$"' "the shell does not run a typed line"
    pane_has 'echo restored-\$((6 \* 7))' || fail "the typed line was not echoed"
    if [ -f "$WORK/stty.before" ]; then
        expect 5 '[ -s "$WORK/stty.after" ]'
        cmp -s "$WORK/stty.before" "$WORK/stty.after" || fail "the terminal modes differ: $(cat "$WORK/stty.before") vs $(cat "$WORK/stty.after")"
    fi
}

# run COMMAND: runs it in the pane after noting the terminal modes, then the status.
# The pane is cleared first, and the command typed only once this run's own marker shows
# that it was: until then an earlier run's status= line is still there to be matched.
RUNS=0
run() {
    RUNS=$((RUNS + 1))
    type_line "cd \"$WORK\"; stty -g > stty.before; clear; echo run-$RUNS-ready"
    waitfor 5 "pane_has '^run-$RUNS-ready\$'" || fail "the shell did not clear the pane for run $RUNS"
    type_line "clear; $1; echo status=\$?"
}

# rendition ROW COL LEN: each cell's look from capture-pane -e, one letter a cell:
# r reversed, R reversed and bold, b bold, . neither.
rendition() {
    T capture-pane -e -p -t t | python3 -c '
import re, sys
row, col, n = map(int, sys.argv[1:4])
line = sys.stdin.read().split("\n")[row]
bold = rev = False
cells = []
i = 0
while i < len(line):
    if line[i] == "\x1b":
        m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
        if m:
            ps = [int(p or 0) for p in m.group(1).split(";")]
            k = 0
            while k < len(ps):
                p = ps[k]
                if p == 0: bold = rev = False
                elif p == 1: bold = True
                elif p == 22: bold = False
                elif p == 7: rev = True
                elif p == 27: rev = False
                elif p in (38, 48) and k + 1 < len(ps): k += 2 if ps[k + 1] == 5 else 4
                k += 1
            i += m.end()
            continue
        m = re.match(r"\x1b[()][0B]", line[i:])
        i += m.end() if m else 1
        continue
    if line[i] not in "\x0e\x0f":
        cells.append("R" if rev and bold else "r" if rev else "b" if bold else ".")
    i += 1
print("".join(cells[col:col + n]))
' "$1" "$2" "$3"
}
# reversed ROW COL LEN / plain ROW COL LEN: every cell there is (is not) reversed.
reversed() { [[ "$(rendition "$@")" =~ ^[rR]+$ ]]; }
unreversed() { [[ "$(rendition "$@")" =~ ^[.b]+$ ]]; }

# formdemo from its record menu to its end, the short way: Stop searching, the message,
# Exit program, and the shell's status line. BAR is the message box's side as the
# terminal draws it (a line-drawing x outside UTF-8).
stop_searching_and_exit() {
    local bar=${1:-║}
    T send-keys -t t Down Down Down Enter
    expect 3 "at_is 10 24 \"$bar  What, just like that?!  $bar\"" "no message after Stop searching"
    T send-keys -t t Space
    expect 3 'at_is 1 26 "Continue demonstration"' "no closing menu after Stop searching"
    T send-keys -t t Down Enter
    expect 5 'pane_has "^status="' "formdemo did not end"
}
