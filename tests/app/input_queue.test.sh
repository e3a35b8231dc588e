#!/usr/bin/env bash
# Every click counts however slow the frames are: with an Engine previewed whose script
# loops without end (every call runs up to the instruction budget, so each frame takes
# long), ten quick clicks on PageList's "Add" (50 ms held, 50 ms apart) add ten pages.
set -u
build=$1
source "$(dirname "$0")/xvfb_session.sh"
cp "$(dirname "$0")/fixtures/endless_engine.opg" "$work/work.opg"
"$build/corvane-cli" song --blocks 1 -o "$work/song.wav" || fail "no song.wav"

start_corvane
# The editor is up once PageList's title bar shows its name.
for _ in $(seq 60); do
    sleep 1
    import -window "$main" "$work/main.png" 2>/dev/null || continue
    read -r min max <<<"$(region "$work/main.png" 60x14+514+33)"
    awk "BEGIN{exit !($min < 0.3 && $max > 0.9)}" && break
done
press 779 89     # Main: Load
press 533 151    # PageList: the page's button opens its grid
xdotool mousemove --window "$main" 41 505; sleep 0.5
xdotool key --window "$main" s; sleep 2   # the Engine (under a Light) plays

xdotool mousemove --window "$main" 523 89; sleep 0.3
for _ in $(seq 10); do
    xdotool mousedown 1; sleep 0.05; xdotool mouseup 1; sleep 0.05
done
sleep 5
xdotool key --window "$main" F1; sleep 1
press 907 89     # Main: Save
sleep 2
pages=$("$build/corvane-cli" project info "$work/work.opg" | tail -1)
[[ "$pages" == "11 pages,"* ]] || fail "ten clicks on Add while the Engine plays: $pages"

xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key --clearmodifiers alt+F4
expect_ended 20 "Alt+F4 did not end the program"
echo "input queue test passed"
