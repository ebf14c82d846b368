#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program opens its window with its title and draws the default view.
source "$(dirname "$0")/harness.sh"

e2e_start_display
e2e_start_program

title=$(xprop -id "$WINDOW" _NET_WM_NAME | sed 's/^[^=]*= //')
[ "$title" = "\"$WINDOW_TITLE\"" ] || fail "title is $title"
title=$(xprop -id "$WINDOW" WM_NAME | sed 's/^[^=]*= //')
[ "$title" = "\"$WINDOW_TITLE\"" ] || fail "WM_NAME is $title"

e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
e2e_wait_for_picture "$E2E_WORK/default.png" 60 || fail "the first picture is not the default view"

# The window's frame stands where it was stored, with its stored outer size.
read -r left right top bottom < <(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | sed 's/^.*= //; s/,//g')
x=$(e2e_window_info "Absolute upper-left X")
y=$(e2e_window_info "Absolute upper-left Y")
w=$(e2e_window_info "Width")
h=$(e2e_window_info "Height")
[ $((x - left)) -eq 201 ] && [ $((y - top)) -eq 122 ] || fail "frame at $((x - left)), $((y - top))"
[ $((w + left + right)) -eq 550 ] && [ $((h + top + bottom)) -eq 550 ] || fail "outer size $((w + left + right)) x $((h + top + bottom))"

# The window's close control ends the program with exit code 0.
xdotool windowactivate --sync "$WINDOW" key --clearmodifiers alt+F4
e2e_expect_clean_exit "Alt+F4"
echo "first picture: ok"
