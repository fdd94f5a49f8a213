#!/bin/sh
# The README's pictures in docs/ are what the golden scripts draw today.
# usage: docs.sh DEMOS-DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
docs=$here/../../docs
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$docs/pictures.sh" "$1" "$dir" >/dev/null
stale=""
for f in "$dir"/*; do
    name=$(basename "$f")
    case $name in
    *.png) python3 "$here/pngread.py" --same "$f" "$docs/$name" || stale="$stale $name" ;;
    *) cmp -s "$f" "$docs/$name" || stale="$stale $name" ;;
    esac
done
if [ -n "$stale" ]; then
    echo "docs/ is out of date:$stale; redraw with: cmake --build --preset gcc --target pictures" >&2
    exit 1
fi
echo "docs/ pictures are current: $(ls "$dir" | tr '\n' ' ')"
