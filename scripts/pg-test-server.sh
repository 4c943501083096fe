#!/bin/sh
# A PostgreSQL 15 server of the tests' own, in a temporary folder, reachable
# only through a Unix socket there (no TCP), with trust for that socket.
#
#   scripts/pg-test-server.sh start DIR   starts it; DIR/uri then holds the
#                                         connection URI the tests use
#   scripts/pg-test-server.sh stop DIR    stops it and removes DIR
#   scripts/pg-test-server.sh start DIR --tcp PORT
#                                         also listens on 127.0.0.1:PORT, with
#                                         a password (DIR/pgpass, for PGPASSFILE)
#                                         and the server's own durable writes,
#                                         as a team's server would: for the
#                                         benchmarks
#
# The tests connect as the role hdt_test, which may create databases but is no
# superuser, to its database hdt_test, from which each test makes its own. The
# role hdt_pw (password hdt-pw-test, its database hdt_pw) is the one that must
# give a password.
# PostgreSQL refuses to run as root: under root the server runs as the system
# user hdt-pgtest, made here when missing. The cluster lives in a folder from
# mktemp, not in DIR, so that the socket's path stays short enough for a Unix
# socket and every folder above it is open to that user. A server that cannot
# be started is an error: the tests that need it must fail, never be skipped.
set -eu

PG_BIN=/usr/lib/postgresql/15/bin
PORT=5432
SERVER_USER=hdt-pgtest
TEST_ROLE=hdt_test
# Its password is no secret: the role exists only on this throw-away server.
PASSWORD_ROLE=hdt_pw
PASSWORD_ROLE_PASSWORD=hdt-pw-test

die() {
    echo "pg-test-server: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start DIR [--tcp PORT] | stop DIR" >&2
    exit 2
}

[ $# -eq 2 ] || { [ $# -eq 4 ] && [ "$1" = start ] && [ "$3" = --tcp ]; } || usage
# The caller's libpq settings (PGPORT, PGHOST, ...) would lead psql elsewhere.
unset PGHOST PGHOSTADDR PGPORT PGUSER PGDATABASE PGOPTIONS PGSERVICE PGSSLMODE
action=$1
dir=$2
tcp_port=${4:-}

# Runs a server command as the user the server runs as.
as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u "$SERVER_USER" -- "$@"
    else
        "$@"
    fi
}

# Whether the server of folder $1 was killed: its process is gone, or a zombie
# no one reaps (in a container whose first process reaps none), which pg_ctl
# still takes for a running server.
postmaster_dead() {
    pid=$(head -n 1 "$1/data/postmaster.pid" 2>/dev/null) || return 0
    [ -r "/proc/$pid/stat" ] || return 0
    state=$(sed 's/.*) //' "/proc/$pid/stat" | cut -d' ' -f1)
    [ "$state" = Z ]
}

stop_server() {
    [ -f "$dir/cluster" ] || return 0
    cluster=$(cat "$dir/cluster")
    # A server that died already leaves only its folder to remove.
    if [ -n "$cluster" ] && [ -d "$cluster/data" ] &&
        as_server "$PG_BIN/pg_ctl" status -D "$cluster/data" >/dev/null 2>&1; then
        as_server "$PG_BIN/pg_ctl" stop -D "$cluster/data" -m fast -w -t 60 >/dev/null ||
            postmaster_dead "$cluster" || die "the server in $cluster did not stop"
    fi
    # Only a folder this script made: its name is mktemp's.
    case "$cluster" in
    */hdt-pg.*) rm -rf "$cluster" ;;
    esac
}

# Removes DIR, which holds nothing but what start wrote there: a folder named
# by mistake keeps whatever else it holds.
remove_dir() {
    [ -d "$dir" ] || return 0
    rm -f "$dir/uri" "$dir/uri.new" "$dir/cluster" "$dir/pgpass"
    rmdir "$dir" 2>/dev/null || die "$dir holds files not of this script's: left as it is"
}

case "$action" in
stop)
    stop_server
    remove_dir
    ;;
start)
    [ -x "$PG_BIN/initdb" ] && [ -x "$PG_BIN/pg_ctl" ] ||
        die "PostgreSQL 15 is not installed ($PG_BIN/initdb): run scripts/install-deps.sh"
    # What an earlier run left behind (it died before its stop) goes first.
    stop_server
    remove_dir
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)

    if [ "$(id -u)" -eq 0 ] && ! id -u "$SERVER_USER" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            "$SERVER_USER" || die "cannot create the system user $SERVER_USER"
    fi
    cluster=$(mktemp -d -t hdt-pg.XXXXXXXX)
    echo "$cluster" >"$dir/cluster"
    if [ "$(id -u)" -eq 0 ]; then
        chown "$SERVER_USER" "$cluster"
    fi
    log="$cluster/server.log"

    host_auth=reject
    [ -z "$tcp_port" ] || host_auth=scram-sha-256
    # Checksums, fsync and full pages would only slow the tests: a crashed
    # test server is thrown away, never recovered.
    as_server "$PG_BIN/initdb" -D "$cluster/data" -U postgres --auth-local=trust \
        --auth-host=$host_auth -E UTF8 --locale=C.UTF-8 --no-sync >"$cluster/initdb.log" 2>&1 || {
        cat "$cluster/initdb.log" >&2
        die "initdb failed"
    }
    # One role logs in with a password, for the tests of asking for it; the
    # rule goes before initdb's trust for everyone.
    { echo "local all $PASSWORD_ROLE scram-sha-256"; cat "$cluster/data/pg_hba.conf"; } \
        >"$cluster/pg_hba.new"
    as_server cp "$cluster/pg_hba.new" "$cluster/data/pg_hba.conf"
    if [ -n "$tcp_port" ]; then
        PORT=$tcp_port
        echo "listen_addresses = '127.0.0.1'" >>"$cluster/data/postgresql.conf"
    else
        cat >>"$cluster/data/postgresql.conf" <<EOF
listen_addresses = ''
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
    fi
    cat >>"$cluster/data/postgresql.conf" <<EOF
unix_socket_directories = '$cluster'
unix_socket_permissions = 0777
port = $PORT
max_connections = 200
EOF
    if ! as_server "$PG_BIN/pg_ctl" start -D "$cluster/data" -l "$log" -w -t 60 >/dev/null; then
        cat "$log" >&2 || true
        die "the server did not start"
    fi
    as_server "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$cluster" -p "$PORT" -U postgres -d postgres \
        -c "create role $TEST_ROLE login createdb" \
        -c "create database $TEST_ROLE owner $TEST_ROLE" \
        -c "create role $PASSWORD_ROLE login password '$PASSWORD_ROLE_PASSWORD'" \
        -c "create database $PASSWORD_ROLE owner $PASSWORD_ROLE" >/dev/null ||
        die "cannot create the role and database $TEST_ROLE"
    if [ -n "$tcp_port" ]; then
        # A password of this run's only, for libpq's password file.
        password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
        as_server "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$cluster" -p "$PORT" -U postgres \
            -d postgres -c "alter role $TEST_ROLE password '$password'" >/dev/null ||
            die "cannot set the password of $TEST_ROLE"
        (umask 077 && echo "127.0.0.1:$PORT:*:$TEST_ROLE:$password" >"$dir/pgpass")
        echo "postgresql://$TEST_ROLE@127.0.0.1:$PORT/$TEST_ROLE" >"$dir/uri.new"
        mv "$dir/uri.new" "$dir/uri"
        exit 0
    fi
    # The socket folder sits in a query parameter: libpq takes a path there.
    # The port names the socket, and is written out so that no PGPORT of the
    # tester's changes it.
    echo "postgresql://$TEST_ROLE@/$TEST_ROLE?host=$cluster&port=$PORT" >"$dir/uri.new"
    mv "$dir/uri.new" "$dir/uri"
    ;;
*)
    usage
    ;;
esac
