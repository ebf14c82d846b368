#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real window under users who do not wait for a pass: thousands of clicks
# during passes, colour commands that keep interrupting huge pictures, Escape
# and a close request during a pass whose columns take seconds each. The
# program must survive, keep its memory to one picture's worth and answer at once.
source "$(dirname "$0")/harness.sh"

e2e_start_display
e2e_start_program
e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
e2e_wait_for_picture "$E2E_WORK/default.png" 60 >/dev/null || fail "no first picture"

# Peak resident memory of the program so far, in MiB.
peak_mib() {
    awk '/^VmHWM:/ {print int($2 / 1024)}' "/proc/$QUENDOLIN_PID/status"
}

alive() {
    kill -0 "$QUENDOLIN_PID" 2>/dev/null || fail "$1: the program died"
}

# 1. A storm of clicks on a small picture: each release asks for a pass while
# the one before is still running.
e2e_set_parameters 200 200 255 255 -2.25 0.75 -1.5 1.5
e2e_reference -2.25 0.75 -1.5 1.5 255 255 200 200 1000 "$E2E_WORK/small.png"
match=$(e2e_wait_for_picture "$E2E_WORK/small.png" 60) || fail "no 200 x 200 picture"
e2e_image_origin "$match"
xdotool mousemove $((image_x + 100)) $((image_y + 100)) click --delay 1 --repeat 3000 1
alive "click storm"
storm_peak=$(peak_mib)
echo "click storm: peak $storm_peak MiB"
[ "$storm_peak" -lt 300 ] || fail "click storm: peak memory $storm_peak MiB"
# The window still answers: the complete picture at the window's size.
xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
xdotool key --clearmodifiers alt+a k
e2e_wait_for_picture "$E2E_WORK/default.png" 60 >/dev/null || fail "after the click storm the window did not draw"

# 2. Colour commands interrupting 4000 x 4000 passes.
e2e_set_parameters 4000 4000 255 255 -2.25 0.75 -1.5 1.5
sleep 0.5
for key in s l o t g n r a k b; do
    xdotool key --clearmodifiers alt+f "$key"
    sleep 0.3
done
alive "colour commands"
xdotool key Escape
e2e_wait_until_idle >/dev/null || fail "colour commands: the program stays busy after Escape"
colour_peak=$(peak_mib)
echo "colour commands on 4000 x 4000: peak $colour_peak MiB"
[ "$colour_peak" -lt 400 ] || fail "colour commands: peak memory $colour_peak MiB"

# 3. Columns that take seconds: Escape stops the pass at once.
e2e_set_parameters 3 500 2147483647 255 -1.9 -1.6 -1.5 1.5
E2E_DEADLINE=60 e2e_wait_until e2e_pass_running 10 || fail "deep pass: no pass is running"
alive "deep pass"
xdotool key Escape
escape=$EPOCHREALTIME
idle_ms=$(e2e_wait_until_idle) || fail "deep pass: the program stays busy after Escape"
echo "deep pass: idle $idle_ms ms after Escape"
e2e_progress_bar_shown 10 && fail "deep pass: the progress bar stays after Escape"
# No worker goes on with the stopped columns: 1.5 s after Escape the program still waits.
sleep "$(awk -v now="$EPOCHREALTIME" -v escape="$escape" 'BEGIN {d = escape + 1.5 - now; print (d > 0 ? d : 0)}')"
e2e_program_idle || fail "deep pass: the program computes again after Escape"

# 4. A close request during such a pass: the window stays until Escape ends
# the pass, then the program ends with exit code 0.
xdotool key --clearmodifiers alt+f s
E2E_DEADLINE=60 e2e_wait_until e2e_pass_running 10 || fail "close during a pass: no pass is running"
xdotool key --clearmodifiers alt+F4
sleep 1
xdotool search --onlyvisible --name "^${WINDOW_TITLE}\$" >/dev/null 2>&1 || fail "close during a pass: the window vanished"
xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
xdotool key Escape
e2e_expect_clean_exit "close during a pass, after Escape"
echo "pass storms: ok"
