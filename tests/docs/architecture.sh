#!/bin/sh
# ARCHITECTURE.md stays the map of the tree: every layer's folder and every host's source
# file is named in it.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
map=$top/ARCHITECTURE.md
missing=""
for dir in "$top"/src/tesk/*/ "$top"/src/tesk/host/*/; do
    name=src/tesk/${dir#"$top"/src/tesk/}
    grep -qF "$name" "$map" || missing="$missing $name"
done
for file in "$top"/src/tesk/host/*/*.cpp; do
    name=$(basename "$file")
    grep -qF "\`$name\`" "$map" || missing="$missing $name"
done
[ -z "$missing" ] || { echo "ARCHITECTURE.md does not name:$missing"; exit 1; }
echo "ARCHITECTURE.md names every layer and every host file"
