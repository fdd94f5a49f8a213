#!/bin/sh
# A PC program's printout through a real CUPS queue: a cupsd of the test's own, in a
# scratch directory on a port of its own, with one queue whose device is a file; the
# program prints through interrupt 0x17 and PRN, the headless host's printer sends the
# job to `lp -d QUEUE`, and the file the queue wrote is read back.
# usage: cups.sh PRINTCHECK     (exits 77 when cupsd cannot run here)
set -eu
printcheck=$1
cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
[ -x "$cupsd" ] && command -v lp >/dev/null && command -v lpadmin >/dev/null || {
    echo "cups.sh: cupsd, lp or lpadmin missing (tools/deps.sh test)"
    exit 77
}
dir=$(mktemp -d /tmp/cups-test.XXXXXX)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$dir"
}
[ -n "${CUPS_KEEP:-}" ] || trap cleanup EXIT INT TERM
mkdir -p "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/ppd" "$dir/certs" "$dir/bin/backend"
# The queue's device: a backend of the test's own that writes the job's bytes, as they
# came, into a file (CUPS's own file: device runs no backend for a raw queue, and writes
# nothing). The rest of CUPS's programs are the system's.
for part in filter daemon cgi-bin notifier monitor driver; do
    [ -e "/usr/lib/cups/$part" ] && ln -s "/usr/lib/cups/$part" "$dir/bin/$part"
done
cat >"$dir/bin/backend/paper" <<'BACKEND'
#!/bin/sh
# paper BACKEND: with no arguments, the device it offers; else the job into $PAPER_FILE.
[ $# -eq 0 ] && { echo 'direct paper "Unknown" "A file of paper"'; exit 0; }
file=${DEVICE_URI#paper:}
if [ $# -ge 6 ]; then cat "$6" >>"$file"; else cat >>"$file"; fi
BACKEND
chmod 0755 "$dir/bin/backend/paper"
# A free port: bound and let go by Python, which knows no race-free way either.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
sock=$dir/cups.sock
cat >"$dir/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
Listen $sock
LogLevel ${CUPS_LOGLEVEL:-warn}
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
# Root or not, everything stays under $dir.
user=$(id -un)
group=$(id -gn)
# As root, cupsd runs its filters and backends as a user of no privilege, here lp.
if [ "$(id -u)" -eq 0 ]; then
    id lp >/dev/null 2>&1 || { echo "cups.sh: root, and no user lp to run the queue as"; exit 77; }
    user=lp
    group=lp
    chmod -R a+rwX "$dir"
    chmod 0755 "$dir" "$dir/bin" "$dir/bin/backend" "$dir/bin/backend/paper"
fi
cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/spool
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin $dir/bin
DataDir /usr/share/cups
User $user
Group $group
SystemGroup root
CONF
"$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
pid=$!
export CUPS_SERVER=$sock
up=""
for _ in $(seq 100); do
    if lpstat -r 2>/dev/null | grep -q "is running"; then up=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$up" ]; then
    echo "cups.sh: cupsd did not start here:"
    cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null | tail -5
    exit 77
fi
paper=$dir/paper.txt
# Made beforehand, for the queue's user to write into.
: >"$paper"
chmod 0666 "$paper"
# A raw queue: the job's bytes reach the file as the program's printer sent them.
lpadmin -p office -E -v "paper:$paper" -m raw 2>"$dir/lpadmin.err" || {
    cat "$dir/lpadmin.err"
    echo "cups.sh: the queue could not be made"
    exit 1
}
printf 'printer |lp -d office -o raw -t "printcheck job"\n' >"$dir/script"
"$printcheck" "$dir/script" "$dir/transcript"
grep -q '^output "printed 14\\n"' "$dir/transcript" || {
    cat "$dir/transcript"
    exit 1
}
# The job goes through the scheduler: wait for the file to have it all.
for _ in $(seq 200); do
    [ -s "$paper" ] && [ -z "$(lpstat -o office 2>/dev/null)" ] && break
    sleep 0.1
done
want=$(printf 'BIOS page\nRené König\n\fDOS page\nthrough PRN\n\f')
got=$(cat "$paper" 2>/dev/null || true)
if [ "$got" != "$want" ]; then
    echo "cups.sh: the queue's file holds:"
    od -c "$paper" 2>/dev/null | head -20
    tail -5 "$dir/log/error_log" 2>/dev/null
    exit 1
fi
# The transcript shows the same job, line by line.
grep -q '^print "René König"$' "$dir/transcript"
echo "cups.sh: the job reached the queue's file"
