#!/bin/sh
# A 500-record payroll list imported by the companion from a workbook (.xlsx)
# and from the same records as a comma-separated list (.csv), as whole
# processes: medians, the ratio (goal: the workbook within 1.5 times the
# list) and the peak resident memory of each.
# The workbook is written by openpyxl (Debian's python3-openpyxl), as in the
# tests; the list is made from that workbook's own cells.
# Usage: bench/xlsx/run.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cmake --build "$build" --target huidantong-cli >/dev/null
cli="$(pwd)/$build/app/huidantong-cli"

/usr/bin/python3 tests/data/lists/make_workbooks.py "$work"
/usr/bin/python3 - "$work/payroll-500.xlsx" "$work/payroll-500.csv" <<'PY'
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
lines = [",".join("" if v is None else (("%.2f" % v).rstrip("0").rstrip(".") if isinstance(v, float) else str(v))
                  for v in row) for row in sheet.iter_rows(values_only=True)]
open(sys.argv[2], "wb").write(("\r\n".join(lines) + "\r\n").encode("gbk"))
PY
cp "$build/app/userdb.mdb" "$work/csv.mdb"
cp "$build/app/userdb.mdb" "$work/xlsx.mdb"
# Both imports store the same batch.
"$cli" --yes --db "$work/csv.mdb" import-payroll "$work/payroll-500.csv" 2>/dev/null
"$cli" --yes --db "$work/xlsx.mdb" import-payroll "$work/payroll-500.xlsx" 2>/dev/null
a=$("$cli" --db "$work/csv.mdb" list payroll | cut -f2-)
b=$("$cli" --db "$work/xlsx.mdb" list payroll | cut -f2-)
[ "$a" = "$b" ] || { echo "the two imports differ" >&2; exit 1; }

hyperfine --warmup 3 --runs 30 --export-json "$work/result.json" --style none \
    -n csv "$cli --yes --db $work/csv.mdb import-payroll $work/payroll-500.csv" \
    -n xlsx "$cli --yes --db $work/xlsx.mdb import-payroll $work/payroll-500.xlsx"

peak() {  # peak resident memory of one run, in MiB
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1 | awk '{printf "%.1f", $1 / 1024}'
}
python3 - "$work/result.json" <<'PY'
import json, sys
median = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
for name, value in median.items():
    print("median %-5s %.4f s" % (name, value))
print("ratio xlsx / csv: %.2f (at most 1.5)" % (median["xlsx"] / median["csv"]))
PY
echo "peak memory csv:  $(peak "$cli" --yes --db "$work/csv.mdb" import-payroll "$work/payroll-500.csv") MiB"
echo "peak memory xlsx: $(peak "$cli" --yes --db "$work/xlsx.mdb" import-payroll "$work/payroll-500.xlsx") MiB"
