"""Writes dBase tables with memos through Debian's python3-dbf (npm's dbffile writes no
memo columns): a dBase III table with its .dbt in code page 850, and a Visual FoxPro one
with its .fpt in 852. usage: memos.py DIR"""
import datetime
import sys

import dbf

d = sys.argv[1]
t = dbf.Table(d + '/notes3.dbf', 'name C(20); note M; paid N(8,2)', dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
t.append(('Ångström', 'First line\r\nsecond line, à la carte', 10.5))
t.append(('Empty', '', 0))
t.append(('Long', 'word ' * 60, 1))
t.close()
t = dbf.Table(d + '/notesvfp.dbf', 'name C(20); note M; born D', dbf_type='vfp', codepage='cp852')
t.open(dbf.READ_WRITE)
t.append(('Łukasiewicz', 'Notation\r\npolska', datetime.date(1878, 12, 21)))
t.append(('Čapek', 'R.U.R.', None))
t.close()
