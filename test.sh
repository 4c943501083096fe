#!/bin/sh
# Installs what is missing, builds and runs every test, headless. The tests
# include making the Debian package, build/huidantong_<version>_<arch>.deb.
# The PostgreSQL tests' server is ctest's: pg_server_start starts one of their
# own (scripts/pg-test-server.sh) before them and pg_server_stop ends it.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@")
# The readers of outside files, fuzzed a few seconds each when clang is there.
if command -v clang++ >/dev/null 2>&1; then
    scripts/fuzz.sh 5
fi
