#!/bin/sh
# Installs the Debian packages the project needs, only those still missing.
set -eu
PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev libsqlite3-dev libxml2-dev
libgnutls28-dev libp11-kit-dev p11-kit fonts-wqy-microhei qt6-translations-l10n
softhsm2 opensc gnutls-bin openssl sqlite3 libxml2-utils xdg-utils
dpkg-dev desktop-file-utils lintian appstream man-db clang libclang-rt-14-dev poppler-utils
libzip-dev libxlsxwriter-dev python3-openpyxl libxcb1-dev clang-format
libpq-dev postgresql-15"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
