#!/bin/sh
# A private PostgreSQL server for the tests: `pg_server.sh start DIR` makes a
# fresh cluster in DIR (any old one there is stopped and removed first) that
# listens only on a Unix socket in DIR and trusts every local user;
# `pg_server.sh restart DIR` restarts it (the data stay);
# `pg_server.sh stop DIR` stops it and removes DIR. Started as root, the
# server runs as the unprivileged `postgres` user (else `nobody`), which owns
# DIR. The tests connect with "host=DIR dbname=postgres user=tavoren".
set -eu

action=${1:?usage: pg_server.sh start|restart|stop DIR}
dir=${2:?usage: pg_server.sh start|restart|stop DIR}
dir=$(realpath -m "$dir")

bindir=
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V); do
    if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
        bindir=$candidate
    fi
done
if [ -z "$bindir" ]; then
    echo "pg_server.sh: no PostgreSQL server under /usr/lib/postgresql/*/bin" >&2
    exit 1
fi

server_user=
if [ "$(id -u)" -eq 0 ]; then
    if id postgres >/dev/null 2>&1; then
        server_user=postgres
    else
        server_user=nobody
    fi
fi

as_server() {
    if [ -n "$server_user" ]; then
        runuser -u "$server_user" -- "$@"
    else
        "$@"
    fi
}

stop_server() {
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
}

case $action in
start)
    stop_server
    mkdir -p "$dir"
    if [ -n "$server_user" ]; then
        chown "$server_user" "$dir"
    fi
    chmod 700 "$dir"
    as_server "$bindir/initdb" -D "$dir/data" -U tavoren -A trust -E UTF8 --no-locale \
        --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    # fsync off: the data is thrown away with the directory.
    as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c max_connections=100" \
        start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    # The tests run as the invoking user: they reach the socket through DIR.
    chmod 755 "$dir"
    ;;
restart)
    as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 60 restart \
        >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    ;;
stop)
    stop_server
    ;;
*)
    echo "pg_server.sh: unknown action $action" >&2
    exit 2
    ;;
esac
