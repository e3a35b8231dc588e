#!/usr/bin/env bash
# Runs the real corvane under Xvfb: the options dialog appears with its texts, "Start" is
# clicked, the 1024x768 main window opens with the editor's panels and runs frames, real X
# input adds a page, places a Flat from the add menu and plays it in the preview, and
# Alt+F4 asks about the unsaved changes; "Quit without saving" ends the program with exit
# code 0. Screenshots of both stages are left in the work folder.
set -u
build=$1
source "$(dirname "$0")/xvfb_session.sh"

# A short song.wav: the default settings read it at once (without one they render the song).
"$build/corvane-cli" song --blocks 1 -o "$work/song.wav" || fail "no song.wav"
(cd "$work" && exec "$build/corvane" >"$work/corvane.log" 2>&1) &
app_pid=$!

dialog=$(timeout 60 xdotool search --sync --name "TALMERA: Demo options" | head -1)
[ -n "$dialog" ] || fail "the options dialog did not appear"
# The first frame may take a while on a busy machine: wait up to 30 s for the title.
for _ in $(seq 30); do
    sleep 1
    import -window "$dialog" "$work/dialog.png" || fail "no screenshot of the dialog"
    read -r min max <<<"$(region "$work/dialog.png" 200x16+15+48)"     # "Demo options"
    awk "BEGIN{exit !($min < 0.3 && $max > 0.8)}" && break
done
awk "BEGIN{exit !($min < 0.3 && $max > 0.8)}" || fail "no text in 'Demo options' ($min $max)"
read -r min max <<<"$(region "$work/dialog.png" 180x16+40+116)"    # first check box label
awk "BEGIN{exit !($min < 0.3)}" || fail "no check box text ($min $max)"
read -r min max <<<"$(region "$work/dialog.png" 60x10+40+211)"     # "Start" caption
awk "BEGIN{exit !($min < 0.3)}" || fail "no Start caption ($min $max)"

xdotool mousemove --window "$dialog" 60 215 click 1
main=$(timeout 60 xdotool search --sync --name "^Corvane" | head -1)
[ -n "$main" ] || fail "the main window did not open"
geometry=$(xwininfo -id "$main" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$geometry" = "1024x768" ] || fail "main window is $geometry, not 1024x768"

# The frame loop runs: the process keeps using processor time.
ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
t0=$(ticks); sleep 2; t1=$(ticks)
[ "$t1" -gt "$t0" ] || fail "no frames are running"
import -window "$main" "$work/main.png" || fail "no screenshot of the main window"
# The editor's first panels: a dark title bar with its white name, a grey body.
panel_shown() {  # name, title bar region, body region
    read -r min max <<<"$(region "$work/main.png" "$2")"
    awk "BEGIN{exit !($min < 0.3 && $max > 0.9)}" || fail "no title bar of '$1' ($min $max)"
    read -r min max <<<"$(region "$work/main.png" "$3")"
    awk "BEGIN{exit !($min > 0.45 && $max < 0.55)}" || fail "no grey body of '$1' ($min $max)"
}
panel_shown Render 60x14+34+33 300x100+60+300
panel_shown Main 60x14+770+33 100x30+900+395
panel_shown PageList 60x14+514+33 100x100+525+300
read -r min max <<<"$(region "$work/main.png" 200x200+450+500)"
awk "BEGIN{exit !($max < 0.05)}" || fail "the screen outside the panels is not black ($min $max)"

# Real X input: press (xvfb_session.sh) holds a click for a few frames.
key() { xdotool key --window "$main" "$1"; sleep 0.5; }
press 523 89     # PageList: Add
press 533 151    # the new page's button opens its grid, "OpEdit"
press 41 489     # the grid's first cell: the insertion cursor
key 1            # the add menu, texture operators
key f            # Flat
xdotool mousemove --window "$main" 60 489; sleep 0.3
key s            # the Flat plays in "Render"
import -window "$main" "$work/placed.png" || fail "no screenshot after placing"
read -r min max <<<"$(region "$work/placed.png" 25x8+60+484)"
awk "BEGIN{exit !($min > 0.8)}" || fail "no operator box in the grid's first cell ($min $max)"
read -r min max <<<"$(region "$work/placed.png" 200x200+120+80)"
awk "BEGIN{exit !($max < 0.05)}" || fail "the Flat's black 256x256 image is not in Render ($min $max)"

xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key --clearmodifiers alt+F4
sleep 1
kill -0 $app_pid 2>/dev/null || fail "Alt+F4 over unsaved changes did not ask first"
press 207 157    # the question's "Quit without saving"
expect_ended 10 "\"Quit without saving\" did not end the program"
echo "corvane smoke test passed"
