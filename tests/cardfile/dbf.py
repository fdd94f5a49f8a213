#!/usr/bin/env python3
"""cardfile and dBase tables written by other programs: npm's dbffile and Debian's
python3-dbf write them (every kind of column, memos in .dbt and .fpt, a deleted record,
Latin-1, 850, 852 and 866 text), Debian's python3-dbfread reads the same files as the
oracle. Forms made by --make-form must pass --check; every value exported must equal what
dbfread reads; a table cardfile exports must read back the same in dbfread and in cardfile;
the European sample goes through .dbf and back byte for byte; fixed-width text is cut at
its columns.
usage: dbf.py CARDFILE-SCRIPT SOURCE-DIR [postgresql]"""
import csv
import datetime
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

CF, SRC = sys.argv[1], sys.argv[2]
PG = len(sys.argv) > 3 and sys.argv[3] == 'postgresql'
HERE = os.path.dirname(os.path.abspath(__file__))
# dbfread and dbf are Debian's, for Debian's interpreter.
DEBIAN_PY = '/usr/bin/python3' if os.path.exists('/usr/bin/python3') else 'python3'
failures = []


def fail(msg):
    print('FAIL:', msg)
    failures.append(msg)


def run(*args, ok=True):
    p = subprocess.run([CF, *args], capture_output=True, text=True)
    if ok and p.returncode != 0:
        fail(f'cardfile {" ".join(args)} exited {p.returncode}: {p.stderr.strip()}')
    return p


def db_args(work, name):
    if PG:
        return ['--db', os.environ['TESK_PG']]
    return ['--db', os.path.join(work, name + '.db')]


def count(work, table):
    if PG:
        out = subprocess.run(['psql', '-XqAt', '-c', f'SELECT count(*) FROM "{table}"'], capture_output=True,
                             text=True)
        return int(out.stdout.strip() or -1)
    with sqlite3.connect(os.path.join(work, table + '.db')) as c:
        if not c.execute('SELECT 1 FROM sqlite_master WHERE name = ?', (table,)).fetchone():
            return 0
        return c.execute(f'SELECT count(*) FROM "{table}"').fetchone()[0]


def drop(table):
    if PG:
        subprocess.run(['psql', '-XqAt', '-c', f'DROP TABLE IF EXISTS "{table}"'], capture_output=True)


def kinds(form):
    """Each field's kind, in the form file's order."""
    out = {}
    for line in open(form, encoding='utf-8'):
        w = line.split()
        if w and w[0] == 'field':
            out[w[1]] = w[w.index('kind') + 1]
    return out


def oracle(path, **kw):
    """What dbfread reads: a header and rows of cells written as CSV writes them."""
    script = r'''
import dbfread, json, sys, datetime
t = dbfread.DBF(sys.argv[1], char_decode_errors='strict', **json.loads(sys.argv[2]))
def cell(f, v):
    if v is None: return ''
    if isinstance(v, bool): return 'Y' if v else 'N'
    if isinstance(v, datetime.datetime): return v.strftime('%Y-%m-%d %H:%M:%S')
    if isinstance(v, datetime.date): return v.isoformat()
    if isinstance(v, (int, float)) and f.type in 'NF' and f.decimal_count: return ('%.*f' % (f.decimal_count, v))
    if isinstance(v, float) and f.type in 'NF': return '%d' % v
    if isinstance(v, str): return v.replace('\r\n', '\n').rstrip(' ')
    return str(v)
rows = [[cell(f, r[f.name]) for f in t.fields] for r in t]
print(json.dumps({'names': [f.name for f in t.fields], 'rows': rows, 'deleted': len(list(t.deleted))}))
'''
    import json
    p = subprocess.run([DEBIAN_PY, '-c', script, path, json.dumps(kw)], capture_output=True, text=True)
    if p.returncode:
        fail(f'dbfread on {path}: {p.stderr.strip()}')
        return {'names': [], 'rows': [], 'deleted': 0}
    return json.loads(p.stdout)


def exported(work, name, form):
    out = os.path.join(work, name + '.out.csv')
    run(*db_args(work, name), '--export', out, form)
    with open(out, newline='', encoding='utf-8') as f:
        return list(csv.reader(f))


def check_table(work, name, live, deleted=0, **kw):
    """make-form, check, import, export: the values as dbfread reads them."""
    dbf = os.path.join(work, name + '.dbf')
    form = os.path.join(work, name + '.form')
    drop(name)
    run('--make-form', dbf)
    if not os.path.exists(form):
        return
    run('--check', form)
    p = run(*db_args(work, name), '--import', dbf, form)
    if deleted and f'{deleted} record marked deleted left out' not in p.stdout:
        fail(f'{name}: the deleted record is not counted: {p.stdout.strip()}')
    if count(work, name) != live:
        fail(f'{name}: {count(work, name)} rows stored, {live} live records in the table')
    want = oracle(dbf, **kw)
    got = exported(work, name, form)
    names = [n.lower() for n in want['names']]
    if got[0] != names:
        fail(f'{name}: exported columns {got[0]}, the table has {names}')
    if got[1:] != want['rows']:
        for a, b in zip(got[1:], want['rows']):
            if a != b:
                fail(f'{name}: cardfile has {a}, dbfread reads {b}')
                break
        else:
            fail(f'{name}: {len(got) - 1} rows exported, dbfread reads {len(want["rows"])}')
    return got


def main():
    work = tempfile.mkdtemp()
    try:
        subprocess.run(['node', os.path.join(HERE, 'dbf', 'write.js'), work], check=True)
        subprocess.run([DEBIAN_PY, os.path.join(HERE, 'dbf', 'memos.py'), work], check=True)

        # ---- tables other programs wrote, read as dbfread reads them
        check_table(work, 'members', 4, deleted=1)
        check_table(work, 'russian', 3)
        check_table(work, 'fox', 2)
        check_table(work, 'notes3', 3)
        notes = check_table(work, 'notesvfp', 2)
        if notes and notes[1][0] != 'Łukasiewicz':
            fail(f'code page 852 from the driver byte: {notes[1]}')
        k = kinds(os.path.join(work, 'members.form'))
        want = {'name': 'text', 'city': 'text', 'age': 'digits', 'dues': 'money', 'rate': 'text',
                'weight': 'digits', 'joined': 'longdate', 'active': 'yesno'}
        if k != want:
            fail(f'members.form kinds {k}, wanted {want}')
        if kinds(os.path.join(work, 'notes3.form')).get('note') != 'text' or \
                ' lines ' not in open(os.path.join(work, 'notes3.form')).read():
            fail('a memo column is no note field')

        # ---- a form is never written over a file
        form = os.path.join(work, 'members.form')
        before = open(form).read()
        p = run('--make-form', os.path.join(work, 'members.dbf'), ok=False)
        if p.returncode != 1 or open(form).read() != before or 'never writes over' not in p.stderr:
            fail(f'make-form over a file: {p.returncode} {p.stderr.strip()}')

        # ---- the page a table does not name, given
        shutil.copy(os.path.join(work, 'russian.dbf'), os.path.join(work, 'plain.dbf'))
        with open(os.path.join(work, 'plain.dbf'), 'r+b') as f:
            f.seek(29)
            f.write(b'\0')
        plainform = os.path.join(work, 'plain.form')
        run('--dbf-codepage', '866', '--make-form', os.path.join(work, 'plain.dbf'))
        drop('plain')
        run(*db_args(work, 'plain'), '--dbf-codepage', '866', '--import', os.path.join(work, 'plain.dbf'), plainform)
        rows = exported(work, 'plain', plainform)
        if rows[1][0] != 'Чайковский':
            fail(f'--dbf-codepage 866: {rows[1]}')

        # ---- a value the form's rule refuses: all or nothing, with the record's number
        drop('members')
        shutil.copy(os.path.join(work, 'big.dbf'), os.path.join(work, 'members.dbf'))
        os.remove(os.path.join(work, 'members.db')) if not PG and os.path.exists(os.path.join(work, 'members.db')) else None
        p = run(*db_args(work, 'members'), '--import', os.path.join(work, 'members.dbf'), form, ok=False)
        if p.returncode != 1 or 'record 2: dues: more than 21,474,836.47' not in p.stderr:
            fail(f'an amount past the limit: {p.returncode} {p.stderr.strip()}')
        if not PG and os.path.exists(os.path.join(work, 'members.db')) and count(work, 'members') != 0:
            fail('a refused import left rows')

        # ---- cardfile's own tables: dbfread reads what it wrote, and so does cardfile
        for name in ['notes3', 'russian']:
            src = os.path.join(work, name + '.form')
            out = os.path.join(work, name + '.back.dbf')
            run(*db_args(work, name), '--export', out, src)
            first = exported(work, name, src)
            back = oracle(out, encoding='utf-8') if os.path.exists(out[:-4] + '.cpg') else oracle(out)
            if [first[0]] + back['rows'] != [[n.lower() for n in back['names']]] + first[1:]:
                fail(f'{name}: dbfread reads the export as {back["rows"]}, cardfile holds {first[1:]}')

        # ---- the European sample through .dbf and back, byte for byte
        shutil.copy(os.path.join(SRC, 'demos/cardfile/europe.form'), work)
        eform = os.path.join(work, 'europe.form')
        drop('europe')
        run(*db_args(work, 'europe'), '--import', os.path.join(SRC, 'demos/cardfile/europe.csv'), eform)
        one = os.path.join(work, 'europe1.csv')
        run(*db_args(work, 'europe'), '--export', one, eform)
        p = run(*db_args(work, 'europe'), '--export', os.path.join(work, 'europe.dbf'), eform)
        if 'UTF-8' not in p.stdout or open(os.path.join(work, 'europe.cpg')).read().strip() != 'UTF-8':
            fail(f'the European names need UTF-8 and a .cpg: {p.stdout.strip()}')
        drop('europe')
        edb = ['--db', os.environ['TESK_PG']] if PG else ['--db', os.path.join(work, 'europe2.db')]
        run(*edb, '--import', os.path.join(work, 'europe.dbf'), eform)
        two = os.path.join(work, 'europe2.csv')
        run(*edb, '--export', two, eform)
        if open(one, 'rb').read() != open(two, 'rb').read():
            fail('the European sample changed through .dbf')

        # ---- fixed-width text, by --columns and by the form's columns line
        fixed = os.path.join(work, 'people.txt')
        with open(fixed, 'w', encoding='utf-8') as f:
            f.write('Łukasiewicz         Lwów              \n')
            f.write('\n')
            f.write('Smith               Des Moines        \n')
        pform = os.path.join(work, 'people.form')
        with open(pform, 'w') as f:
            f.write('form people\npage 1 inline\ntext\nend\nendpage\n'
                    'field surname at 10 3 width 20 kind text search\n'
                    'field city at 10 4 width 18 kind text\n')
        drop('people')
        pdb = ['--db', os.environ['TESK_PG']] if PG else ['--db', os.path.join(work, 'people.db')]
        run(*pdb, '--columns', 'surname 1-20, city 21-38', '--import', fixed, pform)
        with open(pform, 'a') as f:
            f.write('columns surname 1-20, city 21-38\n')
        run('--check', pform)
        run(*pdb, '--import', fixed, pform)
        rows = exported(work, 'people', pform)
        if rows[1:] != [['Łukasiewicz', 'Lwów'], ['Smith', 'Des Moines']] * 2:
            fail(f'fixed-width rows: {rows}')
        p = run(*pdb, '--columns', 'surname 1-20, city 15-38', '--import', fixed, pform, ok=False)
        if p.returncode != 2 or 'overlaps' not in p.stderr:
            fail(f'overlapping columns: {p.returncode} {p.stderr.strip()}')
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f'{len(failures)} failures')
        sys.exit(1)
    print('dBase and fixed-width tables: all good')


main()
