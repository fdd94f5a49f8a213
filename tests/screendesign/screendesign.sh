#!/bin/bash
# screendesign run headless: the command line; drawing, painting, undo and saving a
# design, an image and a two-page cardfile form, each file compared byte for byte;
# formdemo's designs opened and saved unchanged; the unsaved-changes question.
# usage: screendesign.sh SCREENDESIGN-SCRIPT SCREENIMAGE CARDFILE-SCRIPT SOURCE-DIR
set -u
SD=$1
SI=$2
CF=$3
SRC=$4
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# run FILE SCRIPT-TEXT: the designer on FILE under the script; the transcript in t.
run() {
    printf '%s\n' "$2" >script
    "$SD" "$1" script t || fail "run on $1 exited $?"
}
# same FILE EXPECTED-TEXT: the file holds exactly that text, where a line "@N" stands
# for N empty lines.
same() {
    printf '%s\n' "$2" | awk '/^@[0-9]+$/ { n = substr($0, 2) + 0; for (i = 0; i < n; i++) print ""; next } { print }' >expected
    cmp -s "$1" expected || fail "$1 is not as expected:$(diff expected "$1" | head -20)"
}

# ---- the command line
"$SD" >/dev/null 2>err; [ $? = 2 ] && grep -q usage err || fail "no argument: usage on stderr, status 2"
"$SD" --help >out 2>&1 && grep -q usage out || fail "--help"
"$SD" --version | grep -qE '^screendesign [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"
"$SD" --bogus x.design 2>/dev/null; [ $? = 2 ] || fail "an unknown option is refused"
"$SD" --page 3 x.design 2>/dev/null; [ $? = 2 ] || fail "--page 3 is refused"
printf 'text\nfine\nend\nattr 1G\n' >bad.design
"$SD" bad.design script 2>err; [ $? = 1 ] && grep -q "bad.design:4:" err || fail "a bad design: $(cat err)"
mkdir dir.design
"$SD" dir.design script 2>err; [ $? = 1 ] && grep -q "directory" err || fail "a directory: $(cat err)"
printf 'form t\npage 1 "nosuch.design"\n' >bad.form
"$SD" bad.form script 2>err; [ $? = 1 ] && grep -q "bad.form:2:" err || fail "a bad form: $(cat err)"
printf 'text\nx\nend\n' >one.design
"$SD" --page 2 one.design script 2>err; [ $? = 1 ] && grep -q "no page 2" err || fail "page 2 of a design"

# ---- a design drawn: a title painted reverse, a line joined into a double one,
# typing undone and redone, insert and Backspace; then saved in the canonical form.
DRAWING='at 1
type Title
key Home Down
key F3
key Right Right Right Right
key F3
key Down Down
key F3
key PgUp Home F4 Right Right Right Right F5 Right Right Enter
key Down Down Down Down Down Home
type xyz
key C-U C-U C-R
key Home Ins
type A
key End Backspace'
run a.design "$DRAWING
key F2 Esc"
same a.design "text
Title
────╖
    ║
    ║

Ax
@19
end
attr 07
key # = 70
map
#####




##
end"
grep -q "^exit 0" t || fail "a saved design leaves without asking"
"$SI" compile a.design a.S || fail "the saved design compiles"
"$SI" show a.S >shown && cmp -s shown a.design || fail "the saved design is canonical"
# Every change undone, one step at a time, leaves the blank screen: undo is many
# steps deep. Redone all the way, the same screen again.
run u.design "$DRAWING
$(for _ in $(seq 30); do echo 'key C-U'; done)
key F2 Esc"
same u.design "text
@25
end
attr 07"
run r.design "$DRAWING
$(for _ in $(seq 30); do echo 'key C-U'; done)
$(for _ in $(seq 30); do echo 'key C-R'; done)
key F2 Esc"
cmp -s r.design a.design || fail "undone and redone is not the same design"

# ---- the mouse: a click places the cursor, a drag marks the block that F4 and the
# arrows would.
run k.design 'at 1
click 10 5
type Q
key F2 Esc'
[ "$(sed -n 7p k.design)" = "          Q" ] || fail "a click placed the cursor: $(sed -n 7p k.design)"
run m1.design 'at 1
key Right Down F4 Right Right Right Down Down Enter Down Down Down Down Down Enter
key F2 Esc'
run m2.design 'at 1
drag 1 1 4 3
key Enter Down Down Down Down Down Enter
key F2 Esc'
cmp -s m1.design m2.design || fail "a drag marks the block: $(diff m1.design m2.design | head -5)"
grep -q '[^ ]' <(sed -n 2,30p m1.design | grep -v '^end\|^attr\|^text') || fail "the block's action left a mark"

# ---- blocks: a frame, a fill, a copy, a move and an erase
run b.design 'at 1
key F4 Right Right Right Down Down Enter Down Down Down Down Down Enter
key Down Down Down Down Down Down F4 Right Right Enter Down Enter
type #
key Enter
key PgUp Home F4 Right Right Right Down Down Enter Down Down Down Enter Right Right Right Right Right Right Enter
key Down Down Down Down Down Down Down Down Left Left Left F4 Right Right Enter Down Down Down Down Enter
key Up Up Up Up Right Right Right Enter
key Up Up Up Up Right Right F4 Right Down Enter Down Down Enter
key F2 Esc'
same b.design "text
┌──┐  ┌─
│  │  │
└──┘  └──┘
@1
      ###
@20
end
attr 07"

# ---- an image: typed and saved as its 4000 bytes, opened again and changed.
run x.S 'at 1
type Hello
key F2 Esc'
printf 'text\nHello\nend\n' >x.design && "$SI" compile x.design want.S && cmp -s x.S want.S || fail "the image saved"
run x.S 'at 1
key Del F5 Right Enter F4 Right Right Right Enter Enter Enter
key F2 Esc'
printf 'text\nello\nend\nattr 07\nattr 0F rows 0 cols 0-3\n' >x.design && "$SI" compile x.design want.S
cmp -s x.S want.S || fail "the image changed and saved"

# ---- formdemo's designs opened and saved unchanged compile to the same image; the
# saved design saved again is the same bytes.
for d in DRV1 DRV2; do
    cp "$SRC/demos/formdemo/$d.design" "$d.design"
    "$SI" compile "$d.design" "$d.want.S" || fail "$d compiles"
    run "$d.design" 'at 1
key F2 Esc'
    "$SI" compile "$d.design" "$d.S" && cmp -s "$d.S" "$d.want.S" || fail "$d saved unchanged compiles to another image"
    cp "$d.design" "$d.first"
    run "$d.design" 'at 1
key F2 Esc'
    cmp -s "$d.design" "$d.first" || fail "$d saved twice differs"
    grep -q "^exit 0" t || fail "$d: unchanged, it leaves without asking"
done

# ---- a two-page cardfile form made in screendesign alone: a label and a searched
# field on page 1, page 2 added with a telephone field; listed with F8, moved (its
# settings kept), its help changed, and run in cardfile.
run contacts.form 'at 1
key Down Down Right Right
type Name
key Right F7 Right Right Right Right Right Right Right Right Right F7 Enter
type surname
key Down Down Down
type Y
key Down
type Smith
key Down
type The family name
key PgDn
key C-N Enter
key PgUp Home Down Down Down Down Right Right
type Phone
key Right F7 F7 Down Down Down Enter
type phone
key PgDn
key F8 Enter
dump
key F7 Down Down Enter Down Left Enter
key F7 Enter Down Down Down Down Down F9
type Surname
key PgDn
key F2 Esc'
same contacts.form "form contacts
page 1 inline
text


  Name
@22
end
attr 07
endpage
page 2 inline
text




  Phone
@20
end
attr 07
endpage
field surname page 1 at 6 3 width 10 kind text search initial \"Smith\" help \"Surname\"
field phone page 2 at 8 4 width 14 kind phone"
"$CF" --check contacts.form >/dev/null || fail "cardfile checks the form"
printf 'at 1\ndump\nkey F5\nkey PgDn\ndump\nkey Esc\nkey Down Down Enter\nkey Down Enter\nkey Esc\n' >cscript
"$CF" contacts.form cscript ct || fail "cardfile runs the form"
grep -q "^  Name " ct || fail "cardfile shows page 1 as drawn"
grep -q "^  Phone (   )    -     " ct || fail "cardfile shows page 2 with its telephone field"
grep -F -q "p1/2 r02 c07 │ field surname (text)" t || fail "F8 goes to the field"
grep -F -q "F10 keys" t || fail "the status row"

# The sample form, its pages in design files of their own: opened on page 2 and saved
# unchanged, both designs compile to the images they were, the form checks the same,
# and saving again changes no byte. Then the note field widened by two and moved a row
# down on page 2 (its settings kept), written into contacts2.design's form.
mkdir sample
cp "$SRC"/demos/cardfile/contacts.form "$SRC"/demos/cardfile/contacts?.design sample/
for p in 1 2; do "$SI" compile "sample/contacts$p.design" "want$p.S" || fail "sample page $p compiles"; done
"$CF" --check sample/contacts.form >want.check
run sample/contacts.form 'at 1
key F2 Esc'
for p in 1 2; do
    "$SI" compile "sample/contacts$p.design" "got$p.S" && cmp -s "got$p.S" "want$p.S" || fail "sample page $p saved unchanged differs"
done
"$CF" --check sample/contacts.form | cmp -s - want.check || fail "the sample form saved unchanged checks otherwise"
cp sample/contacts.form first.form
cp sample/contacts2.design first2.design
run sample/contacts.form 'at 1
key F2 Esc'
cmp -s sample/contacts.form first.form && cmp -s sample/contacts2.design first2.design || fail "the sample saved twice differs"
"$SD" --page 2 sample/contacts.form script t || fail "--page 2"
printf 'at 1\nkey F8\nkey Up Enter\nkey F7 Down Down Down Enter Right Right Enter\nkey F7 Down Down Enter Down Enter\nkey F2 Esc\n' >script
"$SD" --page 2 sample/contacts.form script t || fail "the note moved"
grep -q '^field note page 2 at 17 18 wide 17 kind text help "A note of up to 80 characters; F1 shows all of it on the bottom row"$' \
    sample/contacts.form || fail "the note field resized and moved: $(grep 'field note' sample/contacts.form)"
grep -q '^page 2 "contacts2.design"$' sample/contacts.form || fail "page 2 stays in its design file"
"$CF" --check sample/contacts.form >/dev/null || fail "the changed sample checks"

# F8 over more fields than a screenful: the rest after "More fields".
{
    printf 'form many\npage 1 inline\ntext\nend\nendpage\n'
    for i in $(seq 1 25); do printf 'field f%02d at %d %d width 5 kind text\n' "$i" $(((i - 1) / 20 * 10)) $(((i - 1) % 20)); done
} >many.form
run many.form 'at 1
key F8 Up Enter Down Enter
dump
key Esc'
grep -F -q "r01 c10 │ field f22 (text)" t || fail "F8 goes to a field after the first screenful"

# A form that would not run is not saved: page 2 without fields.
run half.form 'at 1
key C-N Enter
type two
key F2
dump
key Esc Esc Down Enter'
[ -e half.form ] && fail "a form cardfile would refuse was saved"
grep -q "The form would not run in cardfile: no fields" t || fail "the refusal is told"

# A read-only design is not written over; the designer says so and stays.
printf 'text\nkept\nend\nattr 07\n' >ro.design
chmod 444 ro.design
cp ro.design ro.want
run ro.design 'at 1
type new
key F2
dump
key Esc Esc Down Enter'
cmp -s ro.design ro.want || fail "a read-only file was written"
grep -q "read-only, not saved" t || fail "the read-only file's refusal is told"

# ---- the unsaved-changes question, each answer.
run q.design 'at 1
type abc
key Esc
dump
key Down Down Enter
type d
key Esc Down Enter'
grep -q "The design has changes not saved" t || fail "Esc with changes asks"
grep -q "Save and leave" t && grep -q "Leave without saving" t && grep -q "Go on designing" t || fail "the three answers"
grep -q "^exit 0" t || fail "leaving without saving"
[ -e q.design ] && fail "leave without saving wrote the file"
run q.design 'at 1
type abc
key Esc Enter'
same q.design "text
abc
@24
end
attr 07"

# ---- the views: underline painted on two cells; the monochrome view shows the
# attributes as that display does, F9 as a colour program draws the image (its
# palette's colours), and the picture is the one screenimage draws of the saved image.
# attr N ROW COL: the attribute in the transcript's Nth dump.
attr() { awk -v n="$1" -v r="$2" '/^dump/ { d++; l = 0; next } d == n { l++; if (l == 27 + r) print }' t | cut -c$(($3 * 2 + 1))-$(($3 * 2 + 2)); }
run v.design 'at 1
type AB
key Home F4 Right Enter Enter Right Right Right Right Enter
key C-O
dump
key C-O F9
dump
key Esc F2 C-P Esc'
[ "$(attr 1 0 0)$(attr 1 0 1)$(attr 1 0 2)" = 010107 ] || fail "the monochrome view: $(attr 1 0 0) $(attr 1 0 2)"
[ "$(attr 2 0 0)$(attr 2 0 2)" = 041F ] || fail "as the program draws it: $(attr 2 0 0) $(attr 2 0 2)"
"$SI" compile v.design v.S && "$SI" png v.S want.png 2>/dev/null
if [ -f want.png ]; then
    cmp -s v.png want.png || fail "the picture is not the image's"
else
    grep -q "No picture" t || fail "no font, and no message"
fi

# ---- code pages: a design keeps the page it names, opened, edited and saved; the
# picker shows that page; --codepage gives a new design its page.
printf 'codepage 852\ntext\n\xc5\x81ukasz Dvo\xc5\x99\xc3\xa1k\nend\nattr 07\n' >pl.design
# F6 on the first cell, 'A' (0x41) then six rows down and four left: 0x9D, 852's Ł.
run pl.design 'at 1
key Down F6
dump
type A
key Down Down Down Down Down Down Left Left Left Left Enter
key F2 Esc'
grep -q "Code page 852" t || fail "the picker does not name code page 852"
same pl.design "codepage 852
text
Łukasz Dvořák
Ł
@23
end
attr 07"
"$SD" --codepage 850 pl.design script 2>err; [ $? = 2 ] && grep -q "keeps its own code page, 852" err ||
    fail "--codepage on an existing design: $(cat err)"
# 'A' (0x41), four rows down and two right: 0x83, 737's Δ.
printf 'at 1\nkey Down F6\ntype A\nkey Down Down Down Down Right Right Enter\nkey F2 Esc\n' >script
"$SD" --codepage 737 gr.design script t || fail "--codepage 737 on a new design"
[ "$(head -1 gr.design)" = "codepage 737" ] && [ "$(sed -n 4p gr.design)" = "Δ" ] ||
    fail "a new design in 737: $(head -4 gr.design)"
"$SD" --codepage 999 x.design script 2>err; [ $? = 2 ] && grep -q "737" err || fail "--codepage 999: $(cat err)"
# A form in 852: its designs shown, edited and saved in that page (0x83 is 852's â),
# its page line kept, and cardfile still takes it.
printf 'form pl\ncodepage 852\npage 1 inline\ntext\n\xc5\x81\xc3\xb3d\xc5\xba\nend\nattr 07\nendpage\nfield city page 1 at 6 0 width 10 kind text\n' >pl.form
run pl.form 'at 1
key Down F6
type A
key Down Down Down Down Right Right Enter
key F2 Esc'
same pl.form "form pl
codepage 852
page 1 inline
text
Łódź
â
@23
end
attr 07
endpage
field city page 1 at 6 0 width 10 kind text"
"$CF" --check pl.form >/dev/null || fail "cardfile checks the form saved in 852"
"$SD" --codepage 866 pl.form script 2>err; [ $? = 2 ] || fail "--codepage on an existing form"

echo "$failures failures"
[ "$failures" = 0 ]
