#!/bin/sh
# Writes and signs 32,767 transfer records with a PKCS#12 certificate, and the
# floor for the same data (floor.sh); prints the medians and their ratio.
# Usage: bench/signing/run.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
records=32767
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

cmake --build "$build" --target bench_signing >/dev/null
"$build/bench/signing/bench_signing" --make-store "$work/userdb.mdb" "$records"
# A throwaway certificate for the benchmark only.
openssl req -x509 -newkey rsa:2048 -noenc -days 30 -subj "/OU=KWN/CN=benchmark only" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -certpbe NONE \
    -passout pass:bench -out "$work/bench.p12"

out="$work/out.plz"
HDT_BENCH_PASSWORD=bench hyperfine --warmup 2 --runs 15 --export-json "$work/result.json" \
    -n writer "$build/bench/signing/bench_signing $work/userdb.mdb $work/bench.p12 $out" \
    -n "writer, fields by name" \
    "$build/bench/signing/bench_signing $work/userdb.mdb $work/bench.p12 $out --by-name" \
    -n "floor, record lines" "sh bench/signing/floor.sh $work" \
    -n "floor, plain rows" "sh bench/signing/floor.sh $work plain"

python3 - "$work/result.json" <<'PY'
import json, sys
median = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
for name, value in median.items():
    print("median %-24s %.3f s" % (name, value))
for writer in ("writer", "writer, fields by name"):
    for floor in ("floor, record lines", "floor, plain rows"):
        print("ratio %s / %s: %.2f" % (writer, floor, median[writer] / median[floor]))
PY
