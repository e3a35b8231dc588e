#!/usr/bin/env bash
# Runs the real corvane under Xvfb with real X input on a project named on the command
# line (a copy of the showcase in a folder of its own): the title names it; removing a
# page marks it unsaved ("*") and Ctrl+Z brings the page back; Ctrl+S saves into that
# file; a close request over unsaved changes writes the recovery file beside the project
# and asks, and "Quit without saving" ends the program; the next start offers the recovery
# file and "Recover" brings the change back as unsaved.
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xvfb_session.sh"

copy_showcase_demo

# Starts corvane on the demo and clicks "Start" in its dialog.
start() {
    start_corvane shows/demo.opg
    title_is '^Corvane - demo\.opg$' "the title does not name the project"
}
# "Quit without saving" in the close question (the panel's default place, 100,100).
quit_without_saving() {
    keys alt+F4
    sleep 2
    kill -0 $app_pid 2>/dev/null || fail "closing over unsaved changes did not ask"
    [ -s "$demo.autosave" ] || fail "no recovery file beside the project after the close request"
    press 207 157
    expect_ended 10 "\"Quit without saving\" did not end the program"
}

start
original=$(md5sum <"$demo")
press 533 151    # PageList: the first page
press 609 89     # Remove
title_is '^Corvane - demo\.opg \*$' "removing a page did not mark the project unsaved"
keys ctrl+z
title_is '^Corvane - demo\.opg$' "Ctrl+Z did not bring the removed page back"

press 533 151
press 609 89
title_is '\*$' "removing the page again did not mark the project unsaved"
keys ctrl+s
title_is '^Corvane - demo\.opg$' "Ctrl+S did not save"
[ "$(md5sum <"$demo")" != "$original" ] || fail "Ctrl+S did not write the project named on the command line"
[ -e "$work/work.opg" ] && fail "Ctrl+S wrote work.opg instead of the project"
saved=$(md5sum <"$demo")

press 523 89     # PageList: Add
title_is '\*$' "adding a page did not mark the project unsaved"
quit_without_saving
[ "$(md5sum <"$demo")" = "$saved" ] || fail "quitting without saving changed the project file"

# The recovery file is newer than the project: "Recover" stands under Load in "Main".
touch -d '-1 minute' "$demo"
start
press 779 105
title_is '^Corvane - demo\.opg \*$' "\"Recover\" did not bring back the unsaved change"
quit_without_saving
echo "corvane history test passed"
