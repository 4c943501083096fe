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
# (bench/support/interleave.py), so that memory can be compared between the
# two sizes.
# Usage: bench/stream/run.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 9)
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
rounds="${2:-9}"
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
    # Each command beside its floor, taking turns round by round: on a shared
    # machine a busy moment then costs both sides of a ratio alike.
    python3 bench/support/interleave.py "$rounds" \
        load-transfers "$cli --yes --db $work/load.mdb load-transfers $work/batch.plz" \
        "load floor" "sh $work/floor.sh $work/batch.plz $work/floor.mdb payment $work/payment.csv" \
        load-payroll "$cli --yes --db $work/payload.mdb load-payroll $work/batch.dfz" \
        "payroll load floor" \
        "sh $work/floor.sh $work/batch.dfz $work/payfloor.mdb laborage $work/laborage.csv" \
        verify "$cli verify $work/batch.plz" \
        "verify floor" "sh $work/verify-floor.sh $work/batch.plz" \
        write-transfers "$cli --yes --db $work/userdb.mdb write-transfers $work/out.plz $sign" \
        "write floor" "sh bench/signing/floor.sh $work plain" \
        write-payroll "$cli --yes --db $work/payroll.mdb write-payroll $work/out.dfz $sign" \
        "payroll write floor" "sh bench/signing/floor.sh $work/payroll payroll-plain" \
        "write-payroll " "$cli --yes --db $work/payroll.mdb write-payroll $work/out.dfz $sign" \
        "payroll record lines" "sh bench/signing/floor.sh $work/payroll payroll" 2>/dev/null
    echo "goals: load-transfers 1.5, verify 1.3, write-transfers 1.3, write-payroll 1.3" \
         "(load-payroll: none)"
done
