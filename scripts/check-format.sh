#!/bin/sh
# Fails, naming each file and line, when a C or C++ source of the project is
# not laid out as .clang-format says. Run by ctest (source_format) in a build
# configured with -DHDT_FORMAT_CHECK=ON; `clang-format -i FILE` fixes a file.
# Usage: scripts/check-format.sh [CLANG_FORMAT]   (default: clang-format)
set -eu
cd "$(dirname "$0")/.."
clang_format="${1:-clang-format}"
# Fixtures and seed inputs are data, not sources.
find src cli app tools tests fuzz bench -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' -o -name '*.hpp' \) \
    ! -path 'tests/data/*' ! -path 'fuzz/corpus/*' -print0 |
    xargs -0 "$clang_format" --dry-run --Werror --style=file
