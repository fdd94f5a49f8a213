#!/bin/bash
# The script runner as a command: what it refuses, where its transcript cannot go, long
# waits and long runs. usage: runner.sh RUNNER (formdemo-script, run from its directory
# so that the program finds its screen images).
set -u
runner=$(realpath "$1")
cd "$(dirname "$runner")" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME SCRIPT-TEXT [ARGS...]: runs the runner on the script; status in $status,
# standard error in $work/err, standard output in $work/out.
run() {
    local name=$1 text=$2
    shift 2
    printf '%s' "$text" >"$work/$name"
    timeout 60 "$runner" "$work/$name" "$@" >"$work/out" 2>"$work/err"
    status=$?
}
# expect_refused NAME SCRIPT-TEXT MESSAGE: status 2 and the message on standard error.
expect_refused() {
    run "$1" "$2"
    [ "$status" = 2 ] || fail "$1: status $status, not 2"
    grep -qF -- "$3" "$work/err" || fail "$1: no '$3' in: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "$1: a transcript was written for a refused script"
}

# Bad values, each refused before the program runs.
expect_refused nan $'at 1\nwait nan\n' "script line 2: wait wants a time in seconds"
expect_refused timeout $'timeout abc\n' "script line 1: timeout wants a time in seconds"
expect_refused negative $'\ntimeout -1\n' "script line 2: timeout runs from 0 to"
expect_refused huge $'wait 9e12\n' "script line 1: wait runs from 0 to"
expect_refused date $'start 2020-13-45 99:99:99\n' "script line 1: start wants a date and time"

# A directory is not a script.
mkdir "$work/dir"
"$runner" "$work/dir" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 2 ] || fail "a directory as the script: status $status"
grep -qF "cannot read $work/dir: a directory" "$work/err" || fail "a directory: $(cat "$work/err")"

# Control bytes in a bad line come out escaped: this line would set the title.
run title $'key Enter\n\033]0;owned\007\n'
[ "$status" = 2 ] || fail "a command of control bytes: status $status"
LC_ALL=C grep -q $'[\001-\010\016-\037\177]' "$work/err" && fail "raw control bytes in: $(od -c "$work/err")"
grep -qF 'script line 2: unknown command \x1B]0;owned\x07' "$work/err" || fail "not escaped: $(cat "$work/err")"
ln -s "$work/title" "$work/$(printf 'name\033[2J')"
"$runner" "$work/$(printf 'name\033[2J')" >/dev/null 2>"$work/err"
LC_ALL=C grep -q $'\033' "$work/err" && fail "the script's name came out raw: $(od -c "$work/err")"

# A transcript that cannot be written is a failure, said on standard error.
quit=$'at 1\nkey Up Enter\nat 6\nkey Down Enter\n'
printf '%s' "$quit" >"$work/quit"
"$runner" "$work/quit" >/dev/full 2>"$work/err"
status=$?
[ "$status" = 2 ] || fail "standard output on /dev/full: status $status"
grep -qF "cannot write standard output: No space left on device" "$work/err" || fail "/dev/full: $(cat "$work/err")"
"$runner" "$work/quit" /dev/full 2>"$work/err"
status=$?
[ "$status" = 2 ] || fail "transcript on /dev/full: status $status"
grep -qF "cannot write /dev/full: No space left on device" "$work/err" || fail "/dev/full file: $(cat "$work/err")"
# The run's sound: a WAV file, or, where it cannot go, a failure said on standard error and
# in the transcript.
run audio "audio $work/run.wav"$'\n'"$quit"
[ "$status" = 0 ] && [ "$(head -c 4 "$work/run.wav")" = RIFF ] || fail "audio: status $status, $(cat "$work/err")"
run noaudio "audio $work/none/run.wav"$'\n'"$quit"
[ "$status" = 2 ] || fail "audio into no directory: status $status"
grep -qF "cannot write $work/none/run.wav" "$work/err" || fail "audio into no directory: $(cat "$work/err")"
grep -qF "audio: cannot write" "$work/out" || fail "audio into no directory: the transcript does not say so"
# A reader that is gone, SIGPIPE ignored: more than a pipe holds, so a write must fail.
{
    echo "at 1"
    for i in $(seq 1 100); do echo dump; done
    printf '%s' "$quit"
} >"$work/dumps"
{ (trap '' PIPE; "$runner" "$work/dumps" 2>"$work/err"; echo $? >"$work/status")  } | true
[ "$(cat "$work/status")" = 2 ] || fail "a closed pipe: status $(cat "$work/status")"
grep -qF "cannot write standard output: Broken pipe" "$work/err" || fail "closed pipe: $(cat "$work/err")"
# ...and a good run still says nothing and ends 0.
"$runner" "$work/quit" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] && [ ! -s "$work/err" ] || fail "a good run: status $status, $(cat "$work/err")"
tail -n 1 "$work/out" | grep -q '^07' || fail "a good run ends with its last dump"

# The code page from the environment, unless the script names its own; a page we do not
# have is refused before the program runs. Code page 437's dumps do not name it.
TESK_CODEPAGE=1252 "$runner" "$work/quit" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 2 ] && [ ! -s "$work/out" ] || fail "TESK_CODEPAGE=1252: status $status"
grep -qF 'TESK_CODEPAGE must be 437, 850, 852, 857, 860, 863, 865, 866 or 737, not "1252"' "$work/err" ||
    fail "TESK_CODEPAGE=1252: $(cat "$work/err")"
TESK_CODEPAGE=866 "$runner" "$work/quit" >"$work/out" 2>"$work/err"
[ "$(grep -c '^mode 3, 25x80, .*, code page 866$' "$work/out")" = "$(grep -c '^dump ' "$work/out")" ] ||
    fail "TESK_CODEPAGE=866: the dumps do not all name it: $(grep '^mode' "$work/out" | sort -u)"
printf 'codepage 852\n%s' "$quit" >"$work/named"
TESK_CODEPAGE=866 "$runner" "$work/named" >"$work/out" 2>"$work/err"
grep -q ', code page 852$' "$work/out" && ! grep -q 'code page 866' "$work/out" ||
    fail "the script's own page does not win: $(grep '^mode' "$work/out" | sort -u)"
"$runner" "$work/quit" | grep -q 'code page' && fail "a code page 437 dump names its page"

# Some thirty years of waiting for a key takes no time: the blanker blanks, then the
# clock jumps to the key that wakes it.
run long $'at 1\nwait 900000000\nkey x\nat 900000010\nkey Up Enter\nwait 5\nkey Down Enter\n'
[ "$status" = 0 ] || fail "a long wait: status $status (124: it ticked)"
grep -q '^exit 0 90000001[0-9]\.' "$work/out" || fail "a long wait: $(grep '^exit\|^stopped' "$work/out")"

# The transcript goes out as it is made: twenty thousand dumps (some 120 MB of
# transcript) take no more memory than two hundred. The sanitizer's quarantine is
# kept small, as it would otherwise hold every freed dump.
dumps() {
    echo "at 1"
    for i in $(seq 1 "$1"); do echo dump; done
    printf '%s' "$quit"
}
dumps 200 >"$work/few"
dumps 20000 >"$work/many"
peak() {
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1" python3 -c '
import resource, subprocess, sys
r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024 if r.returncode == 0 else -1)
' "$runner" "$1"
}
few=$(peak "$work/few")
many=$(peak "$work/many")
[ "$few" -ge 0 ] && [ "$many" -ge 0 ] || fail "the long runs failed"
[ $((many - few)) -lt 40 ] || fail "20000 dumps took $many MB at their peak, 200 took $few MB"
echo "peak memory: $few MB for 200 dumps, $many MB for 20000"

# TESK_SOUND=off keeps the key clicks and tunes out of the transcript, the screens as they
# were; an unknown value is refused as the terminal host refuses it.
typed=$'at 1\ntype abc\nkey Enter\ndump\nkey Esc Down Down Enter\n'
printf '%s' "$typed" >"$work/typed"
env -u TESK_SOUND "$runner" "$work/typed" "$work/loud" || fail "the typed run failed"
TESK_SOUND=off "$runner" "$work/typed" "$work/quiet" || fail "the typed run with TESK_SOUND=off failed"
grep -q '^note ' "$work/loud" || fail "no notes in the run with the sound on"
grep -q '^note ' "$work/quiet" && fail "notes in the run with TESK_SOUND=off"
diff <(grep -v '^note ' "$work/loud") "$work/quiet" >/dev/null || fail "TESK_SOUND=off changed more than the notes"
TESK_SOUND=loud "$runner" "$work/typed" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 2 ] || fail "TESK_SOUND=loud: status $status"
grep -qF 'TESK_SOUND must be auto, speaker, bell or off, not "loud"' "$work/err" || fail "TESK_SOUND=loud: $(cat "$work/err")"

[ "$failures" = 0 ] && echo "script runner: all cases passed"
[ "$failures" = 0 ]
