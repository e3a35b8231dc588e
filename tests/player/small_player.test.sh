#!/usr/bin/env bash
# The size-optimised, packed player of the showcase: built once (the layers compiled again
# with the size settings), it draws the same pixels as the normal player at three moments
# of the demo, and its sizes are printed for the record.
set -u
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cli=$build/corvane-cli
mkdir -p "$work/normal" "$work/small"
for kind in normal small; do
    "$cli" export "$source_dir/examples/showcase/work.opg" --dir "$work/$kind" >"$work/$kind.log" 2>&1 ||
        fail "export: $(cat "$work/$kind.log")"
done
"$cli" build-player "$work/normal" >>"$work/normal.log" 2>&1 || fail "build-player: $(tail -20 "$work/normal.log")"
"$cli" build-player "$work/small" --small >"$work/small.log" 2>&1 ||
    fail "build-player --small: $(tail -20 "$work/small.log")"
cat "$work/small.log"
[ "$(ls -A "$work/small" | sort | tr '\n' ' ')" = "corvane-player export.inc raw test.exp " ] ||
    fail "the export folder holds more than the packed player: $(ls -A "$work/small")"

for t in 8 30 50; do
    for kind in normal small; do
        (cd "$work/$kind" && ./corvane-player --headless --frames 1 --time $t --size 320x160 -o "frames$t") \
            >"$work/play.log" 2>&1 || fail "$kind player at $t s: $(cat "$work/play.log")"
    done
    differ=$(compare -metric AE "$work/normal/frames$t/frame00000.png" "$work/small/frames$t/frame00000.png" \
        null: 2>&1) || true
    [ "$differ" = "0" ] || fail "at $t s the small player's frame differs from the normal player's in $differ pixels"
done
echo "the small player draws the normal player's pixels at 8, 30 and 50 s"
