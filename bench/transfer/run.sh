#!/bin/sh
# The batch-transfer work on 32,767 instructions, with medians and ratios:
#   reload   the list into the tab's grid (median of in-process runs);
#   write    write and sign the upload file with a PKCS#12 certificate, against
#            the signing floor of bench/signing/floor.sh for the same rows;
#   load     read the written file back into the store, against its floor:
#            xmllint --stream over the file plus a sqlite3 import of the same
#            rows in one transaction.
# Usage: bench/transfer/run.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
records=32767
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
bench="$build/bench/transfer/bench_transfer"

cmake --build "$build" --target bench_transfer >/dev/null
export QT_QPA_PLATFORM=offscreen
"$bench" make-store "$work/userdb.mdb" "$records"
# A throwaway certificate for the benchmark only.
openssl req -x509 -newkey rsa:2048 -noenc -days 30 -subj "/OU=KWN/CN=benchmark only" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -certpbe NONE \
    -passout pass:bench -out "$work/bench.p12"
export HDT_BENCH_PASSWORD=bench

"$bench" reload "$work/userdb.mdb" 15 2>/dev/null

# The file to load, and the same rows as plain SQL for the load's floor.
"$bench" write "$work/userdb.mdb" "$work/bench.p12" "$work/batch.plz" 2>/dev/null
cp "$work/userdb.mdb" "$work/load.mdb"
"$bench" load "$work/load.mdb" "$work/batch.plz" 2>/dev/null
cp "$work/load.mdb" "$work/floor.mdb"
{
    echo "begin; delete from payment;"
    sqlite3 "$work/load.mdb" "select 'insert into payment(serial_no,pay_acc_no,pay_acc_name,
        rec_acc_type,rec_acc_no,rec_acc_name,rec_bank_name,rec_bank_id,rec_area_no,rec_net_no,
        pay_amt,remark,user_remark,enter_no) values(' || quote(serial_no) || ',' ||
        quote(pay_acc_no) || ',' || quote(pay_acc_name) || ',' || quote(rec_acc_type) || ',' ||
        quote(rec_acc_no) || ',' || quote(rec_acc_name) || ',' || quote(rec_bank_name) || ',' ||
        quote(rec_bank_id) || ',' || quote(rec_area_no) || ',' || quote(rec_net_no) || ',' ||
        pay_amt || ',' || quote(remark) || ',' || quote(user_remark) || ',' || enter_no || ');'
        from payment order by enter_no"
    echo "commit;"
} > "$work/rows.sql"

hyperfine --warmup 2 --runs 15 --export-json "$work/result.json" \
    -n write "$bench write $work/userdb.mdb $work/bench.p12 $work/out.plz" \
    -n "signing floor" "sh bench/signing/floor.sh $work" \
    -n load "$bench load $work/load.mdb $work/batch.plz" \
    -n "load floor" "sh -c 'xmllint --stream $work/batch.plz >/dev/null && sqlite3 $work/floor.mdb < $work/rows.sql'"

python3 - "$work/result.json" <<'PY'
import json, sys
median = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
for name, value in median.items():
    print("median %-14s %.3f s" % (name, value))
print("ratio write / signing floor: %.2f (at most 2)" % (median["write"] / median["signing floor"]))
print("ratio load / load floor:     %.2f (at most 3)" % (median["load"] / median["load floor"]))
PY
