#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Menus opened and closed from the keyboard during a pass whose columns take
# seconds: once no menu is open, Escape is the window's again and stops the
# pass, and a close request then ends the program.
source "$(dirname "$0")/harness.sh"

e2e_start_display
e2e_start_program
e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
e2e_wait_for_picture "$E2E_WORK/default.png" 60 >/dev/null || fail "no first picture"

e2e_set_parameters 3 500 2147483647 255 -1.9 -1.6 -1.5 1.5
E2E_DEADLINE=60 e2e_wait_until e2e_pass_running 10 || fail "no pass is running"
# Alt+F opens "Farben"; Escape closes it and leaves the bar selected; Alt+F
# opens it again from there; two Escapes close it and leave the bar.
for key in alt+f Escape alt+f Escape Escape alt+f Escape Escape; do
    xdotool key --clearmodifiers "$key"
    sleep 0.3
done
xdotool key Escape
e2e_wait_until_idle >/dev/null || fail "Escape after the menus did not stop the pass"
E2E_DEADLINE=60 e2e_wait_until eval '! e2e_progress_bar_shown 10' || fail "Escape after the menus left the progress bar"

xdotool key --clearmodifiers alt+f s
E2E_DEADLINE=60 e2e_wait_until e2e_pass_running 10 || fail "no second pass is running"
xdotool key --clearmodifiers alt+F4
sleep 0.5
xdotool key Escape
e2e_expect_clean_exit "close during a pass after the menus"
echo "menu escape: ok"
