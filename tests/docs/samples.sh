#!/bin/bash
# The samples' recipes of docs/cardfile.md and the README run as written on a copy of the
# samples (the screens left out), with cardfile on the PATH: every database lands under
# build/run, none beside the tree's own samples, and the contacts show in code page 437.
# usage: samples.sh CARDFILE SOURCE-DIR
set -u
CARDFILE=$1
SRC=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
mkdir -p "$WORK/bin"
ln -s "$CARDFILE" "$WORK/bin/cardfile"
# The shell lines of a file's blocks after a heading, up to the next heading; the
# commands that open a screen are left out, as nobody is there to type.
recipe() {  # FILE HEADING
    awk -v h="$2" 'index($0, h) == 1 { on = 1; next } on && /^## / { exit }
        on && /^```/ { inside = !inside; next } on && inside' "$1" |
        sed 's/  *#.*$//' | grep -vE '(^|/)cardfile +[^ -]|^TESK_CODEPAGE=|^\./run |^$'
}
for doc in "docs/cardfile.md:## The sample" "README.md:## cardfile: a data-entry program from a form file"; do
    file=${doc%%:*} heading=${doc#*:}
    top=$WORK/tree
    rm -rf "$top"
    mkdir -p "$top/demos" "$top/build/run/apps/cardfile"
    cp -r "$SRC/demos/cardfile" "$top/demos/"
    ln -s "$CARDFILE" "$top/build/run/apps/cardfile/cardfile"
    recipe "$SRC/$file" "$heading" >"$WORK/recipe.sh"
    [ -s "$WORK/recipe.sh" ] || fail "$file: no recipe found"
    (cd "$top" && PATH=$WORK/bin:$PATH bash -e "$WORK/recipe.sh") >"$WORK/out" 2>&1 ||
        fail "$file's recipe: $(cat "$WORK/out")"
    grep -q '300 records added to contacts.db' "$WORK/out" || fail "$file: the contacts: $(cat "$WORK/out")"
    if [ "$file" = docs/cardfile.md ]; then
        grep -q '5 records added to companies.db' "$WORK/out" && grep -q '13 records added to europe.db' "$WORK/out" ||
            fail "$file: the other samples: $(cat "$WORK/out")"
    fi
    leftover=$(find "$top/demos" -name '*.db*')
    [ -z "$leftover" ] || fail "$file: a database in the tree: $leftover"
    cmp -s "$top/demos/cardfile/contacts.csv" "$SRC/demos/cardfile/contacts.csv" || fail "$file: the tree's sample changed"
done
# The contacts in code page 437's letters alone: a form naming that page takes them all.
sed 's/^title .*/&\ncodepage 437/' "$SRC/demos/cardfile/contacts.form" >"$WORK/c437.form"
cp "$SRC"/demos/cardfile/contacts?.design "$WORK/"
"$CARDFILE" --db "$WORK/c437.db" --import "$SRC/demos/cardfile/contacts.csv" "$WORK/c437.form" >/dev/null 2>"$WORK/err" ||
    fail "the contacts in code page 437: $(head -3 "$WORK/err")"
exit $((failures > 0))
