#!/bin/sh
# A script test whose screen differs from its golden says where: golden.sh fails,
# names the picture, and the picture marks the changed cell in both screens, over no glyph.
# usage: goldenpicture.sh WINDEMO-SCRIPT SCREENDIFF
set -eu
runner=$1 screendiff=$2
here=$(cd "$(dirname "$0")" && pwd)
golden=$here/../scripts/golden.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "goldenpicture: $*" >&2; exit 1; }

# The colour case, its golden changed in the second screen: row 3, column 8 reads "X".
mkdir -p "$dir/cases/windemo/colour"
cp "$here/../scripts/windemo/colour/script" "$dir/cases/windemo/colour/"
awk '/^dump /{n++; row=-1} n==2 && row>=0 {row++} /^mode /{row=0}
     n==2 && row==4 {$0 = substr($0, 1, 8) "X" substr($0, 10)} {print}' \
    "$here/../scripts/windemo/colour/expected" >"$dir/cases/windemo/colour/expected"
cmp -s "$dir/cases/windemo/colour/expected" "$here/../scripts/windemo/colour/expected" && fail "the golden did not change"

set +e
TESK_SCREENDIFF=$screendiff TESK_GOLDEN_OUT=$dir/out "$golden" "$runner" "$dir/cases/windemo/colour" >"$dir/log" 2>&1
status=$?
set -e
[ "$status" = 1 ] || fail "golden.sh gave $status for a changed golden"
picture=$dir/out/windemo/colour/screens.png
grep -q "screen 2 (dump at 3.000000) differs in 1 cell: $picture" "$dir/log" || fail "not named: $(tail -3 "$dir/log")"
[ -f "$dir/out/windemo/colour/actual" ] || fail "the actual transcript is not kept"

# Side by side: 8 + 720 + 16 + 720 + 8 wide, a caption above, the changed cells alone
# under the actual screen. The changed cell (column 8, row 3) is marked above its column
# and beside its row in both screens; its neighbours are not.
top=$((16 + 16))
above() { echo "$(($1 + 8 * 9 + 4)),$((top - 3))"; }
beside() { echo "$(($1 - 3)),$((top + 3 * 16 + 8))"; }
read -r w h left right leftnext row rowright rownext <<EOF2
$(python3 "$here/pngread.py" "$picture" "$(above 8)" "$(above $((8 + 720 + 16)))" "$(above $((8 + 9)))" \
    "$(beside 8)" "$(beside $((8 + 720 + 16)))" "$(($(beside 8 | cut -d, -f1))),$((top + 4 * 16 + 8))")
EOF2
[ "$w $h" = "1472 872" ] || fail "picture of $w x $h"
[ "$left $right $row $rowright" = "FF00FF FF00FF FF00FF FF00FF" ] ||
    fail "changed cell not marked: $left $right $row $rowright"
[ "$leftnext" != FF00FF ] && [ "$rownext" != FF00FF ] || fail "an unchanged column or row marked"
pngcheck -q "$picture" >/dev/null 2>&1 || { command -v pngcheck >/dev/null && fail "pngcheck refuses the picture"; }

# The same golden unchanged passes and leaves nothing.
TESK_SCREENDIFF=$screendiff TESK_GOLDEN_OUT=$dir/out2 "$golden" "$runner" "$here/../scripts/windemo/colour" >/dev/null
[ ! -e "$dir/out2" ] || fail "a passing test left files"
echo "a changed golden names its picture"
