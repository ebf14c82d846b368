#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Zooming by dragging over the real window: while the button is held the
# rectangle shows the picture's red component; on release the window draws the
# region that the zoom formulas give for the drag. A second drag with the
# right button ends outside the window, which still completes the selection.
source "$(dirname "$0")/harness.sh"

WIDTH=544
HEIGHT=500
SCHEME=1000

e2e_start_display
e2e_start_program
e2e_reference -2.25 0.75 -1.5 1.5 255 255 $WIDTH $HEIGHT $SCHEME "$E2E_WORK/default.png"
match=$(e2e_wait_for_picture "$E2E_WORK/default.png" 60) || fail "no first picture"

# Where the picture's top-left pixel stands on the screen.
e2e_image_origin "$match"

# Moves the pointer to image pixel ($1, $2).
point() {
    xdotool mousemove "$((image_x + $1))" "$((image_y + $2))"
}

# Presses button $1 at image pixel ($2, $3) and moves in ten steps to ($4, $5),
# leaving the button held.
press_and_drag() {
    local button=$1 x=$2 y=$3 tx=$4 ty=$5 i
    point "$x" "$y"
    sleep 0.2
    xdotool mousedown "$button"
    for i in $(seq 1 10); do
        point "$((x + (tx - x) * i / 10))" "$((y + (ty - y) * i / 10))"
        sleep 0.05
    done
}

# The largest red, green and blue values in a rectangle of the picture: x y w h.
channel_maxima() {
    e2e_screenshot "$E2E_WORK/band.png"
    convert "$E2E_WORK/band.png" -crop "$3x$4+$((ox + $1))+$((oy + $2))" +repage \
        -format "%[fx:round(maxima.r*255)] %[fx:round(maxima.g*255)] %[fx:round(maxima.b*255)]" info:
}

# Zoom in with the left button and the lock on (the default): the moving
# corner's x follows from the rows dragged, whatever the pointer's x.
region="-2.25 0.75 -1.5 1.5"
press_and_drag 1 100 100 150 300
band_red() {
    read -r r g b <<<"$(channel_maxima 110 110 150 180)"
    [ "$g" = 0 ] && [ "$b" = 0 ] && [ "$r" -gt 0 ]
}
e2e_wait_until band_red || fail "the rubber band is not the red component: max r g b = $r $g $b"
read -r r g b <<<"$(channel_maxima 10 10 80 80)"
[ "$g" -gt 0 ] || fail "outside the rubber band the picture lost its green"
xdotool mouseup 1
# Lock on and 544 / 500: the corner lands at x = round(200 * 1.088 + 100) = 318.
# shellcheck disable=SC2086
region=$("$E2E_TOOL" zoom $region $WIDTH $HEIGHT 100 100 150 300 1)
echo "zoomed in to $region"
# shellcheck disable=SC2086
e2e_reference $region 255 255 $WIDTH $HEIGHT $SCHEME "$E2E_WORK/zoomed.png"
e2e_wait_for_picture "$E2E_WORK/zoomed.png" 60 || fail "the zoomed picture is not the engine's rendering of $region"

# Drag with the right button from inside the picture to below the window and
# release there: the pointer stays captured, and the region reaches beyond the
# current one.
press_and_drag 3 300 150 320 600
xdotool mouseup 3
# shellcheck disable=SC2086
region=$("$E2E_TOOL" zoom $region $WIDTH $HEIGHT 300 150 320 600 1)
echo "zoomed out to $region"
# shellcheck disable=SC2086
e2e_reference $region 255 255 $WIDTH $HEIGHT $SCHEME "$E2E_WORK/outside.png"
e2e_wait_for_picture "$E2E_WORK/outside.png" 60 || fail "the release outside the window did not draw $region"
echo "zoom: ok"
