#!/bin/sh
# The review sheet (审核单) of 32,767 transfer instructions against writing the
# same rows' upload file, both as whole runs of the companion:
#   review   huidantong-cli review transfers OUT.pdf
#   write    huidantong-cli write-transfers OUT.plz, signed with a PKCS#12 file
# Prints the medians (hyperfine), the ratio review / write, and the peak memory
# (maximum resident set, /usr/bin/time -v) of the review at 3,000 and at 32,767
# records: the sheet reads its rows a chunk at a time, so memory stays bounded.
# Usage: bench/review/run.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

cmake --build "$build" --target bench_transfer huidantong-cli >/dev/null
export QT_QPA_PLATFORM=offscreen
bench="$build/bench/transfer/bench_transfer"
cli="$build/app/huidantong-cli"
"$bench" make-store "$work/large.mdb" 32767
"$bench" make-store "$work/small.mdb" 3000
# A throwaway certificate for the benchmark only.
openssl req -x509 -newkey rsa:2048 -noenc -days 30 -subj "/OU=KWN/CN=benchmark only" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -certpbe NONE \
    -passout pass:bench -out "$work/bench.p12"
printf 'bench\n' > "$work/pin.txt"

hyperfine --warmup 1 --runs 7 --export-json "$work/result.json" \
    -n review "$cli --db $work/large.mdb --yes review transfers $work/out.pdf" \
    -n write "$cli --db $work/large.mdb --yes write-transfers $work/out.plz --cert $work/bench.p12 --pin-file $work/pin.txt"

python3 - "$work/result.json" <<'PY'
import json, sys
median = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
for name, value in median.items():
    print("median %-8s %.3f s" % (name, value))
print("ratio review / write: %.2f" % (median["review"] / median["write"]))
PY
for size in small large; do
    /usr/bin/time -v "$cli" --db "$work/$size.mdb" --yes review transfers "$work/$size.pdf" \
        2>"$work/time.txt" >/dev/null
    printf 'review %-5s %s pages, max RSS %s KiB, %s bytes\n' "$size" \
        "$(pdfinfo "$work/$size.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')" \
        "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")" \
        "$(stat -c %s "$work/$size.pdf")"
done
