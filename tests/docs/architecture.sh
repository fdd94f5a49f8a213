#!/bin/sh
# ARCHITECTURE.md stays the map of the tree: every layer's folder and every host's source
# file is named in it. The README's list of the layers stays true too: it names every
# folder of src/tesk/, and every folder it names is there.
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
# The README's list: from "The layers," to the blank line after its items.
layers=$(awk '/^The layers, each calling/ { on = 1 } on && /^- / { seen = 1 } on && seen && /^$/ { exit } on { print }' "$top/README.md")
[ -n "$layers" ] || { echo "README.md has no list of the layers (\"The layers, each calling ...\")"; exit 1; }
for dir in "$top"/src/tesk/*/; do
    name=src/tesk/${dir#"$top"/src/tesk/}
    printf '%s\n' "$layers" | grep -qF "\`$name\`" || missing="$missing $name"
done
[ -z "$missing" ] || { echo "README.md's list of the layers does not name:$missing"; exit 1; }
for name in $(printf '%s\n' "$layers" | grep -oE '`src/tesk/[^`]*`' | tr -d '`'); do
    [ -e "$top/$name" ] || missing="$missing $name"
done
[ -z "$missing" ] || { echo "README.md's list of the layers names what is not there:$missing"; exit 1; }
echo "ARCHITECTURE.md names every layer and every host file; the README's layers are the tree's"
