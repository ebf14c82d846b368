#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# "k&l. Quendolin" and, at once, the maximise button of the title bar: the
# picture takes the size of the maximised window with the maximised frame
# (openbox drops the borders), and restoring draws it at the restored size.
source "$(dirname "$0")/harness.sh"

e2e_start_display
e2e_start_program
e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
e2e_wait_for_picture "$E2E_WORK/default.png" 60 >/dev/null || fail "no first picture"

frame_width_is() {
    e2e_frame
    [ "$frame_w" -eq "$1" ]
}

outer_width_is() {
    e2e_frame
    [ "$outer_w" -eq "$1" ]
}

# The maximise button is the second from the right of the title bar.
point_at_maximise_button() {
    e2e_frame
    xdotool mousemove $((left + frame_w - 27)) $((top + ft / 2))
}

top_is() {
    e2e_frame
    [ "$top" -eq "$1" ]
}

# The preset moves the window up by 2 pixels, which keeps the pointer on the
# button. The click follows once the window manager has moved the window: a
# click that overtook the preset's bounds would leave the window manager to
# maximise first and then take those bounds, in either order.
point_at_maximise_button
xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
xdotool key --clearmodifiers alt+a
e2e_wait_until e2e_menu_open || fail "the menu \"Parameter\" did not open"
xdotool key l
e2e_wait_until top_is 120 || fail "the preset did not move the window to top 120"
xdotool click 1
e2e_wait_until frame_width_is 1280 || fail "the window was not maximised"
[ "$frame_h" -eq 1024 ] || fail "the maximised window is $frame_w x $frame_h"
e2e_expect_default_view_at_window_size "when maximised"

point_at_maximise_button
xdotool click 1
e2e_wait_until outer_width_is 550 || fail "the window was not restored"
[ "$outer_h" -eq 550 ] && [ "$top" -eq 120 ] || fail "the restored window is $outer_w x $outer_h at top $top"
e2e_wait_for_picture "$E2E_WORK/default.png" 60 >/dev/null || fail "no default view at 544 x 500 after restoring"
echo "maximise after preset: ok"
