#!/bin/sh
# The payroll work on 32,767 rows, with medians and ratios:
#   write    write and sign the upload file with a PKCS#12 certificate, against
#            the signing floor of bench/signing/floor.sh for the same rows;
#   load     read the written file back into the store, against its floor:
#            xmllint --stream over the file plus a sqlite3 import of the same
#            rows in one transaction.
# Usage: bench/payroll/run.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
records=32767
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
bench="$build/bench/payroll/bench_payroll"

cmake --build "$build" --target bench_payroll >/dev/null
"$bench" make-store "$work/userdb.mdb" "$records"
# A throwaway certificate for the benchmark only.
openssl req -x509 -newkey rsa:2048 -noenc -days 30 -subj "/OU=KWN/CN=benchmark only" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -certpbe NONE \
    -passout pass:bench -out "$work/bench.p12"
export HDT_BENCH_PASSWORD=bench

# The file to load, and the same rows as plain SQL for the load's floor.
"$bench" write "$work/userdb.mdb" "$work/bench.p12" "$work/batch.dfz" 2>/dev/null
cp "$work/userdb.mdb" "$work/load.mdb"
"$bench" load "$work/load.mdb" "$work/batch.dfz" 2>/dev/null
cp "$work/load.mdb" "$work/floor.mdb"
{
    echo "begin; delete from laborage;"
    sqlite3 "$work/load.mdb" "select 'insert into laborage(serial_no,acc_no,pay_amount,remark,
        enter_no) values(' || quote(serial_no) || ',' || quote(acc_no) || ',' || pay_amount ||
        ',' || quote(remark) || ',' || enter_no || ');' from laborage order by enter_no"
    echo "commit;"
} > "$work/rows.sql"

hyperfine --warmup 2 --runs 15 --export-json "$work/result.json" \
    -n write "$bench write $work/userdb.mdb $work/bench.p12 $work/out.dfz" \
    -n "signing floor" "sh bench/signing/floor.sh $work payroll" \
    -n load "$bench load $work/load.mdb $work/batch.dfz" \
    -n "load floor" "sh -c 'xmllint --stream $work/batch.dfz >/dev/null && sqlite3 $work/floor.mdb < $work/rows.sql'"

python3 - "$work/result.json" <<'PY'
import json, sys
median = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
for name, value in median.items():
    print("median %-14s %.3f s" % (name, value))
print("ratio write / signing floor: %.2f (at most 2)" % (median["write"] / median["signing floor"]))
print("ratio load / load floor:     %.2f (at most 3)" % (median["load"] / median["load floor"]))
PY
