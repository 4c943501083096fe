#!/bin/sh
# Installs what is missing, builds and runs every test, headless. The tests
# include making the Debian package, build/huidantong_<version>_<arch>.deb.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@")
# The readers of outside files, fuzzed a few seconds each when clang is there.
if command -v clang++ >/dev/null 2>&1; then
    scripts/fuzz.sh 5
fi
