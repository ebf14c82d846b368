#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Natively on Wayland, under a headless sway: the window gets its tile and the
# first picture is the default view filling it; a size that sway gives the
# window draws the default view at that size; an interactive resize by the
# frame draws nothing while the frame is held, even in a pause, and the
# default view once at the end; fullscreen and leaving it redraw the region
# on display; a help window that sway resizes holds back nothing of the main
# window, and one closed while sway resizes it leaves no resize behind; sway's
# close request ends the program with exit code 0. Skipped (exit code 77)
# where sway cannot start.
source "$(dirname "$0")/harness.sh"

skip() {
    echo "SKIP: $*"
    exit 77
}

for tool in sway swaymsg grim wtype jq; do
    command -v $tool >/dev/null || skip "$tool is not installed"
done

# sway refuses to run as root, so it runs as nobody, with a runtime folder of
# its own that the program, as root, can reach as well.
export XDG_RUNTIME_DIR="$E2E_WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
chmod 755 "$E2E_WORK"
sway_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$XDG_RUNTIME_DIR"
    sway_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
printf '%s\n' 'output HEADLESS-1 mode 1280x1024' 'default_border normal 2' 'font pango:DejaVu Sans 8' \
    'xwayland disable' >"$E2E_WORK/sway.config"
chmod 644 "$E2E_WORK/sway.config"
(cd "$XDG_RUNTIME_DIR" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$XDG_RUNTIME_DIR" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${sway_user[@]}" sway -c "$E2E_WORK/sway.config") \
    >"$E2E_WORK/sway.log" 2>&1 &
sway_pid=$!
E2E_PIDS+=("$sway_pid")
sway_ready() {
    kill -0 "$sway_pid" 2>/dev/null || skip "sway could not start: $(tail -n 3 "$E2E_WORK/sway.log" | tr '\n' ' ')"
    SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n 1)
    [ -n "$SWAYSOCK" ] && [ -S "$XDG_RUNTIME_DIR/wayland-1" ] && SWAYSOCK=$SWAYSOCK swaymsg -t get_outputs >/dev/null 2>&1
}
e2e_wait_until sway_ready || skip "sway could not start: $(tail -n 3 "$E2E_WORK/sway.log" | tr '\n' ' ')"
export SWAYSOCK WAYLAND_DISPLAY=wayland-1
unset DISPLAY

(cd "$E2E_WORK" && exec env QT_QPA_PLATFORM=wayland "$QUENDOLIN") >"$E2E_WORK/quendolin.log" 2>&1 &
QUENDOLIN_PID=$!
E2E_PIDS+=("$QUENDOLIN_PID")

# A window of the program in sway's tree, by its title: the main window unless given.
window_node() {
    swaymsg -t get_tree | jq -e --arg title "${1:-$WINDOW_TITLE}" ".. | objects | select(.pid? == $QUENDOLIN_PID \
        and .name? == \$title and (.type? == \"con\" or .type? == \"floating_con\"))"
}
# Wayland tells the program no frame: what it draws is the menu bar and the
# client area. That rectangle on the screen is left, top, frame_w and
# frame_h; outer_w and outer_h are the outer size as the program counts it.
e2e_frame() {
    read -r left top frame_w frame_h < <(window_node |
        jq -r '"\(.rect.x + .window_rect.x) \(.rect.y + .window_rect.y) \(.window_rect.width) \(.window_rect.height)"') &&
        [ -n "$frame_h" ] && e2e_outer_size "$frame_w" "$frame_h"
}
e2e_screenshot() {
    e2e_frame && grim -g "$left,$top ${frame_w}x$frame_h" "$1" 2>/dev/null
}
frame_size_is() {
    e2e_frame && [ "$frame_w" -eq "$1" ] && [ "$frame_h" -eq "$2" ]
}
expect_default_view() {
    e2e_expect_default_view_at_window_size "$1"
    e2e_expect_no_band "$E2E_WORK/view.png"
    [ -z "${E2E_KEEP:-}" ] || cp "$E2E_WORK/shot.png" "$E2E_KEEP-$2.png"
}
picture_area_white() {
    e2e_picture_area_white 40
}

e2e_wait_until e2e_frame || fail "the window did not appear"
expect_default_view "in the tile" tile
echo "tile $outer_w x $outer_h"

swaymsg -q "[pid=$QUENDOLIN_PID] floating enable, resize set 700 600" || fail "swaymsg could not resize the window"
e2e_wait_until e2e_outer_size_is_not "$outer_w" "$outer_h" || fail "sway did not resize the window"
expect_default_view "after sway's resize" floating
echo "floating $outer_w x $outer_h"

# An interactive resize: a press on the bottom-right corner of the frame with
# sway's own pointer starts it. sway's pointer commands do not move the frame
# (they are no motion of the input device), so the size changes while the
# button is held come from a command; the compositor's resize is under way
# all the while. A pause of a second with the button held draws nothing, the
# release draws once.
floating_w=$outer_w
floating_h=$outer_h
read -r cx cy < <(window_node | jq -r '"\(.rect.x + .rect.width - 1) \(.rect.y + .rect.height - 1)"')
swaymsg -q "seat seat0 cursor set $cx $cy" || fail "sway cannot move its pointer"
swaymsg -q "seat seat0 cursor press button1"
for size in "720 612" "740 624" "760 636" "780 650"; do
    swaymsg -q "[pid=$QUENDOLIN_PID] resize set $size"
    sleep 0.05
done
e2e_wait_until picture_area_white || fail "the resize did not clear the picture"
sleep 1
picture_area_white || fail "a pass started while the frame was held"
sleep 0.3
swaymsg -q "seat seat0 cursor release button1"
e2e_wait_until e2e_outer_size_is $((floating_w + 80)) $((floating_h + 50)) ||
    fail "after the drag the window is $outer_w x $outer_h, not $((floating_w + 80)) x $((floating_h + 50))"
expect_default_view "after the drag" drag

# Fullscreen and leaving it redraw the region on display at the new size, as
# maximising and restoring do. The region is entered in the parameter panel
# with a virtual keyboard, which the program needs a moment to take up.
restored_w=$outer_w
restored_h=$outer_h
wtype -s 1000 -M alt -k a -m alt -s 500 -k e -s 700 -k Tab 400 -k Tab 300 -k Tab -k Tab 255 -k Tab 255 \
    -k Tab 0.25 -k Tab 0.45 -k Tab 0 -k Tab 0.2 -k Return || fail "wtype could not type"
e2e_reference 0.25 0.45 0 0.2 255 255 400 300 1000 "$E2E_WORK/region.png"
e2e_wait_for_picture "$E2E_WORK/region.png" 60 >/dev/null || fail "no picture of the region entered"
swaymsg -q "[pid=$QUENDOLIN_PID] fullscreen enable" || fail "swaymsg could not make the window fullscreen"
e2e_wait_until frame_size_is 1280 1024 || fail "the fullscreen window is $frame_w x $frame_h"
e2e_reference 0.25 0.45 0 0.2 255 255 $((outer_w - 6)) $((outer_h - 50)) 1000 "$E2E_WORK/fullscreen.png"
e2e_wait_for_picture "$E2E_WORK/fullscreen.png" 60 >/dev/null || fail "no picture of the region in fullscreen"
[ -z "${E2E_KEEP:-}" ] || cp "$E2E_WORK/shot.png" "$E2E_KEEP-fullscreen.png"
swaymsg -q "[pid=$QUENDOLIN_PID] fullscreen disable" || fail "swaymsg could not leave fullscreen"
e2e_wait_until e2e_outer_size_is "$restored_w" "$restored_h" || fail "after fullscreen the window is $outer_w x $outer_h"
e2e_reference 0.25 0.45 0 0.2 255 255 $((restored_w - 6)) $((restored_h - 50)) 1000 "$E2E_WORK/restored.png"
e2e_wait_for_picture "$E2E_WORK/restored.png" 60 >/dev/null || fail "no picture of the region after fullscreen"

# The help window, floating, with the press of an interactive resize on its
# corner: sway resizes it until the release. Meanwhile sway gives the main
# window another size, which it draws as soon as that size is in. Then the
# help window closes while sway still resizes it, and the main window goes on
# drawing the sizes that sway gives it.
# Each run of wtype brings a new virtual keyboard, which the program needs a
# moment to take up; so Alt+H is typed again until the help window is there.
help_title="Quendolin-Hilfe"
help_open() {
    wtype -s 500 -M alt -k h -m alt || fail "wtype could not type"
    E2E_DEADLINE=3 e2e_wait_until window_node "$help_title" >/dev/null
}
e2e_wait_until help_open || fail "the help window did not open"
help=$(window_node "$help_title" | jq -r .id)
main=$(window_node | jq -r .id)
# The two windows side by side, so that the screenshots see all of the main window.
swaymsg -q "[con_id=$main] move position 0 0" || fail "swaymsg could not move the window"
swaymsg -q "[con_id=$help] floating enable, resize set 400 300, move position 820 700" ||
    fail "swaymsg could not place the help window"
help_placed() {
    window_node "$help_title" | jq -e '.type == "floating_con" and .rect.x >= 800 and .rect.y >= 680' >/dev/null
}
e2e_wait_until help_placed || fail "sway did not place the help window"
read -r cx cy < <(window_node "$help_title" | jq -r '"\(.rect.x + .rect.width - 1) \(.rect.y + .rect.height - 1)"')
swaymsg -q "seat seat0 cursor set $cx $cy"
swaymsg -q "seat seat0 cursor press button1"
sleep 0.3
e2e_frame
swaymsg -q "[con_id=$main] resize set 700 560" || fail "swaymsg could not resize the window"
e2e_wait_until e2e_outer_size_is_not "$outer_w" "$outer_h" || fail "sway did not resize the window"
expect_default_view "while sway resizes the help window" help-resizing
swaymsg -q "[con_id=$help] kill"
e2e_wait_until eval '! window_node "$help_title" >/dev/null' || fail "the help window did not close"
swaymsg -q "seat seat0 cursor release button1"
e2e_frame
swaymsg -q "[con_id=$main] resize set 720 580" || fail "swaymsg could not resize the window"
e2e_wait_until e2e_outer_size_is_not "$outer_w" "$outer_h" || fail "sway did not resize the window"
expect_default_view "after the help window closed during its resize" help-closed

swaymsg -q "[pid=$QUENDOLIN_PID] kill" || fail "swaymsg could not close the window"
e2e_expect_clean_exit "sway's close request"
echo "wayland: ok"
