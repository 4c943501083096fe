#!/bin/sh
# The companion as whole processes on 8,192 and 32,767 records, each beside
# its floor of tools the project did not write, in one run:
#   load-transfers, load-payroll  against xmllint --stream over the file plus
#                                 sqlite3 .import of the same rows as CSV;
#   verify                        against xmllint --stream --noout plus
#                                 openssl cms -verify of the extracted signature;
#   write-transfers               against bench/signing/floor.sh DIR plain;
#   write-payroll                 against bench/signing/floor.sh DIR payroll-plain
#                                 (and, for scale, DIR payroll: the same record
#                                 lines as the file, built by sqlite3).
# Prints the medians, the ratios and the peak resident memory of each command
# (/usr/bin/time), so that memory can be compared between the two sizes.
# Usage: bench/stream/run.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT INT TERM
cmake --build "$build" --target huidantong-cli bench_transfer bench_payroll >/dev/null
cli="$(pwd)/$build/app/huidantong-cli"

# A throwaway certificate for the benchmark only.
openssl req -x509 -newkey rsa:2048 -noenc -days 30 -subj "/OU=KWN/CN=benchmark only" \
    -keyout "$root/key.pem" -out "$root/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$root/key.pem" -in "$root/cert.pem" -certpbe NONE \
    -passout pass:bench -out "$root/bench.p12"
echo bench > "$root/pin.txt"

peak() {  # peak resident memory of one run, in MiB
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1 | awk '{printf "%.1f", $1 / 1024}'
}

for records in 8192 32767; do
    work="$root/$records"
    mkdir -p "$work"
    cp "$root/key.pem" "$root/cert.pem" "$work/"
    "$build/bench/transfer/bench_transfer" make-store "$work/userdb.mdb" "$records"
    "$build/bench/payroll/bench_payroll" make-store "$work/payroll.mdb" "$records"
    mkdir -p "$work/payroll"
    cp "$root/key.pem" "$root/cert.pem" "$work/payroll/"
    ln -s ../payroll.mdb "$work/payroll/userdb.mdb"
    sign="--cert $root/bench.p12 --pin-file $root/pin.txt"
    "$cli" --db "$work/userdb.mdb" write-transfers "$work/batch.plz" $sign 2>/dev/null
    "$cli" --db "$work/payroll.mdb" write-payroll "$work/batch.dfz" $sign 2>/dev/null
    cp "$work/userdb.mdb" "$work/load.mdb"
    cp "$work/payroll.mdb" "$work/payload.mdb"
    "$cli" --yes --db "$work/load.mdb" load-transfers "$work/batch.plz" 2>/dev/null
    "$cli" --yes --db "$work/payload.mdb" load-payroll "$work/batch.dfz" 2>/dev/null

    # The loads' floors: the same rows as CSV, imported into a file store.
    sqlite3 -csv "$work/load.mdb" "select * from payment order by enter_no" > "$work/payment.csv"
    sqlite3 -csv "$work/payload.mdb" "select * from laborage order by enter_no" \
        > "$work/laborage.csv"
    cp "$work/load.mdb" "$work/floor.mdb"
    cp "$work/payload.mdb" "$work/payfloor.mdb"
    cat > "$work/floor.sh" <<SH
set -e
xmllint --stream "\$1" >/dev/null
sqlite3 "\$2" "delete from \$3" ".import --csv \$4 \$3"
SH
    # verify's floor: the signature as the file carries it.
    sed -n 's:.*<SignedData>\(.*\)</SignedData>.*:\1:p' "$work/batch.plz" | base64 -d \
        > "$work/sig.der"
    cat > "$work/verify-floor.sh" <<SH
set -e
xmllint --stream --noout "\$1"
openssl cms -verify -binary -inform DER -in "$work/sig.der" -CAfile "$work/cert.pem" \
    -purpose any -out /dev/null 2>/dev/null
SH

    echo "== $records records: $(du -h "$work/batch.plz" | cut -f1) transfer file"
    hyperfine --warmup 1 --runs 5 --export-json "$work/result.json" --style none \
        -n load-transfers "$cli --yes --db $work/load.mdb load-transfers $work/batch.plz" \
        -n "load floor" "sh $work/floor.sh $work/batch.plz $work/floor.mdb payment $work/payment.csv" \
        -n load-payroll "$cli --yes --db $work/payload.mdb load-payroll $work/batch.dfz" \
        -n "payroll load floor" \
        "sh $work/floor.sh $work/batch.dfz $work/payfloor.mdb laborage $work/laborage.csv" \
        -n verify "$cli verify $work/batch.plz" \
        -n "verify floor" "sh $work/verify-floor.sh $work/batch.plz" \
        -n write-transfers "$cli --yes --db $work/userdb.mdb write-transfers $work/out.plz $sign" \
        -n "write floor" "sh bench/signing/floor.sh $work plain" \
        -n write-payroll "$cli --yes --db $work/payroll.mdb write-payroll $work/out.dfz $sign" \
        -n "payroll write floor" "sh bench/signing/floor.sh $work/payroll payroll-plain" \
        -n "payroll record lines" "sh bench/signing/floor.sh $work/payroll payroll" >/dev/null 2>&1

    python3 - "$work/result.json" <<'PY'
import json, sys
median = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
for name, value in median.items():
    print("median %-20s %.3f s" % (name, value))
for ours, floor, goal in (("load-transfers", "load floor", 1.5),
                          ("load-payroll", "payroll load floor", None),
                          ("verify", "verify floor", 1.3),
                          ("write-transfers", "write floor", 1.3),
                          ("write-payroll", "payroll write floor", 1.3),
                          ("write-payroll", "payroll record lines", 1.3)):
    goal = "(at most %s)" % goal if goal else "(no goal set)"
    print("ratio %-16s / %-18s %.2f %s" % (ours, floor, median[ours] / median[floor], goal))
PY
    echo "peak load-transfers  $(peak "$cli" --yes --db "$work/load.mdb" load-transfers "$work/batch.plz") MiB"
    echo "peak load-payroll    $(peak "$cli" --yes --db "$work/payload.mdb" load-payroll "$work/batch.dfz") MiB"
    echo "peak verify          $(peak "$cli" verify "$work/batch.plz") MiB"
    echo "peak write-transfers $(peak "$cli" --yes --db "$work/userdb.mdb" write-transfers "$work/out.plz" $sign) MiB"
    echo "peak write-payroll   $(peak "$cli" --yes --db "$work/payroll.mdb" write-payroll "$work/out.dfz" $sign) MiB"
done
