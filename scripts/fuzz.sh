#!/bin/sh
# Builds the readers' libFuzzer targets with clang in build-fuzz/ and runs each
# for SECONDS (default 5) over a copy of its seed corpus in fuzz/corpus/.
# A crash, a sanitizer report or a broken expectation fails the run; the input
# that caused it is left in build-fuzz/ (crash-*, oom-*, timeout-*).
# Usage: scripts/fuzz.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-5}"
if [ ! -f build-fuzz/build.ninja ]; then
    launcher=""
    if command -v ccache >/dev/null 2>&1; then launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"; fi
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DHDT_FUZZ=ON -DBUILD_TESTING=OFF $launcher >/dev/null
fi
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_list fuzz_upload fuzz_items
for reader in list upload items; do
    corpus=$(mktemp -d)
    log="$corpus.log"
    cp fuzz/corpus/"$reader"/* "$corpus"/
    # Qt keeps some allocations until exit; leaks are not what is looked for.
    if (cd build-fuzz && ./fuzz/fuzz_"$reader" -max_total_time="$seconds" -detect_leaks=0 \
        "$corpus" >"$log" 2>&1); then
        echo "fuzz_$reader: $(grep -E '^Done' "$log")"
        rm -rf "$corpus" "$log"
    else
        tail -n 40 "$log" >&2
        rm -rf "$corpus" "$log"
        echo "fuzz_$reader failed; the input is in build-fuzz/" >&2
        exit 1
    fi
done
