#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A resize by the frame ends when the user lets go: a pause with the button
# held starts no pass, and the release draws the default view once at the final
# size. A pass that ends while the frame is still held leaves the picture to
# the end of the drag, which draws it at the final size. A resize by the
# keyboard (Alt+F8, Return) ends as well. The window cannot be made smaller
# than 200 x 120.
source "$(dirname "$0")/harness.sh"

e2e_start_display
e2e_start_program
e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
read -r _ _ menu_height _ < <(e2e_wait_for_picture "$E2E_WORK/default.png" 60) || fail "no first picture"

picture_area_white() {
    e2e_picture_area_white "$menu_height"
}

# Moves the held pointer from ($1, $2) by ($3, $4) in five steps, as a hand would.
move_by() {
    local i
    for i in 1 2 3 4 5; do
        xdotool mousemove "$(($1 + $3 * i / 5))" "$(($2 + $4 * i / 5))"
        sleep 0.05
    done
}

# Presses the first button on the bottom-right corner of the frame; x and y hold where.
press_bottom_right_corner() {
    e2e_frame
    x=$((left + frame_w - 2))
    y=$((top + frame_h - 2))
    xdotool mousemove "$x" "$y"
    sleep 0.2
    xdotool mousedown 1
}

# Drag the bottom-right corner, pause well past the quiet time with the button
# held, drag on and let go.
press_bottom_right_corner
move_by "$x" "$y" 60 40
e2e_wait_until e2e_outer_size_is_not 550 550 || fail "the drag did not resize the window"
e2e_wait_until picture_area_white || fail "the resize did not clear the picture"
sleep 1.2
picture_area_white || fail "a pass started while the button was held"
sleep 0.3
picture_area_white || fail "a pass started while the button was held"
move_by $((x + 60)) $((y + 40)) 40 20
xdotool mouseup 1
e2e_wait_until e2e_outer_size_is 650 610 || fail "after the drag the window is $outer_w x $outer_h"
e2e_expect_default_view_at_window_size "after the release"

# A pass that runs while the frame is dragged and ends while the button is
# still held: its picture (its top-left corner is coloured) is shown, but the
# release still draws the default view at the window's size. The window
# manager may deliver the drag's last resize long after the pointer stopped,
# and that resize clears the picture, so the pass must still run once the
# window has its final size: the progress bar must still be shown then. Where
# the machine is fast enough to end the pass sooner, the drag is let go and
# tried again with a pass four times as large.
# Whether the picture's pixel (5, 5) is white (1) or coloured (0).
corner_white() {
    e2e_screenshot "$E2E_WORK/corner.png" || return 1
    [ "$(convert "$E2E_WORK/corner.png" -crop "1x1+5+$((menu_height + 5))" -format '%[fx:p.r == 1 && p.g == 1 && p.b == 1]' info:)" = "$1" ]
}
corner_coloured() {
    corner_white 0
}
width=800 height=600
for attempt in 1 2 3 4; do
    e2e_set_parameters "$width" "$height" 20000 4 -0.74364388703715145 -0.74364388703715045 0.13182590420533 0.13182590420533075
    e2e_frame
    target_w=$((outer_w - 50)) target_h=$((outer_h - 30))
    press_bottom_right_corner
    move_by "$x" "$y" -50 -30
    e2e_wait_until e2e_outer_size_is "$target_w" "$target_h" ||
        fail "after the drag during a pass the window is $outer_w x $outer_h"
    e2e_wait_until corner_white 1 || fail "the resize during the pass did not clear the picture"
    # The resize has cleared the picture: anything in the bottom rows is the bar.
    e2e_progress_bar_shown && break
    echo "attempt $attempt: the ${width} x $height pass ended before the drag's last resize"
    xdotool mouseup 1
    e2e_expect_default_view_at_window_size "after a pass that ended before the drag's last resize"
    [ "$attempt" -lt 4 ] || fail "no pass outlasted the drag"
    width=$((width * 2)) height=$((height * 2))
done
E2E_DEADLINE=240 e2e_wait_until corner_coloured || fail "the ${width} x $height pass did not end during the drag"
xdotool mouseup 1
e2e_expect_default_view_at_window_size "after a pass that ended during the drag"

# A resize by the keyboard.
e2e_frame
xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
xdotool key --clearmodifiers alt+F8
# Until openbox has begun the resize, Right reaches the program, which ignores it.
start_w=$outer_w start_h=$outer_h
resized_by_key() {
    xdotool key Right
    e2e_outer_size_is_not "$start_w" "$start_h"
}
e2e_wait_until resized_by_key || fail "the keyboard did not resize the window"
xdotool key Down Down
xdotool key Return
e2e_expect_default_view_at_window_size "after the keyboard resize"

# Drag the bottom-right corner far up and left: the window stops at its
# smallest size and draws the default view there, without an error.
press_bottom_right_corner
move_by "$x" "$y" -700 -700
xdotool mouseup 1
e2e_wait_until e2e_outer_size_is 200 120 || fail "the smallest window is $outer_w x $outer_h"
e2e_expect_default_view_at_window_size "in the smallest window"
if xdotool search --onlyvisible --name '^Quendolin$' >/dev/null 2>&1; then
    fail "a message box appeared"
fi
echo "drag end: ok"
