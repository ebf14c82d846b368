#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Saving through the real dialog writes the picture on screen as a BMP file;
# the dialog offers the last name again and replaces the file without a question.
source "$(dirname "$0")/harness.sh"

e2e_start_display
e2e_start_program

e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 1000 "$E2E_WORK/default.png"
e2e_wait_for_picture "$E2E_WORK/default.png" 60 || fail "the first picture is not the default view"

# Opens "&Speichern *.bmp" from the menu and waits for the dialog; DIALOG holds its id.
open_save_dialog() {
    xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers alt+d s
    DIALOG=""
    for _ in $(seq 100); do
        DIALOG=$(xdotool getactivewindow 2>/dev/null) || true
        [ -n "$DIALOG" ] && [ "$DIALOG" != "$WINDOW" ] && break
        DIALOG=""
        sleep 0.1
    done
    [ -n "$DIALOG" ] || fail "the save dialog did not open"
    sleep 0.5
}

# Waits until the file $1 holds the picture $2, pixel for pixel, as ImageMagick reads it.
wait_for_file_picture() {
    local deadline=$((SECONDS + 20)) differing
    while [ $SECONDS -lt $deadline ]; do
        if [ -s "$1" ]; then
            differing=$(compare -metric AE "$1" "$2" null: 2>&1) || true
            [ "$differing" = "0" ] && return 0
        fi
        sleep 0.3
    done
    echo "differing pixels: ${differing:-no file}" >&2
    return 1
}

# The dialog opens in the program's folder; a name typed without an extension gets ".bmp".
open_save_dialog
xdotool type --delay 50 "bild"
xdotool key Return
wait_for_file_picture "$E2E_WORK/bild.bmp" "$E2E_WORK/default.png" || fail "bild.bmp is not the picture"
[ "$(head -c 2 "$E2E_WORK/bild.bmp")" = "BM" ] || fail "bild.bmp is no BMP file"
[ "$(identify -format '%w %h' "$E2E_WORK/bild.bmp")" = "544 500" ] || fail "bild.bmp is not 544 x 500 pixels"
e2e_screenshot "$E2E_WORK/shot.png"
"$E2E_TOOL" match "$E2E_WORK/shot.png" "$E2E_WORK/bild.bmp" || fail "bild.bmp differs from the picture on screen"
[ ! -e "$E2E_WORK/bild" ] || fail "a file without the extension was written"

# Another colour; the dialog offers "bild" again, and the file is replaced without a question.
xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
xdotool key --clearmodifiers alt+f b
e2e_reference -2.25 0.75 -1.5 1.5 255 255 544 500 8 "$E2E_WORK/blue.png"
e2e_wait_for_picture "$E2E_WORK/blue.png" 60 || fail "the blue picture did not appear"
open_save_dialog
xdotool key Return
wait_for_file_picture "$E2E_WORK/bild.bmp" "$E2E_WORK/blue.png" || fail "bild.bmp was not replaced by the blue picture"
sleep 0.5
active=$(xdotool getactivewindow 2>/dev/null) || true
[ "$active" = "$WINDOW" ] || fail "a window other than the main window is active after saving (a question?)"

echo "save: ok"
