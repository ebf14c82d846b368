#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program opens its window with its title, and the program's title as
# the name task bars show, and draws the default view.
source "$(dirname "$0")/harness.sh"

e2e_start_display
e2e_start_program

title=$(xprop -id "$WINDOW" _NET_WM_NAME | sed 's/^[^=]*= //')
[ "$title" = "\"$WINDOW_TITLE\"" ] || fail "title is $title"
title=$(xprop -id "$WINDOW" WM_NAME | sed 's/^[^=]*= //')
[ "$title" = "\"$WINDOW_TITLE\"" ] || fail "WM_NAME is $title"
# A task bar that lists windows by name shows the program's title.
for property in _NET_WM_ICON_NAME WM_ICON_NAME; do
    name=$(xprop -id "$WINDOW" "$property" | sed 's/^[^=]*= //')
    [ "$name" = '"Quendolin"' ] || fail "$property is $name"
done

e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
e2e_wait_for_picture "$E2E_WORK/default.png" 60 || fail "the first picture is not the default view"

# The window's frame stands where it was stored, with its stored outer size,
# and the picture fills the client area but for the two columns and four rows
# that the outer size counts beyond it.
e2e_frame
[ "$left" -eq 201 ] && [ "$top" -eq 122 ] || fail "frame at $left, $top"
[ "$outer_w" -eq 550 ] && [ "$outer_h" -eq 550 ] || fail "outer size $outer_w x $outer_h"
e2e_expect_no_band "$E2E_WORK/default.png"

# The window's close control ends the program with exit code 0.
xdotool windowactivate --sync "$WINDOW" key --clearmodifiers alt+F4
e2e_expect_clean_exit "Alt+F4"
echo "first picture: ok"
