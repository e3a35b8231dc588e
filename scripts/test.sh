#!/usr/bin/env bash
# Builds Corvane (installing what is missing) and runs every test.
#   scripts/test.sh             release build in build/
#   scripts/test.sh --sanitize  the same tests under ASan+UBSan in build-asan/
#   scripts/test.sh --fuzz      each fuzz target over its seed corpus (no mutation)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh "$@"
if [ "${1:-}" = "--fuzz" ]; then
  artifacts=$(mktemp -d)
  trap 'rm -rf "$artifacts"' EXIT
  for source in fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    corpus=fuzz/corpus/${name#fuzz_}
    log=$artifacts/$name.log
    if ! "build-fuzz/fuzz/$name" -artifact_prefix="$artifacts/" -timeout=60 -rss_limit_mb=4096 "$corpus"/* >"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    echo "fuzz: $name ran $(grep -c '^Executed' "$log") seeds of $corpus/"
  done
  exit 0
fi
build=build
[ "${1:-}" = "--sanitize" ] && build=build-asan
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
bash scripts/shuffled_tests.sh "$build"
