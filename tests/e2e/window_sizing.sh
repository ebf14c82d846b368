#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Resizing by the frame redraws the default view at the new size; moving by the
# title bar computes nothing; maximising and restoring redraw the region on
# display at the new size.
source "$(dirname "$0")/harness.sh"

e2e_start_display
e2e_start_program
e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
e2e_wait_for_picture "$E2E_WORK/default.png" 60 || fail "no first picture"

# A user's drag with the pointer, in small steps as a hand would move it.
drag() {
    local x=$1 y=$2 dx=$3 dy=$4 i
    xdotool mousemove "$x" "$y"
    sleep 0.2
    xdotool mousedown 1
    for i in $(seq 1 10); do
        xdotool mousemove "$((x + dx * i / 10))" "$((y + dy * i / 10))"
        sleep 0.05
    done
    xdotool mouseup 1
}

# The picture must not change for a while: no pass runs.
expect_still() {
    local picture=$1 i
    for i in $(seq 1 8); do
        e2e_screenshot "$E2E_WORK/still.png"
        "$E2E_TOOL" match "$E2E_WORK/still.png" "$picture" >/dev/null || fail "the picture changed ($2)"
        sleep 0.1
    done
}

# Drag the bottom-right corner of the frame 100 pixels right and 60 down.
e2e_frame
drag $((left + frame_w - 2)) $((top + frame_h - 2)) 100 60
e2e_wait_until e2e_outer_size_is 650 610 || fail "after the drag the window is $outer_w x $outer_h"
e2e_reference -2.25 0.75 -1.5 1.5 255 255 644 560 1000 "$E2E_WORK/larger.png"
e2e_wait_for_picture "$E2E_WORK/larger.png" 30 || fail "no default view at 644 x 560 after the drag"

# Zoom in, so that a pass that reset the region would show.
e2e_image_origin "$(e2e_wait_for_picture "$E2E_WORK/larger.png" 5)"
drag $((image_x + 100)) $((image_y + 100)) 50 200
region=$("$E2E_TOOL" zoom -2.25 0.75 -1.5 1.5 644 560 100 100 150 300 1)
# shellcheck disable=SC2086
e2e_reference $region 255 255 644 560 1000 "$E2E_WORK/zoomed.png"
e2e_wait_for_picture "$E2E_WORK/zoomed.png" 30 || fail "no zoomed picture"

# Moving by the title bar leaves the picture alone and computes nothing.
drag $((left + 150)) $((top + ft / 2)) 40 30
moved() {
    e2e_frame
    [ "$left" -ne 201 ]
}
e2e_wait_until moved || fail "the window did not move"
expect_still "$E2E_WORK/zoomed.png" "after a move"

# Maximise and restore with a double click on the title bar: the region stays.
xdotool mousemove $((left + 150)) $((top + ft / 2)) click --repeat 2 --delay 80 1
maximised() {
    e2e_frame
    [ "$outer_w" -gt 650 ]
}
e2e_wait_until maximised || fail "the window was not maximised"
# shellcheck disable=SC2086
e2e_reference $region 255 255 $((outer_w - 6)) $((outer_h - 50)) 1000 "$E2E_WORK/maximised.png"
e2e_wait_for_picture "$E2E_WORK/maximised.png" 30 || fail "no picture of $region at the maximised size"

e2e_frame
xdotool mousemove $((left + 150)) $((top + ft / 2)) click --repeat 2 --delay 80 1
restored() {
    e2e_frame
    [ "$outer_w" -eq 650 ]
}
e2e_wait_until restored || fail "the window was not restored ($outer_w x $outer_h)"
e2e_wait_for_picture "$E2E_WORK/zoomed.png" 30 || fail "no picture of $region at the restored size"
expect_still "$E2E_WORK/zoomed.png" "after restoring"
echo "window sizing: ok"
