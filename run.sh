#!/bin/sh
# Installs what is missing, builds, prepares build/app/ and starts the program.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
scripts/demo-cert.sh build/app/certs
exec build/app/huidantong "$@"
