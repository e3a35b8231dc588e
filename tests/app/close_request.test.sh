#!/usr/bin/env bash
# The window manager's close request ends corvane at any moment: here while start-up
# renders the song (an empty folder has no song.wav, so it is rendered), with two busy
# loops making the render take longer, as on a loaded machine; the console says why the
# song was rendered. "Render music to disk" is ticked: a program that ended only after
# the render would have written song.wav. Three tries.
set -u
build=$1
source "$(dirname "$0")/xvfb_session.sh"
dialog_ticks=("$dialog_row_render_music")

for try in 1 2 3; do
    start_corvane
    for _ in 1 2; do
        timeout 60 bash -c 'while :; do :; done' &
        helpers+=($!)
    done
    "$build/tests/send_close_request" "$main" || fail "try $try: the close request was not sent"
    expect_ended 30 "try $try: the close request during start-up did not end the program"
    grep -q "song.wav' cannot be read: .*; the song is rendered instead" "$work/corvane.log" ||
        fail "try $try: no word on the console about the missing song.wav"
    [ -e "$work/song.wav" ] && fail "try $try: the program ended after the render, not during it"
    for p in "${helpers[@]}"; do kill "$p" 2>/dev/null; done
    helpers=()
done
echo "close request test passed"
