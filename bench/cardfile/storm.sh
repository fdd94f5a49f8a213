#!/bin/bash
# The key storm's soak: tests/fuzz/cardfile_storm.py for a while on each engine, under
# the sanitizers (the asan preset's build, or BUILD=DIR), with its figures: runs, events
# and events a second. A failure stops it and names its run and seed.
#   bench/cardfile/storm.sh [SECONDS-EACH] [SEED]
set -eu
SECONDS_EACH=${1:-300}
SEED=${2:-$(date +%s)}
BUILD=${BUILD:-build/asan}
[ -x "$BUILD/apps/cardfile/cardfile-script" ] || cmake --build "$BUILD" --target cardfile-script
CF=$BUILD/apps/cardfile/cardfile-script
echo "seed $SEED, $SECONDS_EACH s on each engine, $CF"
python3 tests/fuzz/cardfile_storm.py "$CF" . --seconds "$SECONDS_EACH" --seed "$SEED" --events 200
tests/pg/withpg.sh python3 tests/fuzz/cardfile_storm.py "$CF" . --seconds "$SECONDS_EACH" --seed "$SEED" --events 200 \
    --engine postgresql
