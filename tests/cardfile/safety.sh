#!/bin/bash
# What cardfile writes, reads and opens is its own or is left alone: exports that
# replace nothing they should not, form files read within a bound, a file-size limit
# taken as a full disk, a database of another program's untouched, UTF-8 held strictly.
# usage: safety.sh CARDFILE-SCRIPT SOURCE-DIR
set -u
CF=$(realpath "$1")
SRC=$(realpath "$2")
FORM=$SRC/demos/cardfile/contacts.form
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The records and schema, not the tokens of changes (a failed commit claims its own).
dump() { sqlite3 "$1" .dump | grep -v "cardfile_tokens" | md5sum; }
"$CF" --db c.db --import "$SRC/demos/cardfile/contacts.csv" "$FORM" >/dev/null || fail "sample import"

# ---- exports: each target and what must be true of it afterwards.
echo victim >victim
mkfifo fifo
mkdir dir
echo keep >readonly.csv
chmod 444 readonly.csv
echo old >target.csv
ln -s target.csv link.csv
ln -s victim planted.csv.part   # the temporary name an export once used
ln -s nowhere dangling.csv
device=""
mknod null c 1 3 2>/dev/null && device=null
export_to() { "$CF" --db c.db --export "$1" "$FORM" >out 2>err; }
export_to fifo && fail "a FIFO nobody reads: taken"
grep -q "nobody reads" err && [ -p fifo ] || fail "a FIFO nobody reads: $(cat err)"
(cat fifo >heard) &
reader=$!
for _ in $(seq 200); do export_to fifo && break; sleep 0.01; done
wait $reader
[ -p fifo ] && [ "$(wc -l <heard)" = 301 ] || fail "a FIFO with a reader: written as a stream ($(wc -l <heard) lines)"
[ "$("$CF" --db c.db --export /dev/stdout "$FORM" 2>/dev/null | grep -c '^')" = 302 ] || fail "--export /dev/stdout"
export_to dir && fail "a directory: taken"
[ -d dir ] && grep -q "a directory" err || fail "a directory: $(cat err)"
export_to readonly.csv && fail "a read-only file: replaced"
[ "$(cat readonly.csv)" = keep ] && grep -q "read-only" err || fail "a read-only file: $(cat err)"
export_to dangling.csv && fail "a link to nothing: taken"
[ -L dangling.csv ] && [ ! -e nowhere ] || fail "a link to nothing: $(cat err)"
export_to link.csv || fail "a link: $(cat err)"
[ -L link.csv ] && [ "$(grep -c '^' target.csv)" = 301 ] || fail "a link: written through to its target"
export_to planted.csv || fail "beside a planted link: $(cat err)"
[ "$(cat victim)" = victim ] || fail "a link planted at a temporary name was followed"
if [ -n "$device" ]; then
    export_to null || fail "a device: $(cat err)"
    [ -c null ] || fail "a device node became a $(stat -c %F null)"
fi
[ "$(find . -name '*.csv.*' ! -name planted.csv.part | wc -l)" = 0 ] || fail "temporary files left: $(ls)"

# ---- reading: bounded, and a regular file where a file is meant (a run that fails is
# held to ten seconds and, unless the sanitizers' shadow memory needs more, to 2 GB of
# address space).
vm=2000000
grep -qa __asan_init "$CF" && vm=unlimited
bounded() { (ulimit -v $vm; timeout 10 "$@"); }
printf 'text\nend\n' >blank.design
for page in /dev/zero dir fifo; do
    printf 'form t\npage 1 "%s"\nfield a at 1 1 width 3 kind text\n' "$page" >p.form
    bounded "$CF" --check p.form >/dev/null 2>err
    [ $? = 1 ] && grep -q "cannot read the design" err || fail "$page as a page: $(cat err)"
done
bounded "$CF" --check /dev/zero >/dev/null 2>err
[ $? = 1 ] && grep -q "not a regular file" err || fail "--check /dev/zero: $(cat err)"
bounded "$CF" --check dir >/dev/null 2>err
[ $? = 1 ] && grep -q "a directory" err || fail "--check of a directory: $(cat err)"
head -c 2000000 /dev/zero | tr '\0' '#' >huge.form
bounded "$CF" --check huge.form >/dev/null 2>err
[ $? = 1 ] && grep -q "larger than" err || fail "a huge form: $(cat err)"

# ---- a file-size limit is a full disk: status 1, said so, nothing left behind.
demos=$SRC/demos/cardfile
python3 "$demos/gencontacts.py" 3000 >big.csv
"$CF" --db big.db --import big.csv "$FORM" >/dev/null || fail "big import"
before=$(dump big.db)
(ulimit -f 100; "$CF" --db big.db --export limited.csv "$FORM" >/dev/null 2>err)
status=$?
[ $status = 1 ] && grep -q "the disk is full" err || fail "export past the limit: status $status, $(cat err)"
[ -e limited.csv ] || [ "$(ls | grep -c 'limited\.csv')" != 0 ] && fail "export past the limit left: $(ls | grep limited)"
# The directory's sync after the rename failing: an error, not an export told written.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -o /dev/null --inject=fsync:error=EIO:when=2 "$CF" --db c.db --export synced.csv "$FORM" \
    >/dev/null 2>err && fail "export with its directory unsynced told written"
grep -qi "cannot write .*synced.csv: .*input/output error" err || fail "export with its directory unsynced: $(cat err)"
cp c.db small.db
before=$(dump small.db)
(ulimit -f 150; "$CF" --db small.db --import big.csv "$FORM" >/dev/null 2>err)
status=$?
[ $status = 1 ] && grep -q "the disk is full" err || fail "import past the limit: status $status, $(cat err)"
[ "$(dump small.db)" = "$before" ] || fail "import past the limit changed the database"

# ---- a table of the form's name that is not ours: refused before anything changes.
notours() {
    rm -f n.db*
    sqlite3 n.db "$1"
    local sum
    sum=$(md5sum <n.db)
    for way in "--export n.csv" "--import $demos/contacts.csv"; do
        # shellcheck disable=SC2086
        "$CF" --db n.db $way "$FORM" >/dev/null 2>err && fail "$2: $way accepted"
        grep -qF "$2" err || fail "$2: $way said $(cat err)"
        [ "$(md5sum <n.db)" = "$sum" ] && [ ! -e n.db-wal ] || fail "$2: $way changed the file"
    done
}
notours "CREATE TABLE contacts (id INTEGER PRIMARY KEY, version INTEGER, surname REAL, colour TEXT)" \
    "surname is REAL where the form keeps TEXT"
notours "CREATE TABLE contacts (id TEXT, name TEXT)" "no id INTEGER PRIMARY KEY"
notours "CREATE TABLE contacts (id INTEGER PRIMARY KEY, surname TEXT)" "no version column"
# Ours, made by an older form: read as it is, changed only by a change that is kept.
rm -f o.db*
sqlite3 o.db "CREATE TABLE contacts (id INTEGER PRIMARY KEY, version INTEGER NOT NULL DEFAULT 1, surname TEXT,
    surname__key TEXT); INSERT INTO contacts VALUES (1, 1, 'Able', 'able'); PRAGMA journal_mode=DELETE;" >/dev/null
sum=$(md5sum <o.db)
"$CF" --db o.db --export o.csv "$FORM" >/dev/null || fail "an older table: export"
[ "$(md5sum <o.db)" = "$sum" ] || fail "an older table: the export changed it"
printf 'surname,state\r\nBaker,ZZ\r\n' >bad.csv
"$CF" --db o.db --import bad.csv "$FORM" >/dev/null 2>err && fail "a bad row imported"
grep -q "the database is as it was" err && [ "$(sqlite3 o.db 'SELECT count(*) FROM pragma_table_info("contacts")')" = 4 ] ||
    fail "a refused import changed the schema: $(sqlite3 o.db .schema)"
printf 'surname,state\r\nBaker,TX\r\n' >good.csv
"$CF" --db o.db --import good.csv "$FORM" >/dev/null || fail "an older table: import"
[ "$(sqlite3 o.db "SELECT group_concat(surname || '/' || ifnull(state, '-'), ' ') FROM contacts")" = "Able/- Baker/TX" ] ||
    fail "an older table grown: $(sqlite3 o.db 'SELECT * FROM contacts')"

# ---- UTF-8 held strictly: overlong forms, surrogates and codes past U+10FFFF refused.
before=$(dump c.db)
for bad in '\xC0\xAF' '\xE0\x80\xAF' '\xED\xA0\x80' '\xF4\x90\x80\x80' '\xF8\x88\x80\x80\x80'; do
    printf "surname\r\nA${bad}B\r\n" >u.csv
    "$CF" --db c.db --import u.csv "$FORM" >/dev/null 2>err && fail "$bad imported"
    grep -q "malformed UTF-8" err || fail "$bad: $(cat err)"
done
printf 'surname\r\nA\xF4\x8F\xBF\xBFB \xE2\x82\xAC\r\n' >u.csv
[ "$(dump c.db)" = "$before" ] || fail "refused UTF-8 changed the database"
"$CF" --db c.db --import u.csv "$FORM" >/dev/null || fail "the last code point and the euro sign: $(cat err)"

[ "$failures" = 0 ] || exit 1
echo "cardfile safety: all passed"
