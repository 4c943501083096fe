#!/bin/sh
# Installs what is missing, builds and runs every test, headless. The tests
# include making the Debian package, build/huidantong_<version>_<arch>.deb.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
