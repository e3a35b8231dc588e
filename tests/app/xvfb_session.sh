# Shared by the scripted tests that run the real corvane under Xvfb: sourced with the
# build folder in $build. Starts Xvfb, makes a work folder, and offers starting corvane
# through its options dialog; everything started is ended on exit.
work=$(mktemp -d)
app_pid=""
helpers=()
cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
    for p in "${helpers[@]}"; do kill "$p" 2>/dev/null; done
    kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -40 "$work/corvane.log" 2>/dev/null; exit 1; }
# Darkest and brightest grey in a region of a screenshot, 0..1.
region() { convert "$1" -crop "$2" -colorspace Gray -format "%[fx:minima] %[fx:maxima]" info:; }

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
[ "$DISPLAY" != ":" ] || fail "Xvfb did not start"

# Ticks the dialog's check box whose row is at $2 and waits until it shows the tick (a
# click the dialog was not ready for is tried again).
tick_option() {
    import -window "$1" -crop 16x16+20+$(($2 - 8)) "$work/box-before.png" 2>/dev/null
    for _ in $(seq 6); do
        xdotool mousemove --window "$1" 30 "$2" click 1 2>/dev/null
        for _ in $(seq 10); do
            sleep 0.2
            import -window "$1" -crop 16x16+20+$(($2 - 8)) "$work/box-after.png" 2>/dev/null || continue
            compare -metric AE "$work/box-before.png" "$work/box-after.png" null: 2>/dev/null || return 0
        done
    done
    fail "the check box at y $2 of the options dialog did not take the click"
}

# The y of the dialog's check boxes to tick before "Start" (none: the default settings).
dialog_ticks=()
readonly dialog_row_render_music=160  # "Render music to disk"

# Starts corvane in the work folder with the given arguments and presses "Start" in its
# dialog with the ticks of dialog_ticks; sets app_pid, and main to the main window once it
# exists (its title names the project once the first frame is drawn).
start_corvane() {
    (cd "$work" && exec "$build/corvane" "$@" >"$work/corvane.log" 2>&1) &
    app_pid=$!
    local dialog
    dialog=$(timeout 60 xdotool search --sync --name "TALMERA: Demo options" | head -1)
    [ -n "$dialog" ] || fail "the options dialog did not appear"
    # The first frame may take a while on a busy machine: wait for the "Start" caption.
    local min=1 max=1
    for _ in $(seq 60); do
        sleep 0.5
        import -window "$dialog" "$work/dialog.png" 2>/dev/null || continue
        read -r min max <<<"$(region "$work/dialog.png" 60x10+40+211)"
        awk "BEGIN{exit !($min < 0.3 && $max > 0.6)}" && break
    done
    local y
    for y in "${dialog_ticks[@]}"; do tick_option "$dialog" "$y"; done
    # A click the dialog was not ready for is tried again.
    main=""
    for _ in $(seq 6); do
        xdotool mousemove --window "$dialog" 60 215 click 1 2>/dev/null
        for _ in $(seq 20); do
            main=$(xdotool search --name "^Corvane" 2>/dev/null | head -1)
            [ -n "$main" ] && return
            sleep 0.5
        done
    done
    fail "the main window did not open"
}

# A click at ($1, $2) of the main window, held for a few frames as a hand holds it (the
# shell captures the mouse while a button is down).
press() {
    xdotool mousemove --window "$main" "$1" "$2"; sleep 0.3
    xdotool mousedown 1; sleep 0.3; xdotool mouseup 1; sleep 0.5
}

# A copy of the showcase as "shows/demo.opg" in the work folder, a project in a folder of
# its own; sets demo to its path.
copy_showcase_demo() {
    mkdir -p "$work/shows"
    cp "$(dirname "${BASH_SOURCE[0]}")/../../examples/showcase/work.opg" "$work/shows/demo.opg"
    demo="$work/shows/demo.opg"
}

# Keys pressed in the main window (xdotool's names, e.g. ctrl+z).
keys() { xdotool windowfocus --sync "$main" 2>/dev/null; xdotool key --clearmodifiers "$1"; sleep 0.5; }

# Waits up to 60 s for the main window's title to match the pattern $1; fails with $2 (the
# first frame of a large project can take half a minute on a loaded machine).
title_is() {
    for _ in $(seq 120); do
        [[ "$(xdotool getwindowname "$main" 2>/dev/null)" =~ $1 ]] && return 0
        sleep 0.5
    done
    fail "$2 (title: '$(xdotool getwindowname "$main" 2>/dev/null)')"
}

# Waits up to $1 seconds for corvane to end; fails unless it ended with exit code 0.
expect_ended() {
    for _ in $(seq $(($1 * 10))); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "$2"
    wait "$app_pid"
    local code=$?
    app_pid=""
    [ "$code" -eq 0 ] || fail "exit code $code"
}
