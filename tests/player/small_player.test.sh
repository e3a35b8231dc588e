#!/usr/bin/env bash
# The size-optimised, packed player of the showcase, built by build-player --small (the
# layers compiled again with the size settings), packed by LZMA and by the context-mixing
# coder. The packed files unpack and run: they refuse the headless frames they leave out. The same build with those frames, linked
# from the same compiled layers, draws the normal player's pixels at three moments of the
# demo and writes the normal player's samples. The sizes are printed for the record.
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

refused=$("$work/small/corvane-player" --headless --frames 1 -o "$work/none" 2>&1)
status=$?
[ "$status" = 1 ] && [[ "$refused" == *"normal player only"* ]] ||
    fail "the packed player does not start and refuse --headless (status $status): $refused"

# Packed by the context-mixing coder instead (the build's objects come from the compiler
# cache): it runs and refuses alike, and is the smaller file.
"$cli" export "$source_dir/examples/showcase/work.opg" --dir "$work/cm" >"$work/cm.log" 2>&1 &&
    "$cli" build-player "$work/cm" --small --pack cm >"$work/cm.log" 2>&1 ||
    fail "build-player --small --pack cm: $(tail -20 "$work/cm.log")"
cat "$work/cm.log"
refused=$("$work/cm/corvane-player" --headless --frames 1 -o "$work/none" 2>&1)
status=$?
[ "$status" = 1 ] && [[ "$refused" == *"normal player only"* ]] ||
    fail "the player packed by the coder does not start and refuse --headless (status $status): $refused"
lzma_bytes=$(stat -c %s "$work/small/corvane-player")
cm_bytes=$(stat -c %s "$work/cm/corvane-player")
[ "$cm_bytes" -lt "$lzma_bytes" ] || fail "the coder's file ($cm_bytes bytes) is not smaller than LZMA's ($lzma_bytes)"

# The same small build with the headless frames; its objects come from the compiler cache.
frames=$work/frames
CCACHE_BASEDIR=$frames/build cmake -S "$build/player-kit" -B "$frames/build" -G Ninja -DCORVANE_SMALL=ON \
    -DCORVANE_EXPORT="$work/small/export.inc" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$frames" >"$work/frames.log" 2>&1 &&
    CCACHE_BASEDIR=$frames/build cmake --build "$frames/build" --target corvane-player-frames >>"$work/frames.log" 2>&1 ||
    fail "the small player with frames does not build: $(tail -20 "$work/frames.log")"

for t in 8 30 50; do
    for player in "$work/normal/corvane-player" "$frames/corvane-player-frames"; do
        "$player" --headless --frames 1 --time $t --size 320x160 -o "$player-at$t" >"$work/play.log" 2>&1 ||
            fail "$player at $t s: $(cat "$work/play.log")"
    done
    differ=$(compare -metric AE "$work/normal/corvane-player-at$t/frame00000.png" \
        "$frames/corvane-player-frames-at$t/frame00000.png" null: 2>&1) || true
    [ "$differ" = "0" ] || fail "at $t s the small player's frame differs from the normal player's in $differ pixels"
done
for player in "$work/normal/corvane-player" "$frames/corvane-player-frames"; do
    "$player" --headless --wav "$player.wav" >"$work/play.log" 2>&1 || fail "$player --wav: $(cat "$work/play.log")"
done
cmp -s "$work/normal/corvane-player.wav" "$frames/corvane-player-frames.wav" ||
    fail "the small player's samples differ from the normal player's"
echo "the small player draws the normal player's pixels at 8, 30 and 50 s and plays its samples"
