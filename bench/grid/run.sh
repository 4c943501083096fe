#!/bin/sh
# The transfer list on screen with 32,767 instructions, each against a bare Qt
# floor over the same query, on the offscreen platform (both sides alike):
#   reload   a whole process that fills the transfer tab once and shows it
#            until the rows are painted, against a bare QTableView over a
#            minimal model filled by the same query (goal: at most 1.5x);
#   switch   the longest time the event loop is blocked when the main window
#            switches to the transfer tab, against a QTabWidget whose bare
#            view refills from the query on the switch (goal: no longer);
#   find     each keystroke in the transfer tab's find box until the grid is
#            drawn again (goal: the longest well under 100 ms).
# Usage: bench/grid/run.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 30)
set -eu
cd "$(dirname "$0")/../.."
build="${1:-build}"
rounds="${2:-30}"
records=32767
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

cmake --build "$build" --target bench_grid bench_transfer >/dev/null
export QT_QPA_PLATFORM=offscreen
"$build/bench/transfer/bench_transfer" make-store "$work/userdb.mdb" "$records" 2>/dev/null
grid="$build/bench/grid/bench_grid"

echo "reload of $records instructions, whole processes, $rounds interleaved rounds:"
python3 bench/support/interleave.py "$rounds" \
    tab "$grid tab $work/userdb.mdb" bare "$grid bare $work/userdb.mdb"
echo "goal: ratio tab / bare at most 1.5"

# Each process switches five times; the pair takes turns so that a busy
# moment of the machine costs both alike.
echo "tab switch to $records instructions, longest event-loop block:"
python3 - "$grid" "$work/userdb.mdb" "$rounds" <<'PY'
import re, statistics, subprocess, sys
grid, store, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
blocks = {"switch": [], "switch-bare": []}
for _ in range(max(1, rounds // 3)):
    for name in blocks:
        out = subprocess.run([grid, name, store, "5"], capture_output=True, text=True,
                             check=True).stdout
        blocks[name].append(float(re.search(r"median ([0-9.]+) ms", out).group(1)))
median = {name: statistics.median(values) for name, values in blocks.items()}
for name, value in median.items():
    print("median %-12s %7.1f ms" % (name, value))
print("ratio  switch / switch-bare %.2f (goal: at most 1)" % (median["switch"] / median["switch-bare"]))
PY

echo "find box over $records instructions, per keystroke:"
"$grid" find "$work/userdb.mdb"
echo "goal: the longest keystroke well under 100 ms"
