#!/bin/sh
# Upload files of nested Record elements, 32,000 and 100,000 levels deep, given
# to load-transfers: the load refuses them once they are deeper than any record
# file, so its time stays flat whatever the depth. Floor: xmllint --stream
# --huge reading the same file. Prints hyperfine's medians and the ratios.
# Usage: bench/stream/deep.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cmake --build "$build" --target huidantong-cli bench_transfer >/dev/null
cli="$(pwd)/$build/app/huidantong-cli"
"$build/bench/transfer/bench_transfer" make-store "$work/userdb.mdb" 1

for levels in 32000 100000; do
    file="$work/deep$levels.plz"
    {
        printf '<?xml version="1.0" encoding="GB2312"?>\r\n<BPFile>'
        awk -v n="$levels" 'BEGIN { for (i = 0; i < n; i++) printf "<Record>";
                                    for (i = 0; i < n; i++) printf "</Record>" }'
        printf '</BPFile>\r\n'
    } > "$file"
    hyperfine --warmup 1 --runs 10 --ignore-failure --export-csv "$work/$levels.csv" \
        -n "load-transfers" "$cli --yes --db $work/userdb.mdb load-transfers $file" \
        -n "floor" "xmllint --stream --noout --huge $file" >/dev/null 2>&1
    # Columns: command,mean,stddev,median,...
    awk -F, -v levels="$levels" 'NR == 2 { load = $4 } NR == 3 { floor = $4 }
        END { printf "%d levels: load-transfers %.1f ms, floor %.1f ms, ratio %.2f\n",
                     levels, load * 1000, floor * 1000, load / floor }' "$work/$levels.csv"
done
