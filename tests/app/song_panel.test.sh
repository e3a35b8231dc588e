#!/usr/bin/env bash
# Runs the real corvane under Xvfb on a project without a song of its own: F6 opens the
# Song panel, three clicks in its roll add three notes to track 0, Play plays them, Ctrl+S
# writes the project's score beside it ("demo.score") holding them. Started again, the
# editor reads them back (a fourth note saved then gives four), and Export carries the
# song: its song.bin is what `corvane-cli export` makes of the saved score, and the
# built-in song is no longer what goes out.
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb_session.sh"

copy_showcase_demo
score="$work/shows/demo.score"

start() {
    start_corvane shows/demo.opg
    title_is '^Corvane - demo\.opg$' "the title does not name the project"
}
notes_in_score() { grep -c '^  note ' "$score" 2>/dev/null || echo 0; }
# Waits for the score to hold $1 notes.
score_holds() {
    for _ in $(seq 60); do
        [ "$(notes_in_score)" = "$1" ] && return 0
        sleep 0.5
    done
    fail "$2 (the score holds $(notes_in_score) notes)"
}
# A click in the Song panel's roll (the panel stands at 32,400; its roll below its rows).
roll_click() { press "$1" "$2"; sleep 1; }
# The Song panel opens under the mouse's panel list with F6; it takes the keys under the mouse.
open_song_panel() {
    xdotool mousemove --window "$main" 500 600; sleep 0.3
    keys F6
    sleep 1
}

start
open_song_panel
roll_click 200 640
roll_click 300 610
roll_click 400 580
title_is '\*$' "adding notes did not mark the project unsaved"
press 440 424     # Play
sleep 2
press 440 424     # Stop
xdotool mousemove --window "$main" 500 600
keys ctrl+s
title_is '^Corvane - demo\.opg$' "Ctrl+S did not save"
score_holds 3 "the saved score does not hold the three notes"
"$build/corvane-cli" song --score "$score" -o "$work/song.wav" || fail "the saved score does not render"
keys alt+F4
expect_ended 20 "closing a saved project did not end the program"

start
open_song_panel
roll_click 500 560
xdotool mousemove --window "$main" 500 600
keys ctrl+s
title_is '^Corvane - demo\.opg$' "Ctrl+S did not save the fourth note"
score_holds 4 "the notes read back did not stay in the score beside a fourth"
press 992 89      # Main: Export
for _ in $(seq 60); do [ -s "$work/shows/song.bin" ] && break; sleep 0.5; done
[ -s "$work/shows/song.bin" ] || fail "Export wrote no song.bin"
mkdir "$work/cli"
"$build/corvane-cli" export "$demo" --dir "$work/cli" >/dev/null || fail "corvane-cli export failed"
cmp -s "$work/shows/song.bin" "$work/cli/song.bin" || fail "the editor's song.bin is not the saved score's"
keys alt+F4
expect_ended 20 "closing the exported project did not end the program"
echo "song panel test passed"
