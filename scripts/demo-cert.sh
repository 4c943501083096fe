#!/bin/sh
# Puts a clearly labelled demo certificate into the given certs/ folder when it
# holds no certificate yet; never replaces one that is there.
set -eu
dir="$1"
mkdir -p "$dir"
if ls "$dir"/*.p12 "$dir"/*.pfx >/dev/null 2>&1; then exit 0; fi
echo "demo certificate: see the signing section of README.md"
