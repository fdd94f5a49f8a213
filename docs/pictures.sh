#!/bin/sh
# Draws the README's pictures from the golden scripts of the test suite: each is the
# screen of one dump of one script, written by a "png" line added after that dump.
# usage: pictures.sh DEMOS-DIR OUT-DIR   (DEMOS-DIR: the build's demos/, with the -script programs)
set -eu
demos=$(cd "$1" && pwd) out=$(mkdir -p "$2" && cd "$2" && pwd)
scripts=$(cd "$(dirname "$0")/../tests/scripts" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# picture PROGRAM CASE DUMP NAME [SETTINGS]: the DUMP-th screen of the case as NAME.
picture() {
    program=$1 case=$2 n=$3 name=$4 settings=${5:-}
    {
        [ -z "$settings" ] || echo "picture $settings"
        awk -v n="$n" -v file="$out/$name" '{print} /^dump/ && ++k == n {print "png " file}' "$scripts/$program/$case/script"
    } >"$tmp/script"
    (cd "$demos" && "./$program-script" "$tmp/script" "$tmp/transcript")
    [ -f "$out/$name" ] || { echo "pictures.sh: $program/$case has no dump $n" >&2; exit 1; }
    echo "$out/$name: $program, $case, dump $n"
}

# animation PROGRAM CASE NAME: the whole run of the case.
animation() {
    { echo "record $out/$3"; cat "$scripts/$1/$2/script"; } >"$tmp/script"
    (cd "$demos" && "./$1-script" "$tmp/script" "$tmp/transcript")
    echo "$out/$3: $1, $2, the whole run"
}

picture windemo colour 4 windemo.png
animation windemo colour windemo.gif
picture formdemo skip 1 formdemo-menu.png
picture formdemo date 1 formdemo-page1.png cursor
picture formdemo balance 1 formdemo-page2.png cursor
