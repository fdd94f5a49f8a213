#!/bin/sh
# Runs one scripted case and compares its transcript with the golden one.
# usage: golden.sh RUNNER CASE-DIR [WORK-DIR]
# With TESK_UPDATE_GOLDEN=1 the golden transcript is rewritten instead.
# With TESK_SCREENDIFF (the screendiff tool) and TESK_GOLDEN_OUT (a directory), a
# failure leaves the actual transcript and, when a screen differs, a picture of the
# two screens in TESK_GOLDEN_OUT/PROGRAM/CASE/.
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
diff -u "$case/expected" "$out" && exit 0
if [ -n "${TESK_SCREENDIFF:-}" ] && [ -n "${TESK_GOLDEN_OUT:-}" ]; then
    keep=$TESK_GOLDEN_OUT/$(basename "$(dirname "$case")")/$(basename "$case")
    mkdir -p "$keep"
    cp "$out" "$keep/actual"
    rm -f "$keep/screens.png"
    echo "actual transcript: $keep/actual"
    # Every line counts here, the notes and the times too, as the diff above compares.
    "$TESK_SCREENDIFF" --sound --timing "$case/expected" "$out" "$keep/screens.png" || true
fi
exit 1
