#!/usr/bin/env python3
"""An office on one PostgreSQL server: N real cardfile processes in ptys, each in a loop of
search, edit, save on its own record (every fifth save on one of a few common records),
beside a pgbench script of the same save transaction; a few more clerks sit on the common
records to time live refresh. Run under tests/pg/withpg.sh, after building build/gcc:

    tests/pg/withpg.sh bench/cardfile/office.py MODE N [SECONDS]

MODE: direct; session or transaction (through pgbouncer, pool of POOL=20; transaction with
cardfile-relay); standby (reads on a streaming standby made by pg_basebackup -R, saves on
the primary). Prints one line of figures; the counts are checked against the rows."""

import os
import pty
import re
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "pty"))
from ptyharness import Screen, key  # noqa: E402

MODE, N = sys.argv[1], int(sys.argv[2])
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 20
POOL = int(os.environ.get("POOL", "20"))
WATCHERS = 10
COMMON = 4
TERM = "xterm"
BUILD = os.environ.get("BUILD", "build/gcc")
CARDFILE = os.path.abspath(f"{BUILD}/apps/cardfile/cardfile")
RELAY = os.path.abspath(f"{BUILD}/apps/cardfile/cardfile-relay")
FORM = os.path.abspath("demos/cardfile/contacts.form")
PG = os.environ
work = tempfile.mkdtemp(prefix="office-")
binpg = os.path.dirname(PG["TESK_PG_CTL"].split()[-1])
AS = PG["TESK_PG_CTL"].split()[:-1]


def psql(sql, db=None):
    args = ["psql", "-XqAt", "-c", sql] + (["-d", db] if db else [])
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip()


def restart(conns):
    psql(f"ALTER SYSTEM SET max_connections = {conns}")
    # A notifying transaction holds the database's notice lock through its commit's
    # flush, so with synchronous commit the saves wait on each other's: SYNC=on to
    # measure that, off (the default here) to measure the programs.
    psql(f"ALTER SYSTEM SET synchronous_commit = {os.environ.get('SYNC', 'off')}")
    subprocess.run(PG["TESK_PG_CTL"].split() + ["-D", PG["TESK_PG_DATA"], "-m", "fast", "-w", "-l",
                                                 PG["TESK_PG_DIR"] + "/log", "restart"],
                   check=True, capture_output=True)


def shared(path):
    os.chmod(path, 0o755)
    if os.getuid() == 0:
        os.chown(path, 65534, 65534)


restart(max(100, N + WATCHERS + 60))
rows = [("surname,firstname,company")]
for i in range(N):
    rows.append(f"Clerk{i:04d},Own,Start")
for i in range(COMMON):
    rows.append(f"Common{i},Shared,Start")
for i in range(N):
    rows.append(f"Peer{i:04d},Peer,Start")
with open(f"{work}/office.csv", "w") as f:
    f.write("\n".join(rows) + "\n")
subprocess.run([CARDFILE, "--db", PG["TESK_PG"], "--import", f"{work}/office.csv", FORM], check=True,
               capture_output=True)
ids = {r.split("|")[0]: int(r.split("|")[1]) for r in psql("SELECT surname, id FROM contacts").split("\n")}

env = {"PATH": os.environ["PATH"], "HOME": work, "LANG": "C.UTF-8", "TERM": TERM,
       "PGPASSFILE": PG["PGPASSFILE"], "PGUSER": PG["PGUSER"], "PGDATABASE": "cards", "PGHOST": PG["PGHOST"],
       "PGPORT": PG["PGPORT"]}
db = PG["TESK_PG"]
extra = []  # processes to stop at the end
stopdirs = []
if MODE in ("session", "transaction"):
    pool = tempfile.mkdtemp(prefix="office-pgb-")
    shared(pool)
    port = int(PG["PGPORT"]) + 1
    with open(f"{pool}/users", "w") as f:
        f.write('"tesk" "tesk-owner-secret"\n')
    with open(f"{pool}/pgbouncer.ini", "w") as f:
        f.write(f"[databases]\ncards = host={PG['PGHOST']} port={PG['PGPORT']} dbname=cards\n[pgbouncer]\n"
                f"listen_addr =\nunix_socket_dir = {pool}\nlisten_port = {port}\nauth_type = scram-sha-256\n"
                f"auth_file = {pool}/users\npool_mode = {MODE}\ndefault_pool_size = {POOL}\n"
                f"max_client_conn = {N + WATCHERS + 50}\nquery_wait_timeout = 10\nlogfile = {pool}/log\n"
                f"pidfile = {pool}/pid\n")
    for n in ("users", "pgbouncer.ini"):
        os.chmod(f"{pool}/{n}", 0o644)
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.getuid() == 0 else []
    subprocess.run(prefix + ["/usr/sbin/pgbouncer", "-d", f"{pool}/pgbouncer.ini"], check=True)
    with open(PG["PGPASSFILE"], "a") as f:
        f.write(f"{pool}:{port}:*:tesk:tesk-owner-secret\n")
    env.update(PGHOST=pool, PGPORT=str(port))
    db = "postgresql:///cards"
    stopdirs.append(("pgbouncer", pool))
    if MODE == "transaction":
        sock = f"{work}/relay.sock"
        extra.append(subprocess.Popen([RELAY, "--db", PG["TESK_PG"], sock]))
        while not os.path.exists(sock):
            time.sleep(0.05)
        env["CARDFILE_RELAY"] = sock
    time.sleep(0.3)
elif MODE == "standby":
    sdir = tempfile.mkdtemp(prefix="office-standby-")
    sport = int(PG["PGPORT"]) + 2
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
        f.write(f"unix_socket_directories = '{sdir}'\nport = {sport}\nmax_connections = {N + 100}\n")
    subprocess.run(AS + [f"{binpg}/pg_ctl", "-D", f"{sdir}/data", "-l", f"{sdir}/log", "-w", "start"], check=True,
                   capture_output=True)
    env["CARDFILE_READ_DB"] = f"postgresql:///cards?host={sdir}&port={sport}"
    stopdirs.append(("standby", sdir))

F9, DOWN, UP = key(TERM, "f9"), key(TERM, "down"), key(TERM, "up")
CSI = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-B]|\x1b[=>78]")


class Clerk:
    def __init__(self, n, watcher=None):
        self.n, self.watcher = n, watcher
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(CARDFILE, [CARDFILE, "--db", db, FORM], env)
        import fcntl
        import struct
        import termios
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.buf = b""
        self.state = "start"
        self.saves = []  # latencies, seconds
        self.confirmed = {}  # id -> saves said
        self.round = 0
        self.told = []  # times this clerk was told of a change
        self.t = 0.0
        self.sent = []  # (time, id) of each common record's save key
        self.rid = ids.get(watcher, 0)
        self.screen = Screen() if watcher else None
        self.company = ""

    def send(self, b):
        os.write(self.fd, b)

    def target(self):
        if self.round % 5 == 4:
            return f"Common{(self.n + self.round) % COMMON}"
        return f"Clerk{self.n:04d}"

    def feed(self, data, now):
        self.buf = (self.buf + CSI.sub(b"", data))[-4000:]
        if self.screen:
            # A watcher follows its screen: the company shown changes with each save.
            self.screen.feed(data)
            company = self.screen.text(5)[17:47].split(" ")[0]
            if self.state == "watching" and company != self.company and self.company:
                self.told.append((now, company))
            self.company = company
        self.step(now)

    def step(self, now):
        b = self.buf
        if self.state == "start" and b"Enter search" in b:
            self.buf = b""
            self.name = self.watcher or self.target()
            self.send(self.name.encode() + b"\r")
            self.state = "found"
        elif self.state == "found" and b"The record menu" in b:
            self.buf = b""
            if self.watcher:
                self.state = "watching"
                return
            self.send(b"\r")
            self.state = "editing"
        elif self.state == "editing" and b"end-of-form" in b:
            self.buf = b""
            self.send(b"\t\t" + F9 + f"c{self.n}r{self.round}".encode() + b"\x1b")
            self.state = "menu"
        elif self.state == "menu" and b"Save this record" in b and not stopping:
            self.buf = b""
            self.t = now
            if self.name.startswith("Common"):
                self.sent.append((now, ids[self.name], f"c{self.n}r{self.round}"))
            self.send(DOWN + b"\r")
            self.state = "saving"
        elif self.state == "saving" and re.search(rb"Record (\d+) saved", b):
            rid = int(re.search(rb"Record (\d+) saved", b).group(1))
            self.saves.append(now - self.t)
            self.confirmed[rid] = self.confirmed.get(rid, 0) + 1
            self.buf = b""
            self.round += 1
            self.send(b" ")
            self.state = "leaving"
        elif self.state == "saving" and b"Someone else changed these fields too" in b:
            # Both changed the company of a common record: this clerk keeps its own.
            self.buf = b""
            self.send(DOWN + b"\r")
        elif self.state == "saving" and b"Not saved" in b:
            # Back to the end-of-form menu, to save again.
            self.buf = b""
            self.send(b"\x1b")
            self.state = "menu"
        elif self.state == "leaving" and b"The record menu" in b:
            self.buf = b""
            self.send(UP + b"\r")
            self.state = "start"


def cpu(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            p = f.read().rsplit(")", 1)[1].split()
        return (int(p[11]) + int(p[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return 0.0


def servermem():
    total = 0
    for pid in subprocess.run(["pgrep", "-x", "postgres"], capture_output=True, text=True).stdout.split():
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total // 1024


stopping = False  # at the end: no new save begun, those under way seen through
sel = selectors.DefaultSelector()
watchers = [Clerk(N + w, watcher=f"Common{w % COMMON}") for w in range(WATCHERS)]
clerks = [Clerk(i) for i in range(N)]
for c in watchers + clerks:
    sel.register(c.fd, selectors.EVENT_READ, c)

# The peer: the same save transaction as cardfile's (a version check, the folded copy, the
# notice on the record's channel), each pgbench client on its own Peer row.
with open(f"{work}/peer.sql", "w") as f:
    f.write("\\set r random(1, %d)\n" % N)
    peer0 = ids["Peer0000"]
    f.write(f"\\set id {peer0} + :r - 1\n"
            "BEGIN;\n"
            "WITH u AS (UPDATE contacts SET version = version + 1, company = 'peer', company__key = 'peer' "
            "WHERE id = :id RETURNING id, version) SELECT version, pg_notify('cardfile contacts ' || id::text, "
            "id::text || ' ' || version::text) FROM u;\n"
            "COMMIT;\n")
peerclients = max(1, min(N // 5, 20))  # at a clerk's pace in all: N saves a second


def run(seconds, measure):
    start = time.time()
    peer = None
    if measure:
        peer = subprocess.Popen(["pgbench", "-n", "-f", f"{work}/peer.sql", "-c", str(peerclients), "-j",
                                 str(peerclients), "-R", str(N), "-T",
                                 str(int(seconds)), "-l", "--log-prefix", f"{work}/pgblog", "-d", "cards"],
                                cwd=work, env={**os.environ, **({"PGHOST": env["PGHOST"], "PGPORT": env["PGPORT"]}
                                                                if "PGHOST" in env else {})},
                                stdout=open(f"{work}/pgbench.out", "w"), stderr=subprocess.STDOUT)
    conns = 0
    last = 0.0
    while time.time() - start < seconds:
        for k, _ in sel.select(0.05):
            c = k.data
            try:
                data = os.read(c.fd, 65536)
            except OSError:
                sel.unregister(c.fd)
                continue
            c.feed(data, time.time())
        if measure and time.time() - last > 1:
            last = time.time()
            conns = max(conns, int(psql("SELECT count(*) FROM pg_stat_activity WHERE backend_type = "
                                        "'client backend'")))
            if os.environ.get("DEBUG"):
                print(psql("SELECT application_name, state, wait_event_type, wait_event, count(*) FROM "
                           "pg_stat_activity WHERE backend_type = 'client backend' GROUP BY 1, 2, 3, 4"))
    return peer, conns


# Warm up: every clerk through its first save; then the measured run.
run(min(30, 5 + N / 20), False)
for c in watchers + clerks:
    c.saves.clear()
    c.told.clear()
    c.sent.clear()
cpu0 = sum(cpu(c.pid) for c in clerks)
t0 = time.time()
peer, conns = run(SECONDS, True)
if os.environ.get("DEBUG"):
    for c in clerks + watchers:
        print("state", c.n, c.state, c.round, repr(c.buf[-120:]))
elapsed = time.time() - t0
mem = servermem()
peer.wait()
peerout = open(f"{work}/pgbench.out").read()
if os.environ.get("DEBUG"):
    print(peerout)
clerkcpu = sum(cpu(c.pid) for c in clerks) - cpu0

# Let the last saves settle, then stop the clerks and count.
measured = sorted(x for c in clerks for x in c.saves)
stopping = True
run(3, False)
for c in clerks + watchers:
    os.kill(c.pid, signal.SIGTERM)
time.sleep(1)
for c in clerks + watchers:
    try:
        os.waitpid(c.pid, 0)
    except ChildProcessError:
        pass
total = {}
for c in clerks:
    for rid, k in c.confirmed.items():
        total[rid] = total.get(rid, 0) + k
after = {int(r.split("|")[0]): int(r.split("|")[1])
         for r in psql("SELECT id, version FROM contacts WHERE surname NOT LIKE 'Peer%'").split("\n")}
wrong = [rid for rid, v in after.items() if v - 1 != total.get(rid, 0)]
lat = measured
saves = len(lat)


def pct(xs, p):
    return xs[min(len(xs) - 1, int(len(xs) * p))] * 1000 if xs else float("nan")


peerlat = []
for name in os.listdir(work):
    if name.startswith("pgblog"):
        with open(f"{work}/{name}") as f:
            for line in f:
                peerlat.append(int(line.split()[2]) / 1e6)
peerlat.sort()
if os.environ.get("DEBUG"):
    os.system(f"sort -k3 -n {work}/pgblog.* | tail -3; awk '{{print $5}}' {work}/pgblog.* | uniq -c")
# Live refresh: from the save key of a common record to each watcher's screen telling of it.
sent = {(rid, value): t for c in clerks for (t, rid, value) in c.sent}
refresh = []
for w in watchers:
    for t, company in w.told:
        if (w.rid, company) in sent:
            refresh.append(t - sent[(w.rid, company)])
refresh.sort()
if os.environ.get("DEBUG"):
    print(watchers[0].told[:3], list(sent)[:3])
tells = sum(len(w.told) for w in watchers)
print(f"{MODE} N={N}: {saves / elapsed:.1f} saves/s, save p50 {pct(lat, .5):.1f} ms p99 {pct(lat, .99):.1f} ms; "
      f"peer ({peerclients} clients) {len(peerlat) / elapsed:.1f}/s p50 {pct(peerlat, .5):.1f} ms p99 "
      f"{pct(peerlat, .99):.1f} ms; server connections {conns}, server memory {mem} MB (PSS); clerk CPU "
      f"{clerkcpu / elapsed * 100:.1f}% of a core in all; live refresh p50 {pct(refresh, .5):.1f} ms p99 "
      f"{pct(refresh, .99):.1f} ms ({tells} told); rows wrong {len(wrong)} of {len(after)}")
for p in extra:
    p.terminate()
for what, d in stopdirs:
    if what == "pgbouncer":
        subprocess.run(["sh", "-c", f"kill $(cat {d}/pid)"])
    else:
        subprocess.run(AS + [f"{binpg}/pg_ctl", "-D", f"{d}/data", "-m", "immediate", "-w", "stop"],
                       capture_output=True)
for d in [work] + [d for _, d in stopdirs]:
    shutil.rmtree(d, ignore_errors=True)
sys.exit(1 if wrong else 0)
