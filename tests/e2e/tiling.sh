#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Under a tiling window manager (i3) the window gets its tile right after it
# appears: the first picture is the default view at the tile's picture size,
# filling it. The presets, whose sizes i3 refuses, draw the default view at
# the tile's size, and no frame taken every 50 ms on the way shows a picture
# at the refused size or the old picture beside anything. A tile given later
# (floating the window and tiling it again) ends like a user's resize: the
# default view at the new size.
source "$(dirname "$0")/harness.sh"

e2e_start_display i3
e2e_start_program

e2e_wait_until e2e_outer_size_is_not 550 550 || fail "i3 did not tile the window"
e2e_expect_default_view_at_window_size "in the tile"
tile_w=$outer_w
tile_h=$outer_h
echo "tile $tile_w x $tile_h"
e2e_expect_no_band "$E2E_WORK/view.png"

# The open menu's rectangle in the window into skip, as e2e-tool watch
# leaves it out; fails while no menu is open.
menu_rectangle() {
    local popup x y w h
    popup=$(xdotool search --onlyvisible --pid "$QUENDOLIN_PID" 2>/dev/null | grep -v "^$WINDOW\$" | head -n 1) &&
        [ -n "$popup" ] || return 1
    x=$(e2e_window_info "Absolute upper-left X" "$popup" 2>/dev/null) &&
        y=$(e2e_window_info "Absolute upper-left Y" "$popup" 2>/dev/null) &&
        w=$(e2e_window_info Width "$popup" 2>/dev/null) && h=$(e2e_window_info Height "$popup" 2>/dev/null) &&
        [ -n "$h" ] || return 1
    skip="skip=$((x - $(e2e_window_info "Absolute upper-left X"))),$((y - $(e2e_window_info "Absolute upper-left Y"))),$w,$h"
}

cp "$E2E_WORK/view.png" "$E2E_WORK/tile.png"
menu_height=$(e2e_menu_bar_height)

for preset in l m; do
    e2e_set_parameters 400 300 255 255 -1.5 -1.0 -0.25 0.25
    e2e_reference -1.5 -1.0 -0.25 0.25 255 255 400 300 1000 "$E2E_WORK/zoomed.png"
    e2e_wait_for_picture "$E2E_WORK/zoomed.png" 60 >/dev/null || fail "no zoomed picture before the preset $preset"
    xdotool key --clearmodifiers alt+a
    e2e_wait_until menu_rectangle || fail "the menu \"Parameter\" did not open"
    "$E2E_TOOL" watch "$WINDOW" 50 6000 "$menu_height" "$E2E_WORK/frames-$preset" "$skip" \
        "$E2E_WORK/zoomed.png" "$E2E_WORK/tile.png" >"$E2E_WORK/watch.txt" &
    watch=$!
    e2e_wait_until grep -qs watching "$E2E_WORK/watch.txt" || fail "no frame of the window before the preset $preset"
    xdotool key "$preset"
    wait "$watch" || fail "the preset $preset showed a stale picture: $(tail -n 1 "$E2E_WORK/watch.txt")"
    echo "preset $preset: $(tail -n 1 "$E2E_WORK/watch.txt")"
    e2e_expect_default_view_at_window_size "after the preset $preset in the tile"
    e2e_outer_size_is "$tile_w" "$tile_h" || fail "the preset $preset left the tile: $outer_w x $outer_h"
    e2e_expect_no_band "$E2E_WORK/view.png"
done

i3-msg -q "[id=$WINDOW] floating enable" || fail "i3-msg could not float the window"
e2e_wait_until e2e_outer_size_is_not "$tile_w" "$tile_h" || fail "floating did not change the window's size"
e2e_expect_default_view_at_window_size "when floating"
echo "floating $outer_w x $outer_h"

i3-msg -q "[id=$WINDOW] floating disable" || fail "i3-msg could not tile the window again"
e2e_wait_until e2e_outer_size_is_not "$outer_w" "$outer_h" || fail "tiling again did not change the window's size"
e2e_expect_default_view_at_window_size "in the tile again"

i3-msg -q "[id=$WINDOW] kill" || fail "i3-msg could not close the window"
e2e_expect_clean_exit "i3's close request"
echo "tiling: ok"
