#!/bin/sh
# Both builds of every program give the same transcript for every script, byte for byte.
set -eu
a=$(cd "$1" && pwd) b=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
ta=$(mktemp) tb=$(mktemp)
trap 'rm -f "$ta" "$tb"' EXIT
n=0
for script in "$here"/*/*/script; do
    case=$(dirname "$script")
    program=$(basename "$(dirname "$case")")
    for build in "$a" "$b"; do [ -x "$build/demos/$program-script" ] || continue 2; done
    for build in "$a" "$b"; do
        work=$build/demos
        [ -f "$case/empty-dir" ] && work=$(mktemp -d)
        out=$ta
        [ "$build" = "$b" ] && out=$tb
        (cd "$work" && "$build/demos/$program-script" "$script" "$out")
    done
    if ! cmp -s "$ta" "$tb"; then
        echo "the builds differ on $program/$(basename "$case")"
        diff -u "$ta" "$tb" | head -40
        exit 1
    fi
    n=$((n + 1))
done
echo "both builds agree on $n scripts"
