#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# On a screen that Qt scales by 2 or 1.5, the default window computes its
# picture in the screen's own pixels and shows it one to one, the frame is
# counted in the window's logical units, and a zoom drag selects the screen
# pixels under the pointer.
source "$(dirname "$0")/harness.sh"

# Large enough for the stored window at scale 2.
E2E_SCREEN=2560x2048
e2e_start_display

for scale in 2 1.5; do
    case $scale in
    2) width=1088 height=1000 ;;
    1.5) width=816 height=750 ;;
    esac
    export QT_SCALE_FACTOR=$scale
    e2e_start_program
    e2e_reference -2.25 0.75 -1.5 1.5 255 255 $width $height 1000 "$E2E_WORK/default.png"
    match=$(e2e_wait_for_picture "$E2E_WORK/default.png" 60) ||
        fail "scale $scale: the first picture is not the default view at ${width}x$height, one to one"
    echo "scale $scale: $match"

    # The outer size is the stored 550 x 550 logical units, its frame stands
    # where it was stored, and the picture fills the client area but for two
    # columns and four rows in logical units, rounded once: the window manager
    # is not left to cut a device pixel more by the steps Qt asks it to size in.
    e2e_frame
    stored=$(awk -v s="$scale" 'BEGIN { printf "%d", 550 * s + 0.5 }')
    echo "scale $scale: outer size ${outer_w}x$outer_h"
    [ "$outer_w" -eq "$stored" ] && [ "$outer_h" -eq "$stored" ] ||
        fail "scale $scale: outer size ${outer_w}x$outer_h on the screen, not ${stored}x$stored"
    [ "$left" -eq "$(awk -v s="$scale" 'BEGIN { printf "%d", 201 * s + 0.5 }')" ] &&
        [ "$top" -eq "$(awk -v s="$scale" 'BEGIN { printf "%d", 122 * s + 0.5 }')" ] ||
        fail "scale $scale: frame at $left, $top"
    e2e_expect_no_band "$E2E_WORK/default.png"

    # A drag with the lock on (the default) from picture pixel (100, 100) to
    # rows below: the region follows from those screen pixels.
    e2e_image_origin "$match"
    xdotool mousemove $((image_x + 100)) $((image_y + 100))
    sleep 0.2
    xdotool mousedown 1
    for i in $(seq 1 10); do
        xdotool mousemove $((image_x + 100 + 20 * i)) $((image_y + 100 + 30 * i))
        sleep 0.05
    done
    sleep 0.3
    xdotool mouseup 1
    region=$("$E2E_TOOL" zoom -2.25 0.75 -1.5 1.5 $width $height 100 100 300 400 1)
    # shellcheck disable=SC2086
    e2e_reference $region 255 255 $width $height 1000 "$E2E_WORK/zoomed.png"
    e2e_wait_for_picture "$E2E_WORK/zoomed.png" 60 >/dev/null ||
        fail "scale $scale: the drag did not draw $region"
    [ -n "${E2E_SHOTS:-}" ] && cp "$E2E_WORK/shot.png" "$E2E_SHOTS/zoomed-$scale.png"

    kill "$QUENDOLIN_PID"
    wait "$QUENDOLIN_PID" 2>/dev/null || true
done
echo "device pixels: ok"
