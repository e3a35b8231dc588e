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
    if ! "build-fuzz/fuzz/$name" -artifact_prefix="$artifacts/" -timeout=60 -rss_limit_mb=4096 \
      "fuzz/corpus/${name#fuzz_}"/* >"$artifacts/$name.log" 2>&1; then
      cat "$artifacts/$name.log"
      exit 1
    fi
    echo "fuzz: $name ran $(grep -c '^Executed' "$artifacts/$name.log") seeds of fuzz/corpus/${name#fuzz_}/"
  done
  exit 0
fi
build=build
[ "${1:-}" = "--sanitize" ] && build=build-asan
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
