#!/usr/bin/env bash
# Runs each test program once with all its tests in one process, in shuffled order, so that
# no test can lean on what another left behind (ctest runs every test in a process of its
# own, which hides that). The seed changes from run to run and is printed; repeat a failure
# with CORVANE_SHUFFLE_SEED=N.
#   scripts/shuffled_tests.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/shuffled_tests.sh BUILD_DIR}
seed=${CORVANE_SHUFFLE_SEED:-$(( $(date +%s) % 99999 + 1 ))}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" CORVANE_TEST_MACHINE=check
run_one() {
  local program=$1 log=$2/$(basename "$1").log
  if ! timeout 1800 "$program" --gtest_shuffle --gtest_random_seed="$3" --gtest_brief=1 >"$log" 2>&1; then
    echo "shuffled: $(basename "$program") failed (seed $3):"
    cat "$log"
    return 1
  fi
}
export -f run_one
programs=$(find "$build/tests" -maxdepth 1 -type f -name 'test_*' -perm -u+x | sort)
if ! printf '%s\n' $programs | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$logs" "$seed"; then
  exit 1
fi
echo "shuffled: $(printf '%s\n' $programs | wc -l) test programs passed in one process each (seed $seed)"
