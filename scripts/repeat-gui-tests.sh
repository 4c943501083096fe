#!/bin/sh
# Runs every test program that shows widgets RUNS times (default 30), headless,
# and says per program how many runs failed. A GUI test that fails even once
# in these runs depends on focus or timing and is to be fixed, not retried.
#
#   scripts/repeat-gui-tests.sh [RUNS]
#
# Needs a build in build/ (scripts/build.sh). JOBS (default: the number of
# processors) runs that many programs' runs side by side; every run gets a data
# folder and a temporary folder of its own, so runs never share a file. The
# output of failed runs is kept in build/gui-repeat/ for reading.
set -eu
cd "$(dirname "$0")/.."

runs=${1:-30}
case $runs in
'' | *[!0-9]* | 0)
    echo "usage: $0 [RUNS]" >&2
    exit 2
    ;;
esac
jobs=${JOBS:-$(nproc)}
build=$(pwd)/build
out=$build/gui-repeat
[ -d "$build/tests" ] || {
    echo "no build in $build: run scripts/build.sh first" >&2
    exit 2
}

# The GUI test programs are those linked against Qt Widgets.
programs=$(find "$build/tests" -type f -name 'tst_*' -perm -u+x | sort | while read -r exe; do
    if readelf -d "$exe" 2>/dev/null | grep -q 'NEEDED.*libQt6Widgets'; then echo "$exe"; fi
done)
[ -n "$programs" ] || {
    echo "no GUI test programs found under $build/tests" >&2
    exit 2
}

rm -rf "$out"
mkdir -p "$out"

# One line per run: "PROGRAM RUN". Each run starts in the program's own build
# folder (as ctest starts it) with the environment ctest gives it.
for exe in $programs; do
    i=1
    while [ "$i" -le "$runs" ]; do
        echo "$exe $i"
        i=$((i + 1))
    done
done | xargs -P "$jobs" -n 2 sh -c '
    out=$1 exe=$2 run=$3
    name=$(basename "$exe")
    scratch=$(mktemp -d)
    mkdir "$scratch/data" "$scratch/tmp"
    if (cd "$(dirname "$exe")" &&
        QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_DATA_HOME="$scratch/data" \
            TMPDIR="$scratch/tmp" timeout 300 "$exe") >"$scratch/log" 2>&1; then
        echo "$name ok" >>"$out/results"
    else
        echo "$name FAIL" >>"$out/results"
        mv "$scratch/log" "$out/$name.run$run.log"
    fi
    rm -rf "$scratch"
' sh "$out"

# Short appends to one file opened for appending do not interleave.
status=0
for exe in $programs; do
    name=$(basename "$exe")
    failed=$(grep -c "^$name FAIL\$" "$out/results" || true)
    done_runs=$(grep -c "^$name " "$out/results" || true)
    printf '%-28s %3d of %3d runs failed\n' "$name" "$failed" "$done_runs"
    if [ "$failed" -ne 0 ] || [ "$done_runs" -ne "$runs" ]; then status=1; fi
done
if [ "$status" -ne 0 ]; then
    echo "logs of the failed runs: $out/" >&2
fi
exit "$status"
