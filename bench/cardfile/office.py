#!/usr/bin/env python3
"""An office on one PostgreSQL server: N real cardfile processes in ptys, each in a loop of
search, edit, save on its own record (every fifth save on one of a few common records),
beside a pgbench script of the same save transaction; a few more clerks sit on the common
records to time live refresh, and a few on records nobody saves, to count the wake-ups a
save causes where it should cause none. Run under tests/pg/withpg.sh, after building
build/gcc:

    tests/pg/withpg.sh bench/cardfile/office.py MODE N [SECONDS]

MODE: direct; session or transaction (through pgbouncer, pool of POOL=20; transaction with
cardfile-relay); standby (reads on a streaming standby made by pg_basebackup -R, saves on
the primary); failover (direct, to the primary or the standby by a two-host string, or
through pgbouncer with VIA=transaction: a third of the way through, the primary is stopped
with -m immediate and the standby promoted). Each clerk begins a round about every PACE=1
seconds.
The ptys are read by READERS processes (one a 64 clerks by default), each on its own epoll
loop. TRACE=K runs the first K clerks under strace and splits their saves into where the
time went. Prints the figures; every confirmed save is looked for, exactly once, in the
server's rows."""

import atexit
import fcntl
import os
import pickle
import pty
import random
import re
import selectors
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "pty"))
from ptyharness import Screen, key  # noqa: E402

MODE, N = sys.argv[1], int(sys.argv[2])
# The failover run directly, or through pgbouncer in a pool mode (VIA=transaction).
POOLMODE = MODE if MODE in ("session", "transaction") else os.environ.get("VIA") if MODE == "failover" else None
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 20
POOL = int(os.environ.get("POOL", "20"))
WATCHERS = 10  # on the common records, to time live refresh
IDLE = 10  # on records nobody saves: any wake-up of theirs is one a save should not cause
# Common records, a clerk on each at a time for every 25 clerks or so: four for a hundred
# clerks (more clerks on fewer records ask each other whose change to keep in a storm).
COMMON = max(4, N // 25)
READERS = int(os.environ.get("READERS", str(max(1, min(12, (N + WATCHERS + IDLE + 63) // 64)))))
TRACE = int(os.environ.get("TRACE", "0"))
# A clerk's round of search, edit and save begins about once a PACE seconds (0: flat out),
# N saves a second in all, as the peer's.
PACE = float(os.environ.get("PACE", "1"))
# Failover: the standby confirms each save before the clerk is told (sync), or not (async).
REPLICATION = os.environ.get("REPLICATION", "sync")
TERM = "xterm"
BUILD = os.environ.get("BUILD", "build/gcc")
CARDFILE = os.path.abspath(f"{BUILD}/apps/cardfile/cardfile")
RELAY = os.path.abspath(f"{BUILD}/apps/cardfile/cardfile-relay")
FORM = os.path.abspath("demos/cardfile/contacts.form")
PG = os.environ
work = tempfile.mkdtemp(prefix="office-")
os.chmod(work, 0o755)
binpg = os.path.dirname(PG["TESK_PG_CTL"].split()[-1])
AS = PG["TESK_PG_CTL"].split()[:-1]
primary = (PG["PGHOST"], PG["PGPORT"])
server = primary  # the one that takes saves now


def psql(sql, at=None, db="cards"):
    host, port = at or server
    args = ["psql", "-XqAt", "-h", host, "-p", port, "-d", db, "-c", sql]
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip()


def ctl(*args):
    subprocess.run(PG["TESK_PG_CTL"].split() + list(args), check=True, capture_output=True)


def shared(path):
    os.chmod(path, 0o755)
    if os.getuid() == 0:
        os.chown(path, 65534, 65534)


# A notifying transaction holds the database's notice lock through its commit's flush, so
# with synchronous commit the saves wait on each other's: SYNC=on to measure that, off (the
# default here) to measure the programs. A failover that must keep every confirmed save
# needs the commit flushed, here and on the standby.
sync = "on" if MODE == "failover" else os.environ.get("SYNC", "off")
psql(f"ALTER SYSTEM SET max_connections = {max(100, N + WATCHERS + IDLE + 60)}")
psql(f"ALTER SYSTEM SET synchronous_commit = {sync}")
if TRACE:
    psql("ALTER SYSTEM SET log_min_duration_statement = 0")
    psql("ALTER SYSTEM SET log_line_prefix = '%m [%a] '")
ctl("-D", PG["TESK_PG_DATA"], "-m", "fast", "-w", "-l", PG["TESK_PG_DIR"] + "/log", "restart")

rows = [("surname,firstname,company")]
for i in range(N):
    rows.append(f"Clerk{i:04d},Own,Start")
for i in range(COMMON):
    rows.append(f"Common{i},Shared,Start")
for i in range(IDLE):
    rows.append(f"Quiet{i:02d},Idle,Start")
for i in range(N):
    rows.append(f"Peer{i:04d},Peer,Start")
with open(f"{work}/office.csv", "w") as f:
    f.write("\n".join(rows) + "\n")
subprocess.run([CARDFILE, "--db", PG["TESK_PG"], "--import", f"{work}/office.csv", FORM], check=True,
               capture_output=True)
ids = {r.split("|")[0]: int(r.split("|")[1]) for r in psql("SELECT surname, id FROM contacts").split("\n")}
# The bench's own record of every change that went in, to find each confirmed save in it
# exactly once: written by the same transaction as the change, the peer's too.
psql("CREATE TABLE office_changes (id bigint, company text, version bigint);"
     "CREATE FUNCTION office_change() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
     "INSERT INTO office_changes VALUES (NEW.id, NEW.company, NEW.version); RETURN NULL; END $$;"
     "CREATE TRIGGER office_change AFTER UPDATE ON contacts FOR EACH ROW EXECUTE FUNCTION office_change()")
# The clerk's token table, made by the first save otherwise: the peer writes to it too.
subprocess.run([CARDFILE, "--db", PG["TESK_PG"], "--check-db", FORM], capture_output=True)

env = {"PATH": os.environ["PATH"], "HOME": work, "LANG": "C.UTF-8", "TERM": TERM,
       "PGPASSFILE": PG["PGPASSFILE"], "PGUSER": PG["PGUSER"], "PGDATABASE": "cards", "PGHOST": PG["PGHOST"],
       "PGPORT": PG["PGPORT"]}
db = relaydb = PG["TESK_PG"]
peerenv = dict(os.environ)
extra = []  # processes to stop at the end
stopdirs = []


def cleanup():
    if os.environ.get("DEBUG"):
        for what, d in stopdirs:
            if what == "pgbouncer":
                os.system(f"grep -v 'query_wait_timeout\\|login attempt\\|closing because' {d}/log | tail -12")
    for p in extra:
        p.terminate()
    for what, d in stopdirs:
        if what == "pgbouncer":
            subprocess.run(["sh", "-c", f"kill $(cat {d}/pid)"], stderr=subprocess.DEVNULL)
        else:
            subprocess.run(AS + [f"{binpg}/pg_ctl", "-D", f"{d}/data", "-m", "immediate", "-w", "stop"],
                           capture_output=True)
    for d in [work] + [d for _, d in stopdirs]:
        shutil.rmtree(d, ignore_errors=True)


atexit.register(cleanup)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))


def standby(sdir, sport, name):
    """A streaming standby of the primary, made by pg_basebackup -R."""
    with open(PG["PGPASSFILE"], "a") as f:
        f.write(f"{sdir}:{sport}:*:tesk:tesk-owner-secret\n")
    shared(sdir)
    # The password file is the primary's: a copy the server's user may read.
    subprocess.run(["cp", PG["PGPASSFILE"], f"{sdir}/pgpass"], check=True)
    os.chmod(f"{sdir}/pgpass", 0o600)
    if os.getuid() == 0:
        os.chown(f"{sdir}/pgpass", 65534, 65534)
    subprocess.run(AS + ["env", f"PGPASSFILE={sdir}/pgpass", f"{binpg}/pg_basebackup", "-h", PG["PGHOST"], "-p",
                         PG["PGPORT"], "-U", "tesk", "-D", f"{sdir}/data", "-R", "-X", "stream", "-c", "fast"],
                   check=True, capture_output=True)
    with open(f"{sdir}/data/postgresql.conf", "a") as f:
        f.write(f"unix_socket_directories = '{sdir}'\nport = {sport}\nmax_connections = {N + 100}\n"
                f"cluster_name = '{name}'\n")
    subprocess.run(AS + [f"{binpg}/pg_ctl", "-D", f"{sdir}/data", "-l", f"{sdir}/log", "-w", "start"], check=True,
                   capture_output=True)
    stopdirs.append(("standby", sdir))


if MODE == "failover":
    sdir = tempfile.mkdtemp(prefix="office-standby-")
    sport = str(int(PG["PGPORT"]) + 2)
    standby(sdir, sport, "office_standby")
    if REPLICATION == "sync":
        # Set after the base backup, so that the standby, once promoted, waits for no one.
        psql("ALTER SYSTEM SET synchronous_standby_names = 'office_standby'")
        psql("SELECT pg_reload_conf()")
        for _ in range(100):
            if psql("SELECT sync_state FROM pg_stat_replication") == "sync":
                break
            time.sleep(0.1)
    # Both servers in one string: a program connecting again takes whichever takes saves.
    db = relaydb = (f"postgresql:///cards?host={PG['PGHOST']},{sdir}&port={PG['PGPORT']},{sport}"
          "&target_session_attrs=read-write")
if POOLMODE:
    pool = tempfile.mkdtemp(prefix="office-pgb-")
    shared(pool)
    port = int(PG["PGPORT"]) + 1
    with open(f"{pool}/users", "w") as f:
        f.write('"tesk" "tesk-owner-secret"\n')
    size = POOL if POOLMODE == "transaction" else N + WATCHERS + IDLE + 20
    with open(f"{pool}/pgbouncer.ini", "w") as f:
        f.write(f"[databases]\ncards = host={PG['PGHOST']} port={PG['PGPORT']} dbname=cards\n[pgbouncer]\n"
                f"listen_addr =\nunix_socket_dir = {pool}\nlisten_port = {port}\nauth_type = scram-sha-256\n"
                f"auth_file = {pool}/users\npool_mode = {POOLMODE}\ndefault_pool_size = {size}\n"
                f"max_client_conn = {N + WATCHERS + IDLE + 50}\nquery_wait_timeout = 10\nserver_login_retry = 1\n"
                # Every clerk connecting at once, at the start or after a failover: a
                # queue of 128 (its default) refuses the rest (EAGAIN on a Unix socket).
                f"listen_backlog = {N + WATCHERS + IDLE + 50}\n"
                f"logfile = {pool}/log\n"
                f"pidfile = {pool}/pid\n")
    for n in ("users", "pgbouncer.ini"):
        os.chmod(f"{pool}/{n}", 0o644)
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.getuid() == 0 else []
    # pgbouncer's own descriptors: a socket for each clerk and each server connection.
    subprocess.run(["prlimit", "--nofile=20000:20000", "--"] + prefix +
                   ["/usr/sbin/pgbouncer", "-d", f"{pool}/pgbouncer.ini"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(PG["PGPASSFILE"], "a") as f:
        f.write(f"{pool}:{port}:*:tesk:tesk-owner-secret\n")
    env.update(PGHOST=pool, PGPORT=str(port))
    peerenv.update(PGHOST=pool, PGPORT=str(port))
    db = "postgresql:///cards"
    stopdirs.append(("pgbouncer", pool))
    if POOLMODE == "transaction":
        sock = f"{work}/relay.sock"
        extra.append(subprocess.Popen([RELAY, "--db", relaydb, sock], stdout=subprocess.DEVNULL,
                                      stderr=open(f"{work}/relay.log", "w")))
        while not os.path.exists(sock):
            time.sleep(0.05)
        env["CARDFILE_RELAY"] = sock
    time.sleep(0.3)
if MODE == "standby":
    sdir = tempfile.mkdtemp(prefix="office-standby-")
    sport = str(int(PG["PGPORT"]) + 2)
    standby(sdir, sport, "office_standby")
    env["CARDFILE_READ_DB"] = f"postgresql:///cards?host={sdir}&port={sport}"
F9, DOWN, UP = key(TERM, "f9"), key(TERM, "down"), key(TERM, "up")
CSI = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-B]|\x1b[=>78]")
SAVED = re.compile(rb"Record (\d+) saved")

# The schedule, the same for every reader: clerks started and warmed up (each through its
# first saves), the measured run, then no new save begun and those under way seen through.
start = time.time()
T0 = start + min(40, 5 + (N + WATCHERS + IDLE) / 15)
T1 = T0 + SECONDS
TEND = T1 + 4
stopping = False


class Clerk:
    def __init__(self, n, kind, sitson=None):
        self.n, self.kind = n, kind  # kind: "clerk", "watcher" or "idle"
        argv = [CARDFILE, "--db", db, FORM]
        cenv = env
        if kind == "clerk" and n < TRACE:
            argv = ["strace", "-ttt", "-T", "-e", "trace=read,write,sendto,recvfrom", "-s", "4000", "-o",
                    f"{work}/strace.{n}"] + argv
            cenv = {**env, "PGAPPNAME": f"clerk{n}"}
        elif kind == "idle":
            # Every read it makes once sitting is of a notice (it is sent no key): traced.
            argv = ["strace", "-ttt", "-e", "trace=read,recvfrom,recvmsg", "-o", f"{work}/wake.{n}"] + argv
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvpe(argv[0], argv, cenv)
        os.set_inheritable(self.fd, False)  # not held open by the clerks started after it
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.buf = b""
        self.state = "start"
        self.saves = []  # (Save key, "saved" read, record, value) of each confirmed save
        self.fails = []  # (time, what) of each save refused or left unknown
        self.round = 0
        self.told = []  # (time, company) each time a watcher's screen showed a change
        self.t = 0.0
        self.sitson = sitson
        self.screen = Screen() if kind == "watcher" or os.environ.get("DEBUG") else None
        self.company = ""
        self.log = []
        self.since = time.time()  # the last key sent
        self.nudged = 0
        self.nudges = {}
        self.due = 0.0
        self.asked = False  # whether this save asked whose change to keep

    def send(self, b):
        if self.screen and self.kind == "clerk":
            self.log.append((time.time(), self.state, b, self.screen.text(24)))
        self.since = time.time()
        try:
            os.write(self.fd, b)
        except OSError:
            pass

    def target(self):
        if self.round % 5 == 4:
            return f"Common{(self.n + self.round) % COMMON}"
        return f"Clerk{self.n:04d}"

    def go(self, now):
        # A clerk's pace: a search, an edit and a save about every PACE seconds.
        if self.state != "resting" or now < self.due:
            return
        self.due = now + PACE * random.uniform(0.5, 1.5)
        self.name = self.sitson or self.target()
        self.send(self.name.encode() + b"\r")
        self.state = "found"

    def nudge(self, now):
        # A key the program took for something else, or dropped as it put up a question
        # or a message (a search or a save refused as the server went away, two clerks'
        # changes to the same field): sent again after a second.
        if now - self.since < 1 or stopping:
            return
        self.nudges[self.state] = self.nudges.get(self.state, 0) + 1
        if self.state == "menu":
            self.nudged += 1
            self.send(b"\x1b")
        elif self.state == "found":
            self.nudged += 1
            self.send(b"\r")

        elif self.state == "saving" and self.asked:
            self.nudged += 1
            self.send(DOWN + b"\r")

    def value(self):
        return f"c{self.n}r{self.round}"

    def feed(self, data, now):
        self.buf = (self.buf + CSI.sub(b"", data))[-4000:]
        if self.screen:
            # A watcher follows its screen: the company shown changes with each save.
            self.screen.feed(data)
            company = self.screen.text(5)[17:47].split(" ")[0]
            if self.state == "sitting" and company != self.company and self.company:
                self.told.append((now, company))
            self.company = company
        self.step(now)

    def step(self, now):
        b = self.buf
        if self.state == "start" and b"Enter search" in b:
            self.buf = b""
            self.state = "resting"
            self.go(now)
        elif self.state == "resting":
            self.go(now)
        elif self.state == "found" and b"The record menu" in b:
            self.buf = b""
            if self.sitson:
                self.state = "sitting"
                return
            self.send(b"\r")
            self.state = "editing"
        elif self.state == "editing" and b"end-of-form" in b:
            self.buf = b""
            self.send(b"\t\t" + F9 + self.value().encode() + b"\x1b")
            self.state = "menu"
        elif self.state == "menu" and b"Save this record" in b and not stopping:
            self.buf = b""
            self.t = time.time()
            self.send(DOWN + b"\r")
            self.asked = False
            self.state = "saving"
        elif self.state == "saving" and SAVED.search(b):
            rid = int(SAVED.search(b).group(1))
            self.saves.append((self.t, now, rid, self.value()))
            self.buf = b""
            self.round += 1
            self.send(b" ")
            self.state = "leaving"
        elif self.state == "saving" and (b"Someone else changed these fields too" in b and b"Go back to editing" in b
                                         or self.asked and b.count(b"Keep mine") >= 2):
            # Both changed the company of a common record: this clerk keeps its own (once
            # the question is up, as keys typed ahead of it are dropped). Asked again, as
            # another saved meanwhile, the screen changes little: the menu's two items drawn
            # once for the move to "Keep mine", and again as it opens anew.
            self.buf = b""
            self.asked = True
            self.send(DOWN + b"\r")
        elif self.state == "saving" and (b"Not saved" in b or b"Not known yet" in b):
            # Back to the end-of-form menu, to save again (the same value: a save left
            # unknown that went in after all must not go in twice).
            self.fails.append((now, "unknown" if b"Not known yet" in b else "not saved"))
            self.buf = b""
            self.send(b"\x1b")
            self.state = "menu"
        elif self.state == "leaving" and b"The record menu" in b:
            self.buf = b""
            self.send(UP + b"\r")
            self.state = "start"


def procstat(pid):
    """CPU seconds and voluntary context switches (the times it slept and was woken)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            p = f.read().rsplit(")", 1)[1].split()
        woken = 0
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches"):
                    woken = int(line.split()[1])
        return (int(p[11]) + int(p[12])) / os.sysconf("SC_CLK_TCK"), woken
    except OSError:
        return 0.0, 0


def reader(clerkargs, out):
    """One reader: its share of the clerks, each in a pty, on one epoll loop."""
    global stopping
    sel = selectors.EpollSelector()
    clerks = []
    for args in clerkargs:
        c = Clerk(*args)
        clerks.append(c)
        sel.register(c.fd, selectors.EVENT_READ, c)
    at = {}

    def loop(until):
        nudged = 0.0
        resting = [c for c in clerks if c.kind == "clerk"]
        while time.time() < until:
            for k, _ in sel.select(max(0.0, min(0.02, until - time.time()))):
                c = k.data
                try:
                    data = os.read(c.fd, 65536)
                except OSError:
                    sel.unregister(c.fd)
                    continue
                c.feed(data, time.time())
            now = time.time()
            for c in resting:
                c.go(now)
            if now - nudged > 0.5:
                nudged = now
                for c in clerks:
                    c.nudge(now)

    loop(T0)
    at[0] = {c.n: procstat(c.pid) for c in clerks}
    loop(T1)
    at[1] = {c.n: procstat(c.pid) for c in clerks}
    stopping = True
    loop(TEND)
    for c in clerks:
        os.killpg(c.pid, signal.SIGTERM)  # strace and its program too
    for c in clerks:
        os.waitpid(c.pid, 0)
    got = [{"n": c.n, "kind": c.kind, "sitson": c.sitson, "saves": c.saves, "fails": c.fails, "told": c.told,
            "state": c.state, "nudged": c.nudged, "nudges": c.nudges, "log": c.log[-12:], "buf": c.screen.alltext() if c.screen else c.buf[-300:], "cpu": at[1][c.n][0] - at[0][c.n][0], "woken": at[1][c.n][1] - at[0][c.n][1]}
           for c in clerks]
    os.write(out, pickle.dumps(got))
    os.close(out)
    os._exit(0)


clerkargs = ([(N + w, "watcher", f"Common{w % COMMON}") for w in range(WATCHERS)] +
         [(N + WATCHERS + q, "idle", f"Quiet{q:02d}") for q in range(IDLE)] + [(i, "clerk") for i in range(N)])
pipes = []
for r in range(READERS):
    rd, wr = os.pipe()
    pid = os.fork()
    if pid == 0:
        # A reader leaves the servers to the bench: whatever happens, it exits here.
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        os.close(rd)
        try:
            reader(clerkargs[r::READERS], wr)
        finally:
            os._exit(1)
    os.close(wr)
    pipes.append((pid, rd))

# The peer: the same save transaction as cardfile's (BEGIN; the version-guarded update of
# the changed column and its folded copy, returning the row with the notice on the record's
# channel; the token and COMMIT in one message), each pgbench client on its own Peer row.
cols = psql("SELECT string_agg(quote_ident(attname), ', ' ORDER BY attnum) FROM pg_attribute WHERE attrelid = "
            "'contacts'::regclass AND attnum > 0 AND NOT attisdropped AND attname NOT IN ('id', 'version') AND "
            "attname NOT LIKE '%\\_\\_key'")
tokens = psql("SELECT string_agg(tablename, ' ') FROM pg_tables WHERE tablename LIKE 'cardfile%token%'") or \
    "cardfile_tokens"
update = ("WITH u AS (UPDATE contacts SET version = version + 1, company = 'peer', company__key = 'peer' "
          "WHERE id = {id} AND company IS NOT DISTINCT FROM company RETURNING *) SELECT id, version, "
          f"{cols}, pg_notify('cardfile contacts ' || id::text, id::text || ' ' || version::text) FROM u")
with open(f"{work}/peer.sql", "w") as f:
    f.write("\\set r random(1, %d)\n" % N)
    f.write(f"\\set id {ids['Peer0000']} + :r - 1\n")
    # The clerk's update is prepared once a connection, except through a pooler in
    # transaction mode; the rest it sends as simple queries, the token with the COMMIT.
    if POOLMODE == "transaction":
        f.write("BEGIN;\n" + update.format(id=":id") + "\n")
    else:
        f.write("\\if :prepared = 0\n" f"PREPARE peersave(bigint) AS {update.format(id='$1')};\n"
                "\\set prepared 1\n\\endif\nBEGIN;\nEXECUTE peersave(:id)\n")
    f.write("\\gset\n"
            f"INSERT INTO {tokens} (token, id, version) VALUES (decode(md5(random()::text), 'hex'), :id, "
            ":version) \\; COMMIT;\n")
peerclients = max(1, min(N // 5, 20))  # at a clerk's pace in all: N saves a second

while time.time() < T0:
    time.sleep(0.05)
peer = subprocess.Popen(["pgbench", "-n", "-M", "simple", "-D", "prepared=0", "-f", f"{work}/peer.sql", "-c", str(peerclients), "-j",
                         str(peerclients), "-R", str(N), "-T", str(int(SECONDS)), "-l", "--log-prefix",
                         f"{work}/pgblog", "-d", "cards"],
                        cwd=work, env=peerenv, stdout=open(f"{work}/pgbench.out", "w"), stderr=subprocess.STDOUT)
conns = 0
failat = None
promoted = None
last = 0.0
while time.time() < T1:
    if MODE == "failover" and failat is None and time.time() > T0 + SECONDS / 3:
        failat = time.time()
        ctl("-D", PG["TESK_PG_DATA"], "-m", "immediate", "-w", "stop")
        failat = time.time()  # no save after this one went to the old primary
        subprocess.run(AS + [f"{binpg}/pg_ctl", "-D", f"{sdir}/data", "-w", "promote"], check=True,
                       capture_output=True)
        promoted = time.time()
        server = (sdir, sport)
        if POOLMODE:
            # The pooler told of the new primary, as an office's failover script would.
            with open(f"{pool}/pgbouncer.ini") as f:
                ini = f.read()
            with open(f"{pool}/pgbouncer.ini", "w") as f:
                f.write(ini.replace(f"host={PG['PGHOST']} port={PG['PGPORT']}", f"host={sdir} port={sport}"))
            subprocess.run(["sh", "-c", f"kill -HUP $(cat {pool}/pid)"])
    if time.time() - last > 1:
        last = time.time()
        try:
            conns = max(conns, int(psql("SELECT count(*) FROM pg_stat_activity WHERE backend_type = "
                                        "'client backend'")))
        except subprocess.CalledProcessError:
            pass
    time.sleep(0.1)
if os.environ.get("DEBUG"):
    print(psql("SELECT pid, state, wait_event_type, wait_event, left(query, 60) FROM pg_stat_activity WHERE "
               "backend_type = 'client backend' AND state <> 'idle'"))
mem = 0
for pid in subprocess.run(["pgrep", "-x", "postgres"], capture_output=True, text=True).stdout.split():
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            mem += sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    except OSError:
        pass
mem //= 1024
peer.wait()

got = []
for pid, rd in pipes:
    data = b""
    while True:
        chunk = os.read(rd, 1 << 20)
        if not chunk:
            break
        data += chunk
    os.waitpid(pid, 0)
    got += pickle.loads(data)
clerks = [c for c in got if c["kind"] == "clerk"]
watchers = [c for c in got if c["kind"] == "watcher"]
idle = [c for c in got if c["kind"] == "idle"]
if os.environ.get("DEBUG"):
    tally = {}
    for c in got:
        for k, v in c["nudges"].items():
            tally[k] = tally.get(k, 0) + v
    print("nudges by state", tally)
    for c in got:
        print("state", c["n"], c["kind"], c["state"], len(c["saves"]), c["buf"])
        for e in c["log"]:
            print("   ", e)
    print(open(f"{work}/pgbench.out").read()[-300:])
    print("failat", failat)

# Every confirmed save found exactly once among the changes that went in; the versions
# count the changes, so a change nobody was told of is a row wrong too.
changes = {}
for r in psql("SELECT id, company, count(*) FROM office_changes GROUP BY 1, 2").split("\n"):
    rid, company, k = r.rsplit("|", 2)
    changes[(int(rid), company)] = int(k)
confirmed = {}
for c in clerks:
    for (_, _, rid, value) in c["saves"]:
        confirmed[(rid, value)] = confirmed.get((rid, value), 0) + 1
lost = [s for s in confirmed if changes.get(s, 0) == 0]
doubled = [s for s in confirmed if changes.get(s, 0) > 1 or confirmed[s] > 1]
# A change of a clerk's that went in but was never seen confirmed (a save under way when
# the server went, or the clerk's screen left unread at the end).
unconfirmed = sum(k for (rid, company), k in changes.items()
                  if re.fullmatch(r"c\d+r\d+", company) and (rid, company) not in confirmed)


def pct(xs, p):
    return xs[min(len(xs) - 1, int(len(xs) * p))] * 1000 if xs else float("nan")


saves = [s for c in clerks for s in c["saves"] if T0 <= s[0] < T1]
lat = sorted(s[1] - s[0] for s in saves)
peerlat = []
for name in os.listdir(work):
    if name.startswith("pgblog"):
        with open(f"{work}/{name}") as f:
            for line in f:
                # Under a rate, pgbench counts from when a transaction was due: the wait
                # for a free client (the last column) is taken off, as the clerk's figure
                # starts at the key.
                v = line.split()
                peerlat.append((int(v[2]) - (int(v[6]) if len(v) > 6 else 0)) / 1e6)
peerlat.sort()
# Live refresh: from the Save key of a common record to each watcher's screen showing it.
sent = {(rid, value): t for c in clerks for (t, _, rid, value) in c["saves"]}
refresh = []
for w in watchers:
    for t, company in w["told"]:
        if (ids[w["sitson"]], company) in sent and T0 <= t < T1:
            refresh.append(t - sent[(ids[w["sitson"]], company)])
refresh.sort()
commonsaves = sum(1 for s in saves if s[2] in {ids[f"Common{i}"] for i in range(COMMON)})
print(f"{MODE} N={N} ({READERS} readers): {len(lat) / SECONDS:.1f} saves/s, save p50 {pct(lat, .5):.1f} ms p99 "
      f"{pct(lat, .99):.1f} ms; peer ({peerclients} clients) {len(peerlat) / SECONDS:.1f}/s p50 "
      f"{pct(peerlat, .5):.1f} ms p99 {pct(peerlat, .99):.1f} ms; p99 ratio {pct(lat, .99) / pct(peerlat, .99):.2f}")
print(f"  server connections {conns}, server memory {mem} MB (PSS); clerk CPU "
      f"{sum(c['cpu'] for c in clerks) / SECONDS * 100:.1f}% of a core in all; live refresh p50 "
      f"{pct(refresh, .5):.1f} ms p99 {pct(refresh, .99):.1f} ms ({len(refresh)} seen)")
# A read of an idle clerk's, once sitting, is a notice it was sent (it is sent no key).
idlereads = 0
for c in idle:
    with open(f"{work}/wake.{c['n']}") as f:
        for line in f:
            m = re.match(r"(\d+\.\d+) \w+\(.*\) = (\d+)$", line.strip())
            if m and T0 <= float(m.group(1)) < T1 and int(m.group(2)) > 0:
                idlereads += 1
print(f"  wake-ups: {IDLE} clerks on records nobody saves read {idlereads} notices while {len(saves)} saves were "
      f"made (woken {sum(c['woken'] for c in idle)} times in all, by their timers too); {WATCHERS} on the common "
      f"records woken {sum(c['woken'] for c in watchers)} times for {commonsaves} saves of those records")
print(f"  the menu asked again {sum(c['nudged'] for c in got)} times; confirmed saves {sum(confirmed.values())}: lost {len(lost)}, doubled {len(doubled)}; "
      f"changes that went in unconfirmed {unconfirmed}")
if MODE == "failover":
    again = {}
    stuck = 0
    held = {}  # where the clerks that never saved again were at the end
    heldat = b""
    dead = sum(1 for c in clerks if not c["saves"])  # never got going, failover or none
    for c in clerks:
        if not c["saves"]:
            continue
        later = [s[1] for s in c["saves"] if s[0] > failat]
        if later:
            again[c["n"]] = min(later) - failat
        else:
            stuck += 1
            held[c["state"]] = held.get(c["state"], 0) + 1
            heldat = c["buf"][-200:]
    t = sorted(again.values()) or [float("nan")]
    fails = [f for c in clerks for f in c["fails"] if f[0] > failat]
    print(f"  failover ({REPLICATION} replication): primary stopped, standby promoted in "
          f"{(promoted - failat) * 1000:.0f} ms; clerks saving again after {t[0]:.2f} s (first), "
          f"{pct(t, .5) / 1000:.2f} s (median), {t[-1]:.2f} s (last); {stuck} never {held}; within 10 s: "
          f"{sum(1 for x in t if x <= 10)} of {len(clerks)} ({dead} never saved at all); saves refused {sum(1 for f in fails if f[1] == 'not saved')}"
          f", left unknown {sum(1 for f in fails if f[1] == 'unknown')}")
    if heldat:
        print(f"  the last the bench read from one of those: {heldat!r}")
if TRACE:
    # Where a traced clerk's save went: its Save key read, the statements sent and their
    # answers, the confirmation written, against the bench's own two times.
    line = re.compile(r"(\d+\.\d+) (\w+)\((\d+), (.*)\) = (-?\d+).* <(\d+\.\d+)>$")
    parts = {k: [] for k in ("key to cardfile", "cardfile before", "round trips", "cardfile between",
                             "cardfile after", "screen to bench")}
    trips = []
    for c in clerks:
        if c["n"] >= TRACE:
            continue
        calls = []
        with open(f"{work}/strace.{c['n']}") as f:
            for ln in f:
                m = line.match(ln.strip())
                if m:
                    calls.append((float(m.group(1)), m.group(2), m.group(4), float(m.group(6))))
        for t0, t1, _, _ in c["saves"]:
            if not (T0 <= t0 < T1):
                continue
            span = [x for x in calls if t0 <= x[0] <= t1]
            keys = [x for x in span if x[1] == "read" and "\\33OB\\r" in x[2]]
            done = [x for x in span if x[1] == "write" and "saved" in x[2]]
            sends = [x for x in span if x[1] == "sendto"]
            if not keys or not done or not sends:
                continue
            k, d = keys[0], done[-1]
            sends = [x for x in sends if k[0] < x[0] < d[0]]
            recvs = [x for x in span if x[1] == "recvfrom" and k[0] < x[0] < d[0] and not x[2].startswith("0x")]
            if not sends or not recvs:
                continue
            rt = 0.0
            for snd in sends:
                answer = next((x for x in recvs if x[0] > snd[0]), None)
                if answer:
                    rt += answer[0] + answer[3] - snd[0]
            trips.append(len(sends))
            last = recvs[-1][0] + recvs[-1][3]
            parts["key to cardfile"].append(k[0] - t0)
            parts["cardfile before"].append(sends[0][0] - k[0] - k[3])
            parts["round trips"].append(rt)
            parts["cardfile between"].append(last - sends[0][0] - rt)
            parts["cardfile after"].append(d[0] - last)
            parts["screen to bench"].append(t1 - d[0])
    print(f"  split of {len(parts['round trips'])} saves of {TRACE} clerks under strace "
          f"({sum(trips) / max(1, len(trips)):.1f} statements a save), p50 / p99 ms:")
    for name, xs in parts.items():
        xs.sort()
        print(f"    {name:18} {pct(xs, .5):7.2f} / {pct(xs, .99):7.2f}")
    # The server's own time for each statement, the clerks' and the peer's.
    took = {}
    with open(PG["TESK_PG_DIR"] + "/log", errors="replace") as f:
        for ln in f:
            m = re.search(r"\[([^\]]*)\] LOG:  duration: ([\d.]+) ms  (?:statement|execute [^:]*): (\S+)", ln)
            if m:
                who = "clerk" if m.group(1).startswith(("clerk", "cardfile")) else "peer" if m.group(1) == "pgbench" else None
                if who:
                    took.setdefault((who, m.group(3).split("(")[0].rstrip(";").upper()), []).append(float(m.group(2)) / 1000)
    for (who, what), xs in sorted(took.items()):
        if len(xs) > 20:
            xs.sort()
            print(f"    server, {who} {what:8} {pct(xs, .5):7.3f} / {pct(xs, .99):7.3f} ({len(xs)})")
sys.exit(1 if lost or doubled else 0)
