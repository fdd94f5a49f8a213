#!/bin/sh
# screenimage png as other programs see its files: pngcheck and a reader of our own
# (pngread.py, zlib alone) read them back; a missing font stops it with status 2.
# usage: readback.sh SCREENIMAGE IMAGE WINDEMO-SCRIPT   (IMAGE: tests/design/sample.design compiled)
set -eu
tool=$1 image=$2 runner=$3
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "readback: $*" >&2; exit 1; }

command -v pngcheck >/dev/null || { echo "pngcheck is missing"; exit 77; }

# Row 0 is reverse video (shown on colour as entry 2 of the start-up palette, 0x79:
# light grey behind); row 3, column 13 is underlined (on colour, entry 4: red on black).
"$tool" png "$image" "$dir/colour.png"
"$tool" png "$image" "$dir/green.png" --mono
"$tool" png "$image" "$dir/amber.png" --mono=amber
for f in colour green amber; do
    pngcheck -q "$dir/$f.png" || fail "pngcheck refuses $f.png"
done
# The underscore's line (scan line 13): lit to the eighth dot, the ninth blank on
# colour; the monochrome display underlines the last scan line, the ninth dot too.
got=$(python3 "$here/pngread.py" "$dir/colour.png" 0,0 117,61 124,61 125,61)
[ "$got" = "720 400 AAAAAA AA0000 AA0000 000000" ] || fail "colour: $got"
at="0,0 125,63 117,63"
got=$(python3 "$here/pngread.py" "$dir/green.png" $at)
[ "$got" = "720 400 00B428 00B428 00B428" ] || fail "green: $got"
got=$(python3 "$here/pngread.py" "$dir/amber.png" $at)
[ "$got" = "720 400 C88200 C88200 C88200" ] || fail "amber: $got"

# Without its font: which package has it, status 2, nothing written.
set +e
TESK_FONT=$dir/none.psf.gz "$tool" png "$image" "$dir/nofont.png" 2>"$dir/err"
status=$?
set -e
[ "$status" = 2 ] || fail "status $status without the font"
grep -q "console-data" "$dir/err" || fail "no package named: $(cat "$dir/err")"
[ ! -e "$dir/nofont.png" ] || fail "a picture without a font"
# A script that draws pictures stops before the program runs.
printf 'at 1\npng %s\n' "$dir/nofont.png" >"$dir/script"
set +e
TESK_FONT=$dir/none.psf.gz "$runner" "$dir/script" "$dir/transcript" 2>"$dir/err"
status=$?
set -e
[ "$status" = 2 ] || fail "script runner: status $status without the font"
grep -q "console-data" "$dir/err" || fail "script runner: no package named: $(cat "$dir/err")"
[ ! -e "$dir/nofont.png" ] || fail "script runner: a picture without a font"

# Bad uses.
set +e
"$tool" png "$image" 2>/dev/null; s1=$?
"$tool" png "$dir/colour.png" "$dir/x.png" 2>"$dir/err"; s2=$?
set -e
[ "$s1" = 2 ] || fail "status $s1 for a missing output"
[ "$s2" = 1 ] && grep -q "not a screen image" "$dir/err" || fail "status $s2 for a PNG as image: $(cat "$dir/err")"
echo "read back: colour, green, amber; the missing font reported"
