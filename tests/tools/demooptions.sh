#!/bin/sh
# windemo and formdemo answer --help and --version without a terminal, and refuse
# anything else with status 2.
# usage: demooptions.sh WINDEMO FORMDEMO VERSION
set -u
version=$3
failures=0
for program in "$1" "$2"; do
    name=$(basename "$program")
    out=$(setsid "$program" --help </dev/null 2>&1) && case $out in "usage: $name"*) ;; *) false ;; esac ||
        { echo "FAIL: $name --help: $out"; failures=$((failures + 1)); }
    out=$(setsid "$program" --version </dev/null 2>&1)
    [ "$out" = "$name $version" ] || { echo "FAIL: $name --version: $out"; failures=$((failures + 1)); }
    setsid "$program" --bogus </dev/null >/dev/null 2>&1
    [ $? = 2 ] || { echo "FAIL: $name --bogus is not refused with status 2"; failures=$((failures + 1)); }
done
[ "$failures" = 0 ] || exit 1
echo "windemo and formdemo: --help and --version without a terminal"
