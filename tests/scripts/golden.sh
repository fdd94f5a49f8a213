#!/bin/sh
# Runs one scripted case and compares its transcript with the golden one.
# usage: golden.sh RUNNER CASE-DIR [WORK-DIR]
# With TESK_UPDATE_GOLDEN=1 the golden transcript is rewritten instead.
set -eu
runner=$1 case=$2 work=${3:-$(dirname "$1")}
[ -f "$case/empty-dir" ] && work=$(mktemp -d)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
(cd "$work" && "$runner" "$case/script" "$out")
if [ "${TESK_UPDATE_GOLDEN:-}" = 1 ]; then
    cp "$out" "$case/expected"
    exit 0
fi
diff -u "$case/expected" "$out"
