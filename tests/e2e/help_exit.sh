#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# "&Hilfe" opens the help window, from the help file beside the program and not
# from a file of that name in the folder it is started from; the program ends
# with exit code 0 both by the window's close control and by "&Beenden", and
# takes the help window with it.
source "$(dirname "$0")/harness.sh"

# The program starts in E2E_WORK, where this file would stand in for its help.
echo "kein Hilfetext" >"$E2E_WORK/Quendolin.chm"

HELP_TITLE="Quendolin-Hilfe"

e2e_start_display

# Opens the help from the menu and waits for its window.
open_help() {
    e2e_press_for_window alt+h "$HELP_TITLE" || fail "the help window did not open"
}

# Waits for the program to end; fails unless it ends with exit code 0 and no help window is left.
expect_clean_end() {
    e2e_expect_clean_exit "$1"
    ! xdotool search --name "^${HELP_TITLE}\$" >/dev/null 2>&1 || fail "$1: a help window outlived the program"
}

e2e_start_program
open_help
xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
expect_clean_end "close control"

e2e_start_program
open_help
xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
xdotool key --clearmodifiers alt+p b
expect_clean_end "Beenden"
echo "help and exit: ok"
