#!/usr/bin/env bash
# The size-optimised, packed player of the showcase, built by build-player --small (the
# layers compiled again with the size settings), packed by LZMA and by the context-mixing
# coder. The packed files unpack and run: they refuse the headless frames they leave out.
# The same build with those frames, linked from the same compiled layers, draws the
# normal player's pixels at three moments of the demo and writes the normal player's
# samples, and it holds none of the types' editor texts. The minimal demo's packed
# player, which holds only the few operator types it uses, is built too and draws the
# normal player's pixels. The sizes are printed for the record.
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

# small_with_frames EXPORT_DIR FOLDER: the same small build with the headless frames, into
# FOLDER/corvane-player-frames; its objects come from the compiler cache.
small_with_frames() {
    CCACHE_BASEDIR=$2/build cmake -S "$build/player-kit" -B "$2/build" -G Ninja -DCORVANE_SMALL=ON \
        -DCORVANE_EXPORT="$1/export.inc" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$2" >"$work/frames.log" 2>&1 &&
        CCACHE_BASEDIR=$2/build cmake --build "$2/build" --target corvane-player-frames >>"$work/frames.log" 2>&1 ||
        fail "the small player with frames for $1 does not build: $(tail -20 "$work/frames.log")"
}

# same_frame NORMAL SMALL T: both players draw the same pixels at T seconds.
same_frame() {
    for player in "$1" "$2"; do
        "$player" --headless --frames 1 --time "$3" --size 320x160 -o "$player-at$3" >"$work/play.log" 2>&1 ||
            fail "$player at $3 s: $(cat "$work/play.log")"
    done
    differ=$(compare -metric AE "$1-at$3/frame00000.png" "$2-at$3/frame00000.png" null: 2>&1) || true
    [ "$differ" = "0" ] || fail "at $3 s the small player $2 draws $differ pixels unlike the normal player's"
}

frames=$work/frames
small_with_frames "$work/small" "$frames"
# The operator types carry only what running an export reads: no label, menu entry or
# choice text is left in the program.
for text in "Persistence" "RotZoom - Z" "Inv src alpha" "Hemisphere X0"; do
    ! grep -qF "$text" "$frames/corvane-player-frames" || fail "the small player holds the editor text '$text'"
done
for t in 8 30 50; do
    same_frame "$work/normal/corvane-player" "$frames/corvane-player-frames" $t
done
for player in "$work/normal/corvane-player" "$frames/corvane-player-frames"; do
    "$player" --headless --wav "$player.wav" >"$work/play.log" 2>&1 || fail "$player --wav: $(cat "$work/play.log")"
done
cmp -s "$work/normal/corvane-player.wav" "$frames/corvane-player-frames.wav" ||
    fail "the small player's samples differ from the normal player's"
echo "the small player draws the normal player's pixels at 8, 30 and 50 s and plays its samples"

minimal=$work/minimal
mkdir -p "$minimal/normal" "$minimal/small"
for kind in normal small; do
    "$cli" export "$source_dir/examples/minimal/work.opg" --dir "$minimal/$kind" >"$work/minimal.log" 2>&1 ||
        fail "export of the minimal demo: $(cat "$work/minimal.log")"
done
"$cli" build-player "$minimal/normal" >"$work/minimal.log" 2>&1 || fail "build-player: $(tail -20 "$work/minimal.log")"
"$cli" build-player "$minimal/small" --small >"$work/minimal.log" 2>&1 ||
    fail "build-player --small for the minimal demo: $(tail -20 "$work/minimal.log")"
echo "the minimal demo: $(tail -1 "$work/minimal.log")"
small_with_frames "$minimal/small" "$minimal/frames"
same_frame "$minimal/normal/corvane-player" "$minimal/frames/corvane-player-frames" 1
echo "the minimal demo's small player draws the normal player's pixels"
