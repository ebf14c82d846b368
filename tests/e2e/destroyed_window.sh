#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Another X11 client destroys the program's window (XDestroyWindow): the
# program ends with exit code 0 and takes its help window with it, whether it
# was waiting for input or drawing; a pass that runs then runs to its end
# first, as after a close request.
source "$(dirname "$0")/harness.sh"

HELP_TITLE="Quendolin-Hilfe"

e2e_start_display

destroy_window() {
    "$E2E_TOOL" destroy "$WINDOW" || fail "the window could not be destroyed"
}

# Waits up to $2 seconds for the program to end; fails unless it ends with
# exit code 0 and no help window is left. $1 says after what.
expect_clean_end() {
    E2E_DEADLINE=$2 e2e_wait_until e2e_program_ended || fail "$1: the program did not end"
    e2e_expect_clean_exit "$1"
    ! xdotool search --name "^${HELP_TITLE}\$" >/dev/null 2>&1 || fail "$1: a help window outlived the program"
}

e2e_start_program
e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
e2e_wait_for_picture "$E2E_WORK/default.png" 60 >/dev/null || fail "no first picture"
e2e_press_for_window alt+h "$HELP_TITLE" || fail "the help window did not open"
destroy_window
expect_clean_end "window destroyed while idle" 60

# Three columns whose points run for hundreds of millions of steps: the pass
# takes seconds.
e2e_start_program
e2e_wait_for_picture "$E2E_WORK/default.png" 60 >/dev/null || fail "no first picture"
e2e_set_parameters 3 500 300000000 255 -1.9 -1.6 -1.5 1.5
# The 3-pixel picture leaves the bar's right part uncovered.
E2E_DEADLINE=60 e2e_wait_until e2e_pass_running 10 || fail "no pass is running"
destroy_window
expect_clean_end "window destroyed during a pass" 120
echo "destroyed window: ok"
