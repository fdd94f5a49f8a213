#!/bin/bash
# Without a terminal, or with a bad setting, the program refuses to start: one line on
# standard error, nothing on standard output, status 2.
fail() { echo "FAIL: $*"; exit 1; }
command -v setsid >/dev/null || { echo "SKIP: setsid is not installed"; exit 77; }
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# refuses WHAT PATTERN COMMAND...: status 2, one line on stderr matching PATTERN.
refuses() {
    local what=$1 pattern=$2
    shift 2
    "$@" </dev/null >"$out" 2>"$err"
    local status=$?
    [ $status = 2 ] || fail "$what: status $status"
    [ ! -s "$out" ] || fail "$what: standard output: $(cat "$out")"
    [ "$(wc -l <"$err")" = 1 ] || fail "$what: standard error is not one line: $(cat "$err")"
    grep -q -- "$pattern" "$err" || fail "$what: $(cat "$err")"
}

refuses "no terminal" "^windemo: no terminal: cannot open /dev/tty$" setsid -w "$WINDEMO"
refuses "bad rows" "TESK_ROWS" env TESK_ROWS=bad setsid -w "$WINDEMO"
refuses "bad adapter" "TESK_ADAPTER" env TESK_ADAPTER=hercules setsid -w "$WINDEMO"
refuses "bad sound" "TESK_SOUND must be auto, speaker, bell or off" env TESK_SOUND=loud setsid -w "$WINDEMO"
refuses "bad code page" "TESK_CODEPAGE must be 437, 850, 852, 857, 860, 863, 865, 866 or 737, not \"852x\"" env TESK_CODEPAGE=852x setsid -w "$WINDEMO"
refuses "rows on a CGA" "TESK_ROWS=43" env TESK_ADAPTER=cga TESK_ROWS=43 setsid -w "$WINDEMO"
for count in 0 -1 3x 99999999999999999999999; do
    refuses "allocation count $count" "TESK_FAIL_ALLOCATION" env TESK_FAIL_ALLOCATION=$count setsid -w "$WINDEMO"
done
echo "PASS: no terminal, bad settings"
