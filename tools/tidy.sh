#!/bin/sh
# Runs clang-tidy (.clang-tidy) over the shipped code with a build's compile commands; fails on
# any finding. usage: tools/tidy.sh BUILD-DIR (a Clang build)
set -eu
cd "$(dirname "$0")/.."
build=$1
files=$(git ls-files 'src/*.cpp' 'demos/*.cpp' 'tools/*.cpp' 'apps/*.cpp')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# shellcheck disable=SC2086 # one word per file
if ! run-clang-tidy -quiet -p "$build" -j "$(nproc)" $files >"$log" 2>&1; then
    sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 'error:|warning:' || cat "$log"
    echo "clang-tidy found faults" >&2
    exit 1
fi
echo "clang-tidy: $(echo "$files" | wc -l) files clean"
