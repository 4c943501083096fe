#!/bin/sh
# The companion's batch-transfer work on 32,767 instructions with the store on
# PostgreSQL over this machine's loopback, against the same on a SQLite file
# and, for the load, against psql's \copy of the same rows:
#   write    huidantong-cli write-transfers OUT.plz, signed with a PKCS#12 file
#   review   huidantong-cli review transfers OUT.pdf
#   load     huidantong-cli load-transfers FILE.plz (the batch replaced)
#   \copy    psql: the batch deleted and the same rows copied in, one transaction
# Each is a whole process, timed in turns round by round (interleave.py), with
# its median and peak memory and the ratios PostgreSQL / SQLite and
# load / \copy. The server is one of the run's own (scripts/pg-test-server.sh
# --tcp: a password from libpq's password file, the server's durable writes),
# stopped at the end.
# Usage: bench/pg/run.sh [BUILD_DIR [ROUNDS]]   (default: build 7)
#        BENCH_PG_PORT sets the server's port (default 55432).
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
rounds="${2:-7}"
port="${BENCH_PG_PORT:-55432}"
records=32767
work=$(mktemp -d)
server="$work/server"
trap 'sh scripts/pg-test-server.sh stop "$server" >/dev/null 2>&1 || true; rm -rf "$work"' \
    EXIT INT TERM

cmake --build "$build" --target bench_transfer huidantong-cli >/dev/null
export QT_QPA_PLATFORM=offscreen
bench="$build/bench/transfer/bench_transfer"
cli="$build/app/huidantong-cli"

sh scripts/pg-test-server.sh start "$server" --tcp "$port"
export PGPASSFILE="$server/pgpass"
unset PGHOST PGHOSTADDR PGPORT PGUSER PGDATABASE PGOPTIONS PGSERVICE PGSSLMODE
base=$(cat "$server/uri")
psql -X -q -v ON_ERROR_STOP=1 -d "$base" -c "create database bench" >/dev/null
uri="${base%/*}/bench"

"$bench" make-store "$work/store.mdb" "$records"
"$bench" make-store "$uri" "$records"
# A throwaway certificate for the benchmark only.
openssl req -x509 -newkey rsa:2048 -noenc -days 30 -subj "/OU=KWN/CN=benchmark only" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -certpbe NONE \
    -passout pass:bench -out "$work/bench.p12"
printf 'bench\n' >"$work/pin.txt"
sign="--cert $work/bench.p12 --pin-file $work/pin.txt"

# The file to load, written once from the SQLite store, and the rows the load
# makes of it, as CSV for \copy.
"$cli" --db "$work/store.mdb" --yes write-transfers "$work/batch.plz" $sign >/dev/null
"$cli" --db "$work/store.mdb" --yes load-transfers "$work/batch.plz" >/dev/null
columns="serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,rec_acc_name,rec_bank_id"
columns="$columns,rec_area_no,rec_net_no,pay_amt,remark,user_remark,enter_no,rec_bank_name"
sqlite3 -csv "$work/store.mdb" "select $columns from payment order by enter_no" >"$work/rows.csv"
cat >"$work/copy.sql" <<SQL
delete from payment;
\\copy payment($columns) from '$work/rows.csv' with (format csv)
SQL
"$cli" --db "$uri" --yes load-transfers "$work/batch.plz" >/dev/null
[ "$(psql -X -At -d "$uri" -c "select count(*), sum(pay_amt) from payment")" = \
    "$(sqlite3 "$work/store.mdb" "select count(*) || '|' || sum(pay_amt) from payment")" ] || {
    echo "the two stores differ after the load" >&2
    exit 1
}

python3 bench/support/interleave.py "$rounds" \
    "write postgresql" "$cli --db '$uri' --yes write-transfers $work/pg.plz $sign" \
    "write sqlite" "$cli --db $work/store.mdb --yes write-transfers $work/lite.plz $sign" \
    "review postgresql" "$cli --db '$uri' --yes review transfers $work/pg.pdf" \
    "review sqlite" "$cli --db $work/store.mdb --yes review transfers $work/lite.pdf" \
    "load postgresql" "$cli --db '$uri' --yes load-transfers $work/batch.plz" \
    "load psql copy" "psql -X -q -1 -v ON_ERROR_STOP=1 -d '$uri' -f $work/copy.sql" \
    "load sqlite" "$cli --db $work/store.mdb --yes load-transfers $work/batch.plz" \
    "load postgresql again" "$cli --db '$uri' --yes load-transfers $work/batch.plz"
