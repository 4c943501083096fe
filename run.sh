#!/bin/sh
# Installs what is missing, builds, prepares build/app/ and starts the program.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
# A demo certificate in build/app/certs/ unless a certificate is there.
build/app/huidantong-cli demo-cert >/dev/null || true
# Where the store is, and its initial password while it still has it.
build/app/huidantong-cli store-info >/dev/null || true
exec build/app/huidantong "$@"
