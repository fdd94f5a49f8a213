#!/bin/bash
# Runs a command beside a PostgreSQL server of its own: made afresh in a scratch
# directory, listening on a Unix socket there and on no TCP port, run by an unprivileged
# user when we are root, and stopped however the command ends (even should this script
# be killed, a watcher stops it). Passwords are asked (SCRAM), the clerk's is in the
# password file that PGPASSFILE names. The command sees:
#   PGHOST PGPORT PGUSER PGDATABASE PGPASSFILE  where and as whom to connect (libpq reads them)
#   TESK_PG                                     the test database as a connection URI
#   TESK_PG_CTL TESK_PG_DATA                    pg_ctl and the data directory, to stop and start it
# usage: withpg.sh COMMAND [ARGS...]
set -eu
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "withpg: no PostgreSQL server here (tools/deps.sh test installs it)" >&2; exit 1; }
dir=$(mktemp -d /tmp/tesk-pg.XXXXXX)
chmod 755 "$dir"
as=()
if [ "$(id -u)" = 0 ]; then
    chown 65534:65534 "$dir"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
stop() {
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap 'stop' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
echo tesk-owner-secret >"$dir/pw"
chmod 644 "$dir/pw"
"${as[@]}" "$bin/initdb" -D "$dir/data" -U tesk --pwfile="$dir/pw" --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 \
    --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
port=$((20000 + $$ % 20000))
# In its settings, so that a test may stop it and start it again with pg_ctl alone.
printf "listen_addresses = ''\nunix_socket_directories = '%s'\nport = %s\nmax_connections = 60\n" "$dir" "$port" \
    >>"$dir/data/postgresql.conf"
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 30 start >/dev/null || { cat "$dir/log" >&2; exit 1; }
# The watcher: once this script is gone, whatever killed it, the server goes too.
setsid bash -c 'while kill -0 '$$' 2>/dev/null; do sleep 1; done
    '"${as[*]}"' "'"$bin"'/pg_ctl" -D "'"$dir"'/data" -m immediate stop >/dev/null 2>&1; rm -rf "'"$dir"'"' \
    </dev/null >/dev/null 2>&1 &
umask 077
printf '%s:%s:*:tesk:tesk-owner-secret\n%s:%s:*:clerk:clerk-secret\n' "$dir" "$port" "$dir" "$port" >"$dir/pgpass"
export PGHOST=$dir PGPORT=$port PGUSER=tesk PGDATABASE=cards PGPASSFILE=$dir/pgpass PGCONNECT_TIMEOUT=5
export TESK_PG=postgresql:///cards TESK_PG_CTL="${as[*]} $bin/pg_ctl" TESK_PG_DATA=$dir/data TESK_PG_DIR=$dir
"$bin/psql" -XqAt -d postgres -c "CREATE DATABASE cards" -c "CREATE ROLE clerk LOGIN PASSWORD 'clerk-secret'" \
    -c "GRANT ALL ON DATABASE cards TO clerk" >/dev/null
"$bin/psql" -XqAt -c "GRANT ALL ON SCHEMA public TO clerk" >/dev/null
PATH=$bin:$PATH "$@"
