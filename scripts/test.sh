#!/usr/bin/env bash
# Builds Corvane (installing what is missing) and runs every test.
#   scripts/test.sh             release build in build/
#   scripts/test.sh --sanitize  the same tests under ASan+UBSan in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh "$@"
build=build
[ "${1:-}" = "--sanitize" ] && build=build-asan
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
